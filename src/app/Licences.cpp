/*
 * Keeps one list of licence sources for the whole process and runs them on demand.
 */
#include "app/Licences.h"

#include "design/AppFonts.h"

#include <exception>

namespace halvo {

namespace {
QList<LicenceCollector> &collectors()
{
    // Created on first use, so collectors can be added even during static initialisation.
    static QList<LicenceCollector> list;
    return list;
}
} // namespace

void addLicenceCollector(LicenceCollector collector)
{
    collectors().append(std::move(collector));
}

QList<LicenceEntry> collectLicences()
{
    QList<LicenceEntry> entries;
    for (const LicenceCollector &collector : std::as_const(collectors())) {
        try {
            // The call finishes before anything is appended, so a collector that throws leaves no
            // partial entries.
            entries += collector();
        } catch (const std::exception &) {
            // A licence that cannot be read only leaves a gap in the listing.
        }
    }
    return entries;
}

QList<LicenceEntry> fontLicences()
{
    const QString text = appFontLicence();
    if (text.isEmpty())
        return {};
    return {LicenceEntry{{QStringLiteral("Inter")}, text.split(QLatin1Char('\n'))}};
}

} // namespace halvo
