/*
 * Gives controller tests their surroundings: a runtime with short time limits, a fake service with
 * prepared replies, and a repository in a temporary folder. A test stores a workspace, sets up
 * replies, builds its controller from dependencies() and then waits with settle(), delivered() or
 * roundTrip() before it checks anything. Stored and saved workspaces pass through new
 * repositories, so they reflect the disk and not the controller's memory. The destructor takes the
 * controller down while the other parts still exist.
 */
#include "support/ControllerFixture.h"
#include "support/TestTimeouts.h"

#include "application/Errors.h"
#include "data/store/StoreException.h"
#include "domain/WorkspaceFormatException.h"

#include <QCoreApplication>
#include <QDir>

using namespace std::chrono_literals;

namespace halvo::test {

// Rethrows the failure to sort it by type, so it must not be null. The first matching handler
// wins, which is why std::exception comes after the specific types. A service failure without a
// message gives an empty text, not "unknown failure".
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return e.message();
    } catch (const AgentRuntimeException &e) {
        return e.message().value_or(QString());
    } catch (const StoreException &e) {
        return e.message();
    } catch (const WorkspaceFormatException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

// Turns the event loop until the condition holds; false means that the time ran out.
bool settle(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// The count is a minimum: more matching requests than asked for also pass.
bool delivered(FakeAgentService &service, const QString &method, const QString &pathPattern, qsizetype count,
               int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return service.deliveredTo(method, pathPattern).size() >= count; }, timeoutMs))
        return false;
    // The answer is out and its connection closed; the client reads it on its
    // network thread and hands it to this one.
    for (int turn = 0; turn < 3; ++turn) {
        // Handling one event can post the next, so a single turn would not be enough.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

namespace {

// Short enough that a test of a stall ends quickly; uploads keep a longer
// limit, since moving megabytes through a sanitised build on a busy machine
// can take seconds without anything being wrong.
AgentRuntimeTimeouts shortTimeouts()
{
    AgentRuntimeTimeouts timeouts = uniformTimeouts(3s, 2s);
    timeouts.uploadHead = 30s;
    timeouts.uploadBody = 30s;
    return timeouts;
}

} // namespace

ControllerFixture::ControllerFixture()
    : runtime(std::make_shared<AgentRuntime>(shortTimeouts()))
{
}

// The order matters: dispose first, then let the events run that this causes, and only then
// destroy the controller they may still refer to.
ControllerFixture::~ControllerFixture()
{
    if (controller) {
        controller->dispose();
        // Let closed streams and queued actions run out before the controller goes.
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() by itself here, so these deletions are
        // sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.reset();
    }
}

// The limit applies to each trip, so the whole call can take twice as long.
bool ControllerFixture::roundTrip(int timeoutMs)
{
    // Two trips one after the other: what the app started while the first
    // was on its way gets a whole trip as well.
    for (int trip = 0; trip < 2; ++trip) {
        const auto answered =
            start(runtime->getJson(service.url(FakeAgentService::roundTripPath()), QStringLiteral("round-trip")));
        // The answer alone is not enough: the service must also have read what other connections
        // sent it.
        if (!settle([&] { return answered->done && service.hasReadAllItWasSent(); }, timeoutMs))
            return false;
    }
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

QString ControllerFixture::workspacePath() const
{
    return folder.filePath(QStringLiteral("workspace.json"));
}

QString ControllerFixture::snapshotsFolder() const
{
    return folder.filePath(QStringLiteral("snapshots"));
}

// Each call builds a new repository over the same folder, store and clock, so nothing remembered
// by an earlier one hides what is really stored.
std::shared_ptr<WorkspaceRepository> ControllerFixture::repository()
{
    return std::make_shared<WorkspaceRepository>(workspacePath(), secrets, clock);
}

// Overwrites address, token and e-mail in the given data and keeps the rest.
Workspace ControllerFixture::signedIn(Workspace::Data data) const
{
    data.agentServiceUrl = service.origin();
    data.apiToken = QStringLiteral("tok-1");
    data.accountEmail = QStringLiteral("ada@example.com");
    return Workspace(std::move(data));
}

void ControllerFixture::store(const Workspace &workspace)
{
    await(repository()->save(workspace));
}

void ControllerFixture::serveEmptyAccount(const QString &language)
{
    using Reply = FakeAgentService::Reply;
    service.on("GET", "/v1/agents", Reply::json(200, QByteArray(R"({"agents":[]})")));
    service.on("GET", "/v1/tasks", Reply::json(200, QByteArray(R"({"tasks":[]})")));
    service.on("GET", "/v1/approvals", Reply::json(200, QByteArray(R"({"approvals":[]})")));
    // The brace is left open for the optional language; "en" makes the text end in
    // "name":"Ada","language":"en"}.
    QByteArray account = R"({"id":"u1","email":"ada@example.com","name":"Ada")";
    if (!language.isEmpty())
        account += ",\"language\":\"" + language.toUtf8() + '"';
    service.on("GET", "/v1/auth/me", Reply::json(200, account + '}'));
}

ControllerDependencies ControllerFixture::dependencies()
{
    ControllerDependencies dependencies;
    auto repo = repository();
    // The repository is created once, so every call of this function hands out the same one. The
    // coroutine never suspends, so the captured pointer is read before the lambda can go away.
    dependencies.repository = [repo]() -> QCoro::Task<std::shared_ptr<WorkspaceRepository>> { co_return repo; };
    dependencies.runtime = runtime;
    // A plain pointer: the fixture must outlive whatever uses these dependencies.
    dependencies.clock = &clock;
    if (builtInServiceAddress)
        dependencies.builtInServiceAddress = *builtInServiceAddress;
    return dependencies;
}

// Loading is not a pure read: without a file it creates the seed workspace.
Workspace ControllerFixture::saved()
{
    return await(repository()->load());
}

// Gives an empty list while the folder does not exist.
QStringList ControllerFixture::snapshots() const
{
    return QDir(snapshotsFolder()).entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name);
}

Agent makeAgent(const QString &id, std::optional<QString> conversationId, int unread)
{
    Agent::Data data;
    data.id = id;
    data.name = id;
    data.conversationId = std::move(conversationId);
    data.unread = unread;
    return Agent(std::move(data));
}

Message makeMessage(const QString &id, const QString &agentId, const QString &text, bool fromUser)
{
    Message::Data data;
    data.id = id;
    data.agentId = agentId;
    data.text = text;
    data.fromUser = fromUser;
    // A fixed time, so that messages compare equal between runs.
    data.createdAt = Timestamp::utcFromMicros(1'700'000'000'000'000);
    return Message(std::move(data));
}

// The times start 1,000,000 seconds before makeMessage()'s, so messages with a smaller offset sort
// before those. Second 5 gives 1'699'000'005'000'000. The offset is widened before multiplying
// because an int would overflow from second 2148 on.
Message makeMessageAt(const QString &id, const QString &agentId, const QString &text, bool fromUser, int second)
{
    Message::Data data = makeMessage(id, agentId, text, fromUser).data();
    data.createdAt = Timestamp::utcFromMicros(1'699'000'000'000'000 + qint64(second) * 1'000'000);
    return Message(std::move(data));
}

// Keeps the order of the list, so a comparison checks the sorting too.
QStringList messageIds(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &message : messages)
        ids << message.id();
    return ids;
}

} // namespace halvo::test
