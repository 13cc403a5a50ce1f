/*
 * Decides whether the news sheet is due and opens it. showWhatsNewOnce() passes a fixed series of
 * gates: not yet checked in this run, installed version in the news release, release not yet in
 * the marker file, and the calling widget still there and visible. showWhatsNew() has no such
 * gates beyond needing a widget. The flag for this run lives in memory, while the marker file
 * carries the answer over to later runs.
 */
#include "design/WhatsNew.h"

#include "data/BuildInfo.h"
#include "data/store/AppFolders.h"
#include "data/store/AtomicFile.h"
#include "design/BottomSheet.h"
#include "design/WhatsNewSheet.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace halvo {
namespace {

// The news read best as a narrower column than other sheets.
constexpr int whatsNewSheetWidth = 560;

// Returns a reference to the one flag, so callers both read it and assign to it.
bool &checkedThisRun()
{
    static bool checked = false;
    return checked;
}

std::function<QCoro::Task<QString>()> &versionSource()
{
    static std::function<QCoro::Task<QString>()> source;
    return source;
}

// "1.1.2+45" loses its build number and becomes "1", "1", "2".
QStringList majorMinor(const QString &version)
{
    const QString release = version.section(QLatin1Char('+'), 0, 0);
    return release.split(QLatin1Char('.'));
}

QString markerPath() { return applicationSupportFolder() + QStringLiteral("/whats_new_seen"); }

// True when the marker says this release was shown; throws when it cannot be read.
bool alreadySeen()
{
    QFile marker(markerPath());
    if (!marker.exists())
        return false;
    if (!marker.open(QIODevice::ReadOnly))
        throw std::runtime_error("The marker file could not be read.");
    const QByteArray content = marker.readAll();
    // readAll() returns whatever it got even when reading fails, so the error has to be asked for
    // separately.
    if (marker.error() != QFileDevice::NoError)
        throw std::runtime_error("The marker file could not be read.");
    // Compares the full release, unlike sameRelease(): a marker that says 1.1.1 does not count as
    // having seen 1.1.2.
    return QString::fromLatin1(content).trimmed() == QLatin1String(whatsNewRelease);
}

void writeMarker()
{
    if (!QDir().mkpath(applicationSupportFolder()))
        throw std::runtime_error("The marker folder could not be created.");
    writeFileAtomically(markerPath(), QByteArrayView(whatsNewRelease));
}

} // namespace

bool sameRelease(const QString &installedVersion)
{
    const QStringList installed = majorMinor(installedVersion);
    const QStringList news = majorMinor(QString::fromLatin1(whatsNewRelease));
    // Guards the index below: a version such as "1" has no minor number. With two parts, 1.1.9
    // matches news for 1.1.2 and 1.2.0 does not.
    if (installed.size() < 2)
        return false;
    return installed[0] == news[0] && installed[1] == news[1];
}

QCoro::Task<void> showWhatsNew(QWidget *context)
{
    if (!context)
        co_return;
    auto *content = new WhatsNewSheet;
    BottomSheet *sheet = BottomSheet::open(context, content, QStringLiteral("whats-new-sheet"), whatsNewSheetWidth);
    // The content only asks to be closed; finishing the sheet is what lets the await below
    // complete.
    QObject::connect(content, &WhatsNewSheet::closeRequested, sheet, [sheet] { sheet->finish(); });
    co_await sheet->result();
}

QCoro::Task<void> showWhatsNewOnce(QWidget *context)
{
    if (checkedThisRun())
        co_return;
    // Set before the first await, so a second call made while the version is still being read
    // returns at once. A failed check is not repeated in this run either.
    checkedThisRun() = true;
    // The widget can be destroyed while the version is awaited; the pointer then turns null.
    QPointer<QWidget> view(context);
    try {
        // Two plain awaits: g++ 12 mishandles a co_await inside the conditional operator.
        QString version;
        if (versionSource())
            version = co_await versionSource()();
        else
            version = co_await BuildInfo::app();
        if (!sameRelease(version))
            co_return;
        if (alreadySeen())
            co_return;
        // Written before the sheet opens: quitting while it shows does not show it again.
        writeMarker();
    } catch (const std::exception &) {
        // A marker that could not be written also ends here, since otherwise the sheet would come
        // back at each start.
        co_return;
    }
    if (!view || !view->isVisible())
        co_return;
    co_await showWhatsNew(view);
}

void setInstalledVersionSource(std::function<QCoro::Task<QString>()> source) { versionSource() = std::move(source); }

// Leaves the marker file alone, so a release already marked as seen stays seen.
void resetWhatsNewRun() { checkedThisRun() = false; }

} // namespace halvo
