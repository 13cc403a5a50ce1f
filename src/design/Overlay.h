#pragma once
#include "design/OverlayCompletion.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace halvo {

// Something laid over the whole window: a scrim over the content and a panel on
// top (a sheet or a dialog). It is a child of the top-level window, follows its
// size, and takes the clicks and keys meant for the content below. Escape or a
// click on the scrim dismisses it unless it is blocked (while its work runs).
class Overlay : public QWidget {
    Q_OBJECT
public:
    // The panel is what the subclass lays out; clicks outside it dismiss.
    explicit Overlay(QWidget *context);
    ~Overlay() override;

    // Completes when the overlay closes, with the value it closed with (empty
    // when dismissed or when the window went away).
    QCoro::Task<QVariant> result() const;

    void setBlocked(bool blocked) { _blocked = blocked; }
    // The button that Return presses while it is shown and enabled (unless
    // another button of the overlay has the keyboard focus: Return presses that).
    void setMainAction(QAbstractButton *button) { _mainAction = button; }
    bool isBlocked() const { return _blocked; }

    // Closes with `value` and removes the overlay.
    void finish(const QVariant &value = {});
    // Escape and the scrim; does nothing while blocked.
    void dismiss();

    // The overlays open over the window of `context`, topmost last.
    static QList<Overlay *> openOverlays(QWidget *context);

signals:
    void finished(const QVariant &value);

protected:
    // Shows the overlay over the window and focuses the panel.
    void present();
    virtual QWidget *panel() const = 0;
    // Places the panel within the overlay's rectangle.
    virtual void layoutPanel() = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<OverlayCompletion> _completion = std::make_shared<OverlayCompletion>();
    QPointer<QWidget> _previousFocus;
    QPointer<QAbstractButton> _mainAction;
    bool _blocked = false;
};

} // namespace halvo
