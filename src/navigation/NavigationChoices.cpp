/*
 * Stores each navigation choice before it signals the change, so a slot that reads the getter sees
 * the new value.
 */
#include "navigation/NavigationChoices.h"

namespace halvo {

void NavigationChoices::setSidebarCollapsed(std::optional<bool> collapsed)
{
    // Repeating the current choice emits nothing.
    if (collapsed == _sidebarCollapsed)
        return;
    _sidebarCollapsed = collapsed;
    emit sidebarCollapsedChanged();
}

void NavigationChoices::selectCalendar()
{
    ++_calendarSelections;
    emit calendarSelected(_calendarSelections);
}

} // namespace halvo
