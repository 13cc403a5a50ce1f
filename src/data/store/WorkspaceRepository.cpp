#include "data/store/WorkspaceRepository.h"

#include "data/store/AppFolders.h"
#include "data/store/AtomicFile.h"
#include "data/store/KeychainSecureStore.h"
#include "data/store/PendingSecureStore.h"
#include "data/store/StoreException.h"
#include "l10n/Language.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

namespace halvo {

namespace {

// What the repository knows about one credential-store entry.
struct Secret {
    enum class Known {
        nothing,    // neither read nor written yet
        value,      // `value` is what the entry holds (none: no entry)
        unreadable, // the read failed: the entry may hold anything
    };
    Known known = Known::nothing;
    std::optional<QString> value;
};

[[noreturn]] void unreadableFile(const QString &path, const QString &reason)
{
    throw StoreException(tx("The file \"%1\" could not be read (%2).", "Die Datei „%1“ konnte nicht gelesen werden (%2).")
                             .arg(QDir::toNativeSeparators(path), reason));
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        unreadableFile(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        unreadableFile(path, file.errorString());
    return bytes;
}

// Runs `work` on a worker thread and completes with its result, so the window
// stays alive while a large file is read, encoded or written. `work` must own
// everything it touches (a Workspace is an immutable value, safe to share).
// What it still holds when it returns is let go on the worker after the
// caller has been told, so that slow clean-up never delays the caller.
template <typename Work, typename T = std::invoke_result_t<Work>> QCoro::Task<T> onWorker(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> done = promise->future();
    promise->start();
    auto owned = std::make_shared<Work>(std::move(work));
    QThreadPool::globalInstance()->start([promise, owned = std::move(owned)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                (*owned)();
            else
                promise->addResult((*owned)());
        } catch (...) {
            // Awaiting the future throws it again, on the caller's thread.
            promise->setException(std::current_exception());
        }
        promise->finish();
        // The caller's thread was just woken, often onto this processor: let
        // it run before the clean-up, which can take a millisecond.
        QThread::yieldCurrentThread();
        owned.reset();
    });
    if constexpr (std::is_void_v<T>)
        co_await done;
    else
        co_return co_await done;
}

QCoro::Task<Workspace> readInBackground(QString path)
{
    return onWorker([path = std::move(path)] { return Workspace::fromJson(readWholeFile(path)); });
}

// Gathers the document's pieces and writes them atomically, off the GUI thread.
// The folder is made there too: a save per streamed token should not cost the
// window a look at the file system. The save completes once the new file is
// in place; the old one's space is given back after that.
QCoro::Task<void> writeInBackground(QString path, Workspace workspace)
{
    return onWorker([path = std::move(path), workspace = std::move(workspace), replaced = ReplacedFile()]() mutable {
        makeFolder(QFileInfo(path).absolutePath());
        const Workspace::Encoded encoded = workspace.encode();
        replaced = replaceFileAtomically(path, encoded.pieces);
    });
}

QString origin(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    QString host = address.host().toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(address.port(defaultPort));
}

} // namespace

// The coroutines below hold the shared state, not the repository object, so a
// save that is still waiting for the credential store stays valid even when
// its caller dropped the repository meanwhile.
struct WorkspaceRepositoryState {
    QString filePath;
    std::shared_ptr<SecureStore> secrets;
    Clock *clock;
    Secret token;
    Secret accountKey;
};

namespace {

using State = WorkspaceRepositoryState;
using StatePtr = std::shared_ptr<State>;

QCoro::Task<std::optional<QString>> readSecret(StatePtr state, Secret State::*slot, QString entry)
{
    bool readFailed = false;
    std::optional<QString> value;
    try {
        value = co_await state->secrets->read(entry);
    } catch (const StoreException &) {
        readFailed = true;
    }
    Secret &secret = (*state).*slot;
    if (readFailed) {
        // Unknown, not absent: the workspace goes on without it, and saves
        // leave the entry alone until a new secret replaces it.
        secret = {Secret::Known::unreadable, std::nullopt};
        co_return std::nullopt;
    }
    secret = {Secret::Known::value, value};
    co_return value;
}

QCoro::Task<void> storeSecret(StatePtr state, Secret State::*slot, QString entry, std::optional<QString> wanted)
{
    const Secret current = (*state).*slot;
    if (current.known == Secret::Known::value && current.value == wanted)
        co_return;
    if (current.known == Secret::Known::unreadable && !wanted)
        co_return;
    if (wanted)
        co_await state->secrets->write(entry, *wanted);
    else
        co_await state->secrets->remove(entry);
    (*state).*slot = {Secret::Known::value, wanted};
}

QCoro::Task<void> saveWorkspace(StatePtr state, Workspace workspace)
{
    // Secrets first: a failure in between never leaves a token only in an old file.
    co_await storeSecret(state, &State::token, WorkspaceRepository::tokenEntry(), workspace.apiToken());
    co_await storeSecret(state, &State::accountKey, WorkspaceRepository::accountKeyEntry(), workspace.accountKey());
    co_await writeInBackground(state->filePath, std::move(workspace));
}

QCoro::Task<void> moveLegacyAccounts(StatePtr state)
{
    const QString path = state->filePath + QStringLiteral(".accounts");
    if (!QFileInfo::exists(path))
        co_return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readWholeFile(path), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        unreadableFile(path, tx("it is not a list of accounts", "sie enthält keine Liste von Konten"));
    const QJsonObject accounts = document.object();
    for (auto it = accounts.begin(); it != accounts.end(); ++it)
        if (it.value().isString())
            co_await state->secrets->write(WorkspaceRepository::serviceAccountEntry(QUrl(it.key())), it.value().toString());
    // Only now that every key is in the credential store may the file go.
    if (!QFile::remove(path))
        throw StoreException(tx("The file \"%1\" could not be removed.", "Die Datei „%1“ konnte nicht entfernt werden.")
                                 .arg(QDir::toNativeSeparators(path)));
}

QCoro::Task<void> rememberAccountKey(StatePtr state, QUrl address, QString key)
{
    co_await moveLegacyAccounts(state);
    co_await state->secrets->write(WorkspaceRepository::serviceAccountEntry(address), key);
}

} // namespace

WorkspaceRepository::WorkspaceRepository(QString filePath, std::shared_ptr<SecureStore> secrets, Clock &clock)
    : _state(std::make_shared<State>(State{std::move(filePath), std::move(secrets), &clock, {}, {}}))
{
}

QCoro::Task<std::shared_ptr<WorkspaceRepository>> WorkspaceRepository::onDevice(Clock &clock)
{
    const QString path = applicationSupportFolder() + QStringLiteral("/workspace.json");
    // The system's store is asked whether it answers while the file is read.
    auto secrets = std::make_shared<PendingSecureStore>(openSystemSecureStore());
    co_return std::make_shared<WorkspaceRepository>(path, std::move(secrets), clock);
}

const QString &WorkspaceRepository::filePath() const
{
    return _state->filePath;
}

QString WorkspaceRepository::snapshotsFolder() const
{
    return QFileInfo(_state->filePath).absolutePath() + QStringLiteral("/snapshots");
}

QString WorkspaceRepository::tokenEntry()
{
    return QStringLiteral("workspace-token");
}

QString WorkspaceRepository::accountKeyEntry()
{
    return QStringLiteral("workspace-account-key");
}

QString WorkspaceRepository::serviceAccountEntry(const QUrl &serviceAddress)
{
    return QStringLiteral("account-key ") + origin(serviceAddress);
}

QCoro::Task<Workspace> WorkspaceRepository::load()
{
    auto state = _state;
    if (!QFileInfo::exists(state->filePath)) {
        Workspace first = seedWorkspace();
        co_await saveWorkspace(state, first);
        co_return first;
    }
    // The credential store answers from another process: both entries are
    // asked for while the file is read, and both answers are awaited before
    // anything is saved, so that a late answer never overwrites what a save
    // wrote.
    QCoro::Task<std::optional<QString>> readingToken = readSecret(state, &State::token, tokenEntry());
    QCoro::Task<std::optional<QString>> readingKey = readSecret(state, &State::accountKey, accountKeyEntry());
    std::optional<Workspace> stored;
    std::exception_ptr unreadable;
    try {
        stored = co_await readInBackground(state->filePath);
    } catch (...) {
        unreadable = std::current_exception();
    }
    std::optional<QString> token = co_await std::move(readingToken);
    std::optional<QString> accountKey = co_await std::move(readingKey);
    if (unreadable)
        std::rethrow_exception(unreadable);

    // An older version kept the secrets in the file; they win over the store
    // and are moved there by the save below.
    const bool secretsInFile = stored->apiToken() || stored->accountKey();
    Workspace::Data data = stored->data();
    if (!data.apiToken)
        data.apiToken = std::move(token);
    if (!data.accountKey)
        data.accountKey = std::move(accountKey);
    Workspace workspace(std::move(data));
    if (secretsInFile)
        co_await saveWorkspace(state, workspace);
    co_return workspace;
}

QCoro::Task<void> WorkspaceRepository::save(Workspace workspace)
{
    return saveWorkspace(_state, std::move(workspace));
}

QCoro::Task<void> WorkspaceRepository::preserve(Workspace workspace)
{
    auto state = _state;
    const QString folder = snapshotsFolder();
    // Named by the microsecond; two snapshots within one never share a file.
    const auto snapshotPath = [&folder](qint64 micros) { return QStringLiteral("%1/%2.json").arg(folder).arg(micros); };
    qint64 micros = state->clock->nowMicros();
    while (QFileInfo::exists(snapshotPath(micros)))
        ++micros;
    co_await writeInBackground(snapshotPath(micros), workspace);

    if (workspace.agentServiceUrl() && workspace.accountKey() && !workspace.accountEmail())
        co_await rememberAccountKey(state, QUrl(*workspace.agentServiceUrl()), *workspace.accountKey());
}

QCoro::Task<void> WorkspaceRepository::rememberAccount(QUrl serviceAddress, QString accountKey)
{
    return rememberAccountKey(_state, std::move(serviceAddress), std::move(accountKey));
}

QCoro::Task<void> WorkspaceRepository::forgetAccount(QUrl serviceAddress)
{
    auto state = _state;
    co_await moveLegacyAccounts(state);
    co_await state->secrets->remove(serviceAccountEntry(serviceAddress));
}

} // namespace halvo
