/*
 * Lists the repeat choices with their labels, built anew on each call so they follow the language.
 * "Once" has no key, matching what planner::repeat gives for a missing one.
 */
#include "data/planner/PlannerRepeats.h"

#include "l10n/Language.h"

namespace halvo {

QList<PlannerRepeat> plannerRepeats()
{
    return {
        { std::nullopt, tx("Once", "Einmalig") },
        { QStringLiteral("daily"), tx("Daily", "Täglich") },
        { QStringLiteral("weekdays"), tx("Weekdays", "Werktags") },
        { QStringLiteral("weekly"), tx("Weekly", "Wöchentlich") },
        { QStringLiteral("monthly"), tx("Monthly", "Monatlich") },
        { QStringLiteral("yearly"), tx("Yearly", "Jährlich") },
    };
}

} // namespace halvo
