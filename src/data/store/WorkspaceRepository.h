#pragma once
#include "data/Clock.h"
#include "data/store/SecureStore.h"
#include "domain/Workspace.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>

namespace halvo {

struct WorkspaceRepositoryState;

// Keeps the workspace on the device: "workspace.json" in the app's folder,
// snapshots beside it, and the secrets (token, legacy account keys) in the
// credential store. Saves are atomic; an unreadable file is never replaced.
// The controller runs every save in its serial queue, so saves never overlap.
class WorkspaceRepository {
public:
    WorkspaceRepository(QString filePath, std::shared_ptr<SecureStore> secrets, Clock &clock = systemClock());

    // The repository for "workspace.json" in applicationSupportFolder(), with
    // the system's credential store. Creates nothing.
    static QCoro::Task<std::shared_ptr<WorkspaceRepository>> onDevice(Clock &clock = systemClock());

    // The stored workspace, or the empty first one (which is saved at once).
    // Throws WorkspaceFormatException or StoreException when the file cannot be
    // read; the file is then left as it is.
    QCoro::Task<Workspace> load();
    // Completes when the workspace is on disk. Throws StoreException when any
    // step fails; the previous file then stays intact.
    QCoro::Task<void> save(Workspace workspace);
    // Writes a snapshot before a destructive change and records a legacy
    // account key for its service.
    QCoro::Task<void> preserve(Workspace workspace);
    QCoro::Task<void> rememberAccount(QUrl serviceAddress, QString accountKey);
    QCoro::Task<void> forgetAccount(QUrl serviceAddress);

    const QString &filePath() const;
    QString snapshotsFolder() const;

    // The credential-store entry names.
    static QString tokenEntry();
    static QString accountKeyEntry();
    static QString serviceAccountEntry(const QUrl &serviceAddress);

private:
    std::shared_ptr<WorkspaceRepositoryState> _state;
};

} // namespace halvo
