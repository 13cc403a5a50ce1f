/*
 * Shows a short message at the bottom of a window and hides it after a while. showMessageBar()
 * finds or makes the window's one host, which sets the text, places itself and starts a detached
 * wait. A counter shared by showText() and hideLater() lets only the newest message's wait hide
 * the bar.
 */
#include "design/MessageBar.h"

#include "application/Detached.h"
#include "design/RoundedFill.h"
#include "design/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>

namespace halvo {

namespace {
constexpr int maximumBarWidth = 560;
constexpr int edgeMargin = 16;
} // namespace

MessageBarHost::MessageBarHost(QWidget *window) : QWidget(window), _clock(&systemClock())
{
    // of() finds the host by this name, so the two must match.
    setObjectName(QStringLiteral("message-bar"));
    setAttribute(Qt::WA_NoMousePropagation);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    _label = new ThemedLabel({}, currentTheme().text.bodyMedium.withSize(14).withColor(ColorRole::inverseOnSurface),
                             this);
    _label->setObjectName(QStringLiteral("message-bar-text"));
    layout->addWidget(_label);
    window->installEventFilter(this);
    hide();
}

MessageBarHost *MessageBarHost::of(QWidget *context)
{
    QWidget *window = context->window();
    // Direct children only, so the bar of a dialog parented to this window is not taken for its
    // own.
    if (auto *host = window->findChild<MessageBarHost *>(QStringLiteral("message-bar"), Qt::FindDirectChildrenOnly))
        return host;
    return new MessageBarHost(window);
}

void MessageBarHost::showText(const QString &text)
{
    const int shown = ++_shown;
    _current = text;
    _label->setText(text);
    // Placed after the text is set, as the height depends on it, and on each message, as resizes
    // are ignored while hidden.
    place();
    show();
    raise();
    emit textShown(text);
    startDetached(hideLater(shown), "hiding the message bar");
}

QCoro::Task<void> MessageBarHost::hideLater(int shown)
{
    QPointer<MessageBarHost> self(this);
    co_await _clock->sleep(showDuration, this);
    // If a second text comes during the first wait, _shown is 2 and the first wakes with 1,
    // leaving the bar up. The pointer is tested first because the host may have gone meanwhile.
    if (!self || shown != _shown)
        co_return;
    hide();
    _current.clear();
}

void MessageBarHost::place()
{
    QWidget *window = parentWidget();
    // A window 1000 wide gives a bar of 560 at x 220; one 400 wide gives 368 at x 16.
    const int w = qMin(maximumBarWidth, window->width() - 2 * edgeMargin);
    const QMargins m = layout()->contentsMargins();
    const int h = _label->heightForWidth(w - m.left() - m.right()) + m.top() + m.bottom();
    setGeometry((window->width() - w) / 2, window->height() - edgeMargin - h, w, h);
}

void MessageBarHost::paintEvent(QPaintEvent *)
{
    const HalvoTheme &theme = currentTheme();
    paintRoundedFill(this, theme.colors.inverseSurface, theme.components.messageBarRadius);
}

bool MessageBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void showMessageBar(QWidget *context, const QString &text)
{
    if (context)
        MessageBarHost::of(context)->showText(text);
}

} // namespace halvo
