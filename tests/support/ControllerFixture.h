#pragma once
#include "application/WorkspaceController.h"
#include "data/runtime/AgentRuntime.h"
#include "data/store/MemorySecureStore.h"
#include "data/store/WorkspaceRepository.h"
#include "domain/Workspace.h"
#include "support/AwaitTask.h"
#include "support/FakeAgentService.h"
#include "support/ManualClock.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

namespace halvo::test {

// How a started task ended, for tests that look at it while other work goes on.
template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    // The failure's sentence (the service client's message, or what()).
    std::optional<QString> error;
    std::exception_ptr failure;
};
template <> struct Outcome<void> {
    bool done = false;
    std::optional<QString> error;
    std::exception_ptr failure;
};

// The sentence of a failure, as a screen would show it.
QString failureText(std::exception_ptr failure);

// Starts the task at once and records its outcome.
template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                out->value = co_await std::move(task);
        } catch (...) {
            out->failure = std::current_exception();
            out->error = failureText(out->failure);
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Waits (running the event loop) until the outcome is settled.
bool settle(const std::function<bool()> &done, int timeoutMs = taskWaitMs);

// Waits until the service has delivered `count` answers to requests like these
// (FakeAgentService::deliveredTo), then runs what their arrival set off. A test
// that checks that a late answer changes nothing checks after this.
bool delivered(FakeAgentService &service, const QString &method, const QString &pathPattern, qsizetype count = 1,
               int timeoutMs = taskWaitMs);

// Runs the task to its end and gives its result, or rethrows its failure.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = taskWaitMs)
{
    return awaitTask(std::move(task), std::chrono::milliseconds(timeoutMs));
}

// The failure sentence of a task that must fail; none when it succeeded.
template <typename T> std::optional<QString> failureOf(QCoro::Task<T> task, int timeoutMs = taskWaitMs)
{
    auto outcome = start(std::move(task));
    if (!settle([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("The task did not finish in time.");
    return outcome->error;
}

// A controller over a temporary application folder, an in-memory credential
// store, a hand-driven clock and the fake agent service reached over real
// sockets with short time-outs.
class ControllerFixture {
public:
    ControllerFixture();
    ~ControllerFixture();
    ControllerFixture(const ControllerFixture &) = delete;
    ControllerFixture &operator=(const ControllerFixture &) = delete;

    QTemporaryDir folder;
    std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
    ManualClock clock;
    FakeAgentService service;
    std::shared_ptr<const AgentRuntime> runtime;
    ServiceConnectionController connection;
    std::unique_ptr<WorkspaceController> controller;
    // Where guests and the public account requests go, when not the build's own.
    std::optional<QString> builtInServiceAddress;

    // Sends a request of the test's own to the fake service, over the app's
    // runtime, and waits for its answer and until the service has read every
    // request it was sent. What the app set off before has had as long as a
    // request takes to reach the service, on a fast machine or a slow one: a
    // test that checks that nothing was sent (or nothing more) checks after
    // this. The request is not among the service's recorded requests.
    bool roundTrip(int timeoutMs = taskWaitMs);

    QString workspacePath() const;
    QString snapshotsFolder() const;
    std::shared_ptr<WorkspaceRepository> repository();

    // A workspace signed in to the fake service ("ada@example.com", token "tok-1").
    Workspace signedIn(Workspace::Data data = {}) const;
    // Puts the starting workspace on disk (its token into the credential store).
    void store(const Workspace &workspace);
    // Answers the four overview reads with an empty account of "ada@example.com"
    // whose language is the given one (none: the account states no language).
    void serveEmptyAccount(const QString &language = {});
    // Makes the controller and waits for its build. Tests that reach into the
    // frame do it through controller/FrameAccess.h.
    WorkspaceController &build()
    {
        controller = std::make_unique<WorkspaceController>(dependencies(), &connection);
        await(controller->build());
        return *controller;
    }
    ControllerDependencies dependencies();
    // The workspace as it is on disk now (secrets from the credential store).
    Workspace saved();
    // Files in the snapshots folder.
    QStringList snapshots() const;
};

// Small record builders for tests.
Agent makeAgent(const QString &id, std::optional<QString> conversationId = std::nullopt, int unread = 0);
Message makeMessage(const QString &id, const QString &agentId, const QString &text, bool fromUser);
// A message written `second` seconds after a fixed moment, for chats whose order in time counts.
Message makeMessageAt(const QString &id, const QString &agentId, const QString &text, bool fromUser, int second);
// The ids of the messages, in their order.
QStringList messageIds(const QList<Message> &messages);

} // namespace halvo::test
