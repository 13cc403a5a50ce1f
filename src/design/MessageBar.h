#pragma once
#include "data/Clock.h"

#include <QStringList>
#include <QWidget>

namespace halvo {

class ThemedLabel;

// The window's floating message bar: short texts near the bottom edge, one at a
// time, each for `showDuration`, then the next in the order they were asked
// for. A text never replaces the one on screen. Texts are shown as plain text.
class MessageBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds showDuration{4000};

    // The host of the window of `context`, made on first use.
    static MessageBarHost *of(QWidget *context);

    void enqueue(const QString &text);
    // The text on screen; empty when no bar shows.
    QString currentText() const { return _current; }
    QStringList pending() const { return _queue; }

    // Waits go through this clock (tests advance it by hand).
    void setClock(Clock &clock) { _clock = &clock; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MessageBarHost(QWidget *window);
    QCoro::Task<void> run();
    void place();

    Clock *_clock;
    ThemedLabel *_label;
    QStringList _queue;
    QString _current;
    bool _running = false;
};

// Shows `text` in the message bar of the window of `context`.
void showMessageBar(QWidget *context, const QString &text);

} // namespace halvo
