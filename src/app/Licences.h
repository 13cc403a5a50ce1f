#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace halvo {

// One licence shown on the licence listing: the packages it covers and its
// text in paragraphs.
struct LicenceEntry {
    QStringList packages;
    QStringList paragraphs;
};

// A source of licence entries. Collectors run only when the licences are
// listed, so registering one costs nothing at start.
using LicenceCollector = std::function<QList<LicenceEntry>()>;

void addLicenceCollector(LicenceCollector collector);
// Runs every collector, in the order they were added. A collector that fails
// contributes nothing; the others still list.
QList<LicenceEntry> collectLicences();

// The licence of the app's font, read from the app's resources.
QList<LicenceEntry> fontLicences();

} // namespace halvo
