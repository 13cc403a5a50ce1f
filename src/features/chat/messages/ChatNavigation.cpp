/*
 * Stacks two prompt-jump buttons and a jump-to-latest button in a column, placed by hand without a
 * layout. It does no scrolling itself: clicks are passed on through its own members, and the owner
 * reports the scroll situation back through setState, which also refits the widget's size.
 */
#include "features/chat/messages/ChatNavigation.h"

#include "design/RingedDot.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "features/chat/messages/ChatWidgets.h"

namespace halvo {

namespace {
constexpr int button = 38;
constexpr int gap = 6;
// The news dot sits inside the button's top right corner.
constexpr int dot = 10;
constexpr int dotInset = 2;

} // namespace

ChatNavigation::ChatNavigation(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-navigation"));
    bindText(this, Text("Jump in chat", "Im Chat springen"), TextSlot::accessibleName);
    _previous = new GlyphButton(QStringLiteral("keyboard_arrow_up"), 20, {button, button}, GlyphButton::Look::tonal,
                                ColorRole::onSecondaryContainer, this);
    _previous->setObjectName(QStringLiteral("previous-prompt"));
    _next = new GlyphButton(QStringLiteral("keyboard_arrow_down"), 20, {button, button}, GlyphButton::Look::tonal,
                            ColorRole::onSecondaryContainer, this);
    _next->setObjectName(QStringLiteral("next-prompt"));
    _latest = new GlyphButton(QStringLiteral("keyboard_double_arrow_down"), 20, {button, button},
                              GlyphButton::Look::filled, ColorRole::onPrimary, this);
    _latest->setObjectName(QStringLiteral("jump-to-latest"));
    const std::pair<GlyphButton *, Text> labels[] = {
        {_previous, Text("Previous prompt", "Vorheriger Prompt")},
        {_next, Text("Next prompt", "Nächster Prompt")},
        {_latest, Text("To the newest message", "Zur neuesten Nachricht")},
    };
    for (const auto &[widget, text] : labels) {
        bindText(widget, text, TextSlot::toolTip);
        bindText(widget, text, TextSlot::accessibleName);
    }
    // The red dot of news.
    _dot = new RingedDot(dot, 1.5, ColorRole::error, this);
    _dot->setObjectName(QStringLiteral("jump-fresh"));
    connect(_previous, &QAbstractButton::clicked, this, &ChatNavigation::previousPrompt);
    connect(_next, &QAbstractButton::clicked, this, &ChatNavigation::nextPrompt);
    connect(_latest, &QAbstractButton::clicked, this, &ChatNavigation::latest);
    // Starts with both arrows disabled and the third button hidden, which also gives the widget
    // its first size, 38 by 82.
    setState(false, false, false, false);
}

void ChatNavigation::setState(bool hasAbove, bool hasBelow, bool away, bool fresh)
{
    _previous->setEnabled(hasAbove);
    _next->setEnabled(hasBelow);
    _latest->setVisible(away);
    // The dot is a sibling of the button, not its child, so it would stay on screen alone if it
    // did not depend on away too.
    _dot->setVisible(away && fresh);
    arrange();
}

QSize ChatNavigation::sizeHint() const
{
    // isVisibleTo ignores whether this widget is itself shown, so the height is right even before
    // the first show: 3 * 38 + 2 * 6 = 126 with the third button, 82 without.
    const int count = _latest->isVisibleTo(this) ? 3 : 2;
    return {button, count * button + (count - 1) * gap};
}

void ChatNavigation::arrange()
{
    _previous->move(0, 0);
    _next->move(0, button + gap);
    _latest->move(0, 2 * (button + gap));
    // With the button at (0, 88), the dot lands at x = 38 - 2 - 10 = 26 and y = 90.
    _dot->move(_latest->x() + button - dotInset - dot, _latest->y() + dotInset);
    _dot->raise();
    resize(sizeHint());
}

} // namespace halvo
