/*
 * Hands every caller the same counter, created on first use and never deleted.
 */
#include "app/CalendarShown.h"

namespace halvo {

CalendarShown &calendarShown()
{
    static CalendarShown *counter = new CalendarShown;
    return *counter;
}

} // namespace halvo
