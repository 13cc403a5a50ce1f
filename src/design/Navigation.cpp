/*
 * Leaves a page through its navigator and tells wide windows from narrow ones.
 */
#include "design/Navigation.h"

#include "navigation/Locations.h"

#include <QWidget>

namespace halvo {

namespace {
constexpr double desktopMinimumWidth = 900;
} // namespace

void backOrChats(const QWidget *context)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    if (navigator->canPop())
        navigator->pop();
    else
        navigator->go(locations::chats());
}

bool isDesktopWidth(double logicalWidth) { return logicalWidth >= desktopMinimumWidth; }

bool isDesktopWidth(const QWidget *context)
{
    // Measures the whole window, not the widget passed in; a null context counts as not desktop.
    return context && isDesktopWidth(double(context->window()->width()));
}

} // namespace halvo
