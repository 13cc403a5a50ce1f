/*
 * Keeps secrets in the system's credential store, with one job object per operation. Each method
 * builds a job with makeJob(), awaits run(), and only then looks at the job's error, which either
 * has a meaning of its own or becomes a StoreException through failed(). openSystemSecureStore()
 * probes once and picks the store to use.
 */
#include "data/store/KeychainSecureStore.h"

#include "data/store/MemorySecureStore.h"
#include "data/store/StoreException.h"
#include "l10n/Language.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace halvo {

namespace {

struct JobDeleter {
    // Deferred, because the coroutine may resume from the job's own finished signal, where
    // deleting the job directly would pull it away under its caller.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template <typename J> using JobPtr = std::unique_ptr<J, JobDeleter>;

template <typename J> JobPtr<J> makeJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    // The job must outlive its finish: error and text are read afterwards, and JobPtr does the
    // deleting.
    job->setAutoDelete(false);
    // Without a secure backend the job then fails instead of storing plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and completes when it has finished. The wait is set up before
// the start, since a job that fails at once may finish inside start().
QCoro::Task<void> run(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

[[noreturn]] void failed(const QKeychain::Job &job)
{
    throw StoreException(tx("The secure credential store could not be used (%1).",
                            "Der sichere Anmeldedatenspeicher konnte nicht verwendet werden (%1).")
                             .arg(job.errorString()));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    // A missing entry is a normal answer, not a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        failed(*job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        failed(*job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    // Removing an entry that does not exist counts as done, so the call can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        failed(*job);
}

QCoro::Task<std::shared_ptr<SecureStore>> openSystemSecureStore(QString service)
{
    // Reading an entry that need not exist tells whether a store answers at all.
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, QStringLiteral("reachable"));
    co_await run(job.get());
    // Only a missing backend selects the memory store. Any other error, such as a refused access,
    // still gives the keychain store, whose own calls then report it.
    if (job->error() == QKeychain::NoBackendAvailable)
        co_return std::make_shared<MemorySecureStore>();
    co_return std::make_shared<KeychainSecureStore>(service);
}

} // namespace halvo
