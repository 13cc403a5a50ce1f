/*
 * Stores the builders under their names and returns the object itself from each setter, so
 * registrations can be chained.
 */
#include "app/Screens.h"

namespace halvo {

Screens &Screens::add(const QString &routeName, PageBuilder builder)
{
    // A second builder for the same route name replaces the first.
    _pages.insert(routeName, std::move(builder));
    return *this;
}

QStringList Screens::routeNames() const
{
    QStringList names = _pages.keys();
    // QHash gives its keys in no fixed order.
    names.sort();
    return names;
}

Screens &Screens::addPanel(const QString &panelName, PanelViewBuilder builder)
{
    _panels.add(panelName, std::move(builder));
    return *this;
}

Screens &Screens::addOverlay(const QString &panelName, OverlayViewBuilder builder)
{
    _panels.addOverlay(panelName, std::move(builder));
    return *this;
}

Screens &Screens::setChatRail(ChatRailBuilder builder)
{
    _chatRail = std::move(builder);
    return *this;
}

} // namespace halvo
