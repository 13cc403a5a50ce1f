#pragma once
#include "data/Clock.h"

#include <QString>
#include <QWidget>

namespace halvo {

class ThemedLabel;

// The window's floating message bar: one short text near the bottom edge for
// `showDuration`. A new text hides the bar that is showing and shows itself
// at once, for its own full duration. Texts are shown as plain text.
class MessageBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds showDuration{4000};

    // The host of the window of `context`, made on first use.
    static MessageBarHost *of(QWidget *context);

    void showText(const QString &text);
    // The text on screen; empty when no bar shows.
    QString currentText() const { return _current; }

    // Waits go through this clock (tests advance it by hand).
    void setClock(Clock &clock) { _clock = &clock; }

signals:
    // A text came on screen.
    void textShown(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MessageBarHost(QWidget *window);
    QCoro::Task<void> hideLater(int shown);
    void place();

    Clock *_clock;
    ThemedLabel *_label;
    QString _current;
    // Counts the texts shown, so that only the latest text's wait hides the bar.
    int _shown = 0;
};

// Shows `text` in the message bar of the window of `context`.
void showMessageBar(QWidget *context, const QString &text);

} // namespace halvo
