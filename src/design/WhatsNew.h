#pragma once
#include <QString>
#include <QCoroTask>

#include <functional>

class QWidget;

namespace halvo {

// The release whose news the sheet tells.
inline constexpr char whatsNewRelease[] = "1.1.2";

// True when the installed version belongs to the news release: the same major
// and minor number. The build number after "+" is ignored.
bool sameRelease(const QString &installedVersion);

// Opens the "What's new" sheet; completes when it is closed.
QCoro::Task<void> showWhatsNew(QWidget *context);

// Shows the sheet once per release and at most once per run, after an update
// to the news release. Any problem with the version or the marker file ends it
// quietly. Completes when the sheet is closed or when nothing is shown.
QCoro::Task<void> showWhatsNewOnce(QWidget *context);

// Where showWhatsNewOnce reads the installed version (the platform's by default).
void setInstalledVersionSource(std::function<QCoro::Task<QString>()> source);
// Forgets that this run already checked (for tests that start a "new run").
void resetWhatsNewRun();

} // namespace halvo
