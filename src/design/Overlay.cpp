#include "design/Overlay.h"

#include "design/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace halvo {

Overlay::Overlay(QWidget *context) : QWidget(context ? context->window() : nullptr)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    hide();
}

Overlay::~Overlay()
{
    // A window that closes under an open overlay still completes its task.
    _completion->finish({});
}

QCoro::Task<QVariant> Overlay::result() const { return awaitCompletion(_completion); }

void Overlay::finish(const QVariant &value)
{
    if (_completion->isDone())
        return;
    _completion->finish(value);
    emit finished(value);
    hide();
    if (_previousFocus)
        _previousFocus->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

void Overlay::dismiss()
{
    if (!_blocked)
        finish({});
}

QList<Overlay *> Overlay::openOverlays(QWidget *context)
{
    QList<Overlay *> result;
    if (!context)
        return result;
    for (QObject *child : context->window()->children()) {
        auto *overlay = qobject_cast<Overlay *>(child);
        if (overlay && overlay->isVisible() && !overlay->_completion->isDone())
            result.append(overlay);
    }
    return result;
}

void Overlay::present()
{
    _previousFocus = QApplication::focusWidget();
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    layoutPanel();
    show();
    raise();
    // The first text field of the panel takes the focus, else the overlay
    // itself, so that keys (Escape above all) reach us and not the content
    // below, and no button starts out with a focus ring.
    if (QWidget *target = panel()) {
        for (QWidget *w = target->nextInFocusChain(); w && w != target; w = w->nextInFocusChain()) {
            if (w == this)
                break;
            if (target->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                && (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit")
                    || w->inherits("QAbstractSpinBox"))) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void Overlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor scrim = themeColor(ColorRole::scrim);
    scrim.setAlphaF(0.32);
    painter.fillRect(rect(), scrim);
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
    // Only presses on the scrim arrive here; the panel keeps its own.
    if (event->button() == Qt::LeftButton && !panel()->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void Overlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Fields pass Return on; a multi-line field keeps it for its line break.
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (focused && isAncestorOf(focused) && !focused->isCheckable()) {
            if (focused->isEnabled())
                focused->click();
        } else if (_mainAction && _mainAction->isVisibleTo(this) && _mainAction->isEnabled()) {
            _mainAction->click();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Overlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

} // namespace halvo
