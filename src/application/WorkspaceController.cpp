/*
 * Holds the client's workspace and takes it from loading to published, edited and disposed. The
 * public controller hands its work to a frame, which keeps the state, the repository and the
 * queue. A build goes through _load, which reads the store and, for a signed-in account, fetches
 * from the service before the result is published. Edits go from _change through the queue to
 * _applyEdit and _store, which saves first, then swaps the value and emits changed(). Until a
 * build has succeeded there is no workspace to edit, so _current() throws. After a wait,
 * coroutines check a QPointer to the controller before they touch the frame again.
 */
#include "application/ControllerFrame.h"
#include "application/Detached.h"
#include "application/TurnOperations.h"
#include "application/WorkspaceQueries.h"

#include "domain/JsonWriter.h"
#include "data/device/DeviceChannel.h"
#include "data/store/StoreException.h"
#include "data/store/WorkspaceRepository.h"
#include "domain/WorkspaceFormatException.h"
#include "l10n/Language.h"

#include <QThreadPool>

#include <stdexcept>
#include <utility>

namespace halvo {

namespace {

// The ids of the robots the first versions seeded as a demo team. Such an agent
// never existed on a service, which is why it has no conversation.
bool isRetiredDemoAgent(const Agent &agent)
{
    static const QStringList ids { QStringLiteral("emma"), QStringLiteral("atlas"), QStringLiteral("nova"),
        QStringLiteral("sage") };
    // Both conditions must hold: an agent whose id is "nova" but which has a conversation is a
    // real one and stays.
    return !agent.conversationId() && ids.contains(agent.id());
}

std::optional<Workspace> withoutRetiredDemoAgents(const Workspace &workspace)
{
    // None means there was nothing to drop, which lets _load skip the extra preserve and save on
    // an ordinary start.
    QSet<QString> demoIds;
    for (const Agent &agent : workspace.agents()) {
        if (isRetiredDemoAgent(agent))
            demoIds.insert(agent.id());
    }
    if (demoIds.isEmpty())
        return std::nullopt;
    return withoutAgents(workspace, demoIds);
}

QString failureMessage(std::exception_ptr failure)
{
    // Rethrowing is the way to get the type back out of an exception_ptr. The first matching
    // handler wins, so the specific types stand before std::exception. A thrown value of any other
    // type falls through to the general text at the end.
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return e.message();
    } catch (const StoreException &e) {
        return e.message();
    } catch (const WorkspaceFormatException &e) {
        return e.message();
    } catch (const AgentRuntimeException &e) {
        // The message is optional here; without one the text of what() is shown.
        return e.message().value_or(QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return tx("Your workspace could not be loaded.", "Dein Arbeitsbereich konnte nicht geladen werden.");
}

// Drops the last hold on a replaced workspace on a worker thread: freeing its
// index and chunk handles costs in proportion to its size, and the window's
// thread should pay only for what an edit changed. Every shared part counts
// its holders atomically, so the copies still in use are unaffected.
void releaseOnWorker(std::optional<Workspace> previous)
{
    // The closure owns the workspace, so the value is freed when the pool discards the finished
    // job. The body has nothing to do, and an empty optional starts no job.
    if (previous)
        QThreadPool::globalInstance()->start([previous = std::move(previous)] {});
}

} // namespace

// The frame receives a reference to a controller that is still being constructed, so its
// constructor may store it but not call it.
WorkspaceController::WorkspaceController(
    ControllerDependencies dependencies, ServiceConnectionController *connection, QObject *parent)
    : QObject(parent)
    , _frame(std::make_unique<ControllerFrame>(*this, std::move(dependencies), connection))
{
}

// Defined here because the header only forward-declares ControllerFrame, and unique_ptr needs the
// complete type to delete it.
WorkspaceController::~WorkspaceController() = default;

WorkspaceController::State WorkspaceController::state() const { return _frame->_state; }

const std::optional<Workspace> &WorkspaceController::value() const { return _frame->_value; }

const QString &WorkspaceController::error() const { return _frame->_error; }

QCoro::Task<void> WorkspaceController::build() { return _frame->_build(); }

void WorkspaceController::dispose() { _frame->_dispose(); }

bool WorkspaceController::disposed() const { return _frame->_disposed; }

QCoro::Task<void> WorkspaceController::refreshWorkspace() { return _frame->_refreshWorkspace(); }

bool WorkspaceController::refreshing() const { return _frame->_refreshing; }

OpenChatHandle WorkspaceController::markChatOpen(const QString &agentId) { return _frame->_markChatOpen(agentId); }

const std::optional<QString> &WorkspaceController::openChatAgentId() const { return _frame->_openChat; }

VoiceCallHandle WorkspaceController::markVoiceCall(const QString &agentId) { return _frame->_markVoiceCall(agentId); }

// value() gives 0 for an agent without a call and, unlike operator[], adds no entry.
bool WorkspaceController::inVoiceCall(const QString &agentId) const { return _frame->_voiceCalls.value(agentId) > 0; }

const QString &WorkspaceController::builtInServiceAddress() const { return _frame->_deps.builtInServiceAddress; }

// --- The frame ------------------------------------------------------------

ControllerFrame::ControllerFrame(
    WorkspaceController &owner, ControllerDependencies dependencies, ServiceConnectionController *connection)
    : _owner(owner)
    , _deps(std::move(dependencies))
    , _connectionState(connection)
{
    // The default runtime is not owned by this pointer, so the deleter does nothing; an ordinary
    // one would delete an object that others still use.
    if (!_deps.runtime)
        _deps.runtime = std::shared_ptr<const AgentRuntime>(&agentRuntime(), [](const AgentRuntime *) {});
    if (!_deps.clock)
        _deps.clock = &systemClock();
}

ControllerFrame::~ControllerFrame()
{
    // Open streams are not touched here: closing one resumes its turn at once,
    // which must not happen inside a half-destroyed controller. Their turns see
    // the controller gone after their next wait and end quietly.
    _disposed = true;
    _queue.close();
    for (const auto &timer : std::as_const(_timers)) {
        if (timer)
            timer->stop();
    }
}

// --- Build and dispose ----------------------------------------------------

QCoro::Task<void> ControllerFrame::_build()
{
    // The frame belongs to the controller, so once self is null after a wait, no member may be
    // touched, not even _state.
    QPointer<WorkspaceController> self(&_owner);
    _disposed = false;
    // Undoes the close() of an earlier dispose, so that a controller can be built again.
    _queue.reopen();
    _state = State::loading;
    _value.reset();
    _error.clear();
    // Views learn here that the old value is gone, before the first wait.
    emit _owner.changed(WorkspaceChange::all());

    std::exception_ptr failure;
    std::optional<Workspace> loaded;
    try {
        loaded = co_await _load();
    } catch (...) {
        // Only stored here, so that the check for a vanished controller comes before either
        // outcome is handled.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _state = State::error;
        _error = failureMessage(failure);
        emit _owner.changed(WorkspaceChange::all());
        co_return;
    }

    // Holds a value at this point: _load either returned one or threw, and the failure has already
    // left.
    const Workspace &workspace = *loaded;
    // Replies that were under way when the app last stopped. A research
    // placeholder follows its run through the refresh, and a failed reply
    // waits for the user's retry.
    QList<Message> resumable;
    for (const Message &message : workspace.messages()) {
        if (message.pending() && !message.failed() && message.source() != QLatin1String("research"))
            resumable.append(message);
    }
    // A resumed turn needs an address and a token, and either an account or a guest session.
    // Otherwise the replies stay pending as they were stored.
    if (workspace.agentServiceUrl() && hasToken(workspace) && (workspace.accountEmail() || workspace.guest())) {
        auto *timer = new QTimer(&_owner);
        timer->setSingleShot(true);
        // A zero interval fires once control is back in the event loop. By then the value and the
        // state below are set, so the resumed turns find a loaded workspace.
        timer->setInterval(0);
        // The list is captured by value because this coroutine has ended when the timer fires.
        // With the controller as context object, the connection goes when the controller does.
        QObject::connect(timer, &QTimer::timeout, &_owner, [this, resumable] {
            for (const Message &reply : resumable)
                startDetached(TurnOperations::of(_owner)._finishTurn(reply.agentId(), reply.id()), "resuming a reply");
        });
        // Kept in the list so that _dispose can stop it before it has fired.
        _timers.append(timer);
        timer->start();
    }

    // Value and state are set before the signal, as its receivers read them straight away.
    _value = workspace;
    _state = State::data;
    emit _owner.changed(WorkspaceChange::all());
}

QCoro::Task<Workspace> ControllerFrame::_load()
{
    QPointer<WorkspaceController> self(&_owner);
    if (!_deps.repository)
        throw StateError(tx("Your workspace could not be loaded.", "Dein Arbeitsbereich konnte nicht geladen werden."));
    auto repository = co_await _deps.repository();
    throwIfGone(self);
    // From here on _store has a repository to save to; before this it refuses.
    _repository = repository;

    Workspace workspace = co_await repository->load();
    throwIfGone(self);

    if (auto purged = withoutRetiredDemoAgents(workspace)) {
        // The workspace goes to preserve() as it was loaded, before the save of the reduced one.
        // The other way round, the full state would exist only in memory while it was being
        // replaced.
        co_await repository->preserve(workspace);
        co_await repository->save(*purged);
        throwIfGone(self);
        workspace = *purged;
    }

    // A guest has no account to fetch, so the stored workspace is used as it is and no request is
    // made.
    if (workspace.guest()) {
        _connection(ServiceConnection::connected);
    } else if (!workspace.agentServiceUrl() || !workspace.accountEmail() || !hasToken(workspace)) {
        _connection(ServiceConnection::signedOut);
    } else {
        // Stays empty when the fetch fails. The stored workspace is then returned, so a start
        // without a network still opens with the local data and only the connection state tells of
        // the failure.
        std::optional<Workspace> fetched;
        try {
            // _withRemote turns other failures into AgentRuntimeException, so the one handler
            // below is enough.
            fetched = co_await _withRemote(workspace);
        } catch (const AgentRuntimeException &e) {
            if (self)
                _connectionError(e);
        }
        throwIfGone(self);
        if (fetched) {
            co_await repository->save(*fetched);
            throwIfGone(self);
            _connection(ServiceConnection::connected);
            workspace = *fetched;
        }
    }
    co_return workspace;
}

OpenChatHandle ControllerFrame::_markChatOpen(const QString &agentId)
{
    _openChat = agentId;
    // The number tells one opening from the next, even for the same agent. If chat A gets mark 1
    // and chat B then gets mark 2, the end of A's handle finds 2 instead of 1 and leaves B open.
    const quint64 mark = ++_openChatMark;
    QPointer<WorkspaceController> self(&_owner);
    return OpenChatHandle([self, mark] {
        // A chat opened since then keeps its mark.
        if (self && of(*self)._openChatMark == mark)
            of(*self)._openChat.reset();
    });
}

VoiceCallHandle ControllerFrame::_markVoiceCall(const QString &agentId)
{
    // Counted rather than flagged, since calls with one agent may overlap. With two handles the
    // count is 2; the first to go leaves 1 and the call still stands, the second brings it to 0
    // and removes the entry.
    ++_voiceCalls[agentId];
    QPointer<WorkspaceController> self(&_owner);
    return VoiceCallHandle([self, agentId] {
        if (self && --of(*self)._voiceCalls[agentId] <= 0)
            of(*self)._voiceCalls.remove(agentId);
    });
}

void ControllerFrame::_dispose()
{
    // Set before the streams are stopped: the turns that resume then find the controller disposed,
    // and _store and _connection publish nothing for them.
    _disposed = true;
    _queue.close();
    // Taken out of the member first, so the loop runs over a list that nothing else can change.
    // deleteLater lets a timer finish in case this is called from its own timeout.
    const auto timers = std::exchange(_timers, {});
    for (const auto &timer : timers) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    // Closing a stream ends its turn through the turn's own failure handling,
    // which may already change this set.
    const QSet<QString> live = _liveReplies;
    for (const QString &replyId : live)
        AgentRuntime::stop(replyId);
}

// --- Queue, edits and publishing ------------------------------------------

const Workspace &ControllerFrame::_current() const
{
    // The reference points into _value and holds only until the next _store, so a caller that
    // waits in between must take a copy.
    if (_state == State::data && _value)
        return *_value;
    if (_state == State::error)
        throw StateError(_error);
    throw StateError(tx("The workspace is still loading.", "Der Arbeitsbereich wird noch geladen."));
}

QCoro::Task<void> ControllerFrame::_change(std::function<Workspace(const Workspace &)> edit)
{
    // The edit moves into the queued action, as the caller's function may be gone when its turn
    // comes.
    return _serial<void>([this, edit = std::move(edit)]() { return _applyEdit(edit); });
}

QCoro::Task<void> ControllerFrame::_applyEdit(std::function<Workspace(const Workspace &)> edit)
{
    // Read the state only now: every edit queued before this one has been stored.
    Workspace next = edit(_current());
    co_await _store(std::move(next));
}

QCoro::Task<void> ControllerFrame::_store(Workspace workspace)
{
    QPointer<WorkspaceController> self(&_owner);
    if (!_repository)
        throw StateError(tx("The workspace is still loading.", "Der Arbeitsbereich wird noch geladen."));
    auto repository = _repository;
    // A failed save throws past everything below, so the published value never runs ahead of the
    // store. The local handle is used because the frame may be gone when the save ends.
    co_await repository->save(workspace);
    // After a dispose the workspace is stored but no longer announced.
    if (!self || _disposed)
        co_return;
    // Compared before the swap, while the old value is still there. Without a loaded value to
    // compare with, everything counts as changed.
    const WorkspaceChange change
        = _value && _state == State::data ? WorkspaceChange::between(*_value, workspace) : WorkspaceChange::all();
    std::optional<Workspace> previous = std::exchange(_value, std::move(workspace));
    _state = State::data;
    emit _owner.changed(change);
    // Comes after the signal, so the receivers do not wait for the release to be arranged.
    releaseOnWorker(std::move(previous));
}

QCoro::Task<void> ControllerFrame::_requestVoid(std::function<QCoro::Task<void>()> call)
{
    QPointer<WorkspaceController> self(&_owner);
    try {
        // A success reports the service as connected. A service failure is first translated into a
        // connection state, then passed on for the caller to handle; other exceptions pass through
        // and leave the state alone.
        co_await call();
    } catch (const AgentRuntimeException &e) {
        if (self)
            _connectionError(e);
        throw;
    }
    if (self)
        _connection(ServiceConnection::connected);
}

QCoro::Task<QJsonObject> ControllerFrame::_serviceJson(Workspace workspace, QString method,
                                                            QString pathTemplate, QStringList ids, QByteArray body)
{
    // Every id is percent-encoded into its own segment, so any id the service
    // gave (a space or a slash included) is sent as it is.
    const QUrl address = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(workspace.agentServiceUrl()),
                                                  pathTemplate, ids, {}, AgentRuntime::IdCheck::segment);
    QJsonObject answer;
    // The closure writes into answer by reference. That holds because this coroutine waits for the
    // call below, which keeps its frame, and so answer, alive until the request has ended.
    std::function<QCoro::Task<void>()> call = [this, address, workspace, body, method, &answer]() -> QCoro::Task<void> {
        JsonRequestOptions options;
        options.method = method;
        // _token throws a 401 when the workspace has none, which _requestVoid reports like a
        // rejection by the service.
        answer = co_await _runtime().postJson(address, _token(workspace), body, options);
    };
    co_await _requestVoid(std::move(call));
    co_return answer;
}

QCoro::Task<QJsonObject> ControllerFrame::_sendChange(
    Workspace workspace, QString method, QString pathTemplate, QStringList ids, QByteArray body)
{
    QPointer<WorkspaceController> self(&_owner);
    QJsonObject answer = co_await _serviceJson(workspace, method, pathTemplate, ids, body);
    // _serviceJson returns even if the controller went meanwhile; throwing here lets callers go on
    // to use it without a check of their own.
    throwIfGone(self);
    co_return answer;
}

void ControllerFrame::_refuseWhileReplying() const
{
    if (!_liveReplies.isEmpty())
        throw StateError(tx("Please stop the running answer first.", "Bitte die laufende Antwort zuerst stoppen."));
}

// --- Connection state -----------------------------------------------------

void ControllerFrame::_connection(ServiceConnection value)
{
    // The connection state is optional, and a late answer after a dispose must not change it.
    if (_disposed || !_connectionState)
        return;
    _connectionState->set(value);
}

void ControllerFrame::_connectionError(const AgentRuntimeException &error)
{
    // No status means no answer arrived, which counts as offline, as does 500 and above. Another
    // status, such as 404, is a refusal by a service that was reached, so it counts as connected.
    const auto status = error.status();
    if (status == 401)
        _connection(ServiceConnection::sessionExpired);
    else if (!status || *status >= 500)
        _connection(ServiceConnection::offline);
    else
        _connection(ServiceConnection::connected);
}

// --- Small helpers --------------------------------------------------------

QString ControllerFrame::_token(const Workspace &workspace)
{
    if (hasToken(workspace))
        return *workspace.apiToken();
    throw AgentRuntimeException(AgentRuntimeException::Fields {
        .message = tx("Please sign in again.", "Bitte erneut anmelden."), .status = 401 });
}

bool ControllerFrame::_sameScope(const Workspace &workspace, const std::optional<Workspace> &other)
{
    // Address and token must both match. After a new sign-in the token differs, so an answer
    // requested before it no longer belongs to the current workspace.
    return other && other->agentServiceUrl() == workspace.agentServiceUrl()
        && other->apiToken() == workspace.apiToken();
}

QString ControllerFrame::_id()
{
    // The counter keeps ids apart that are made within the same microsecond: 5000-7 is followed by
    // 5000-8.
    return QString::number(_clock().nowMicros()) + QLatin1Char('-') + QString::number(_nextId++);
}

QCoro::Task<void> ControllerFrame::_registerPush(Workspace workspace)
{
    QPointer<WorkspaceController> self(&_owner);
    // Once registered, later refreshes send nothing more.
    if (_pushRegistered || _disposed || !workspace.agentServiceUrl() || !hasToken(workspace))
        co_return;
    try {
        const auto pushToken = co_await pushDeviceToken();
        if (!self || _disposed || !pushToken)
            co_return;
        const auto origin = AgentRuntime::readableOrigin(workspace.agentServiceUrl());
        if (!origin)
            co_return;
        JsonWriter body;
        body.beginObject().field(u"token", *pushToken).field(u"platform", "ios").endObject();
        co_await _runtime().postJson(
            AgentRuntime::serviceUrl(*origin, u"/v1/devices"), *workspace.apiToken(), body.take());
        // Set only after the request has succeeded, so a failure leaves the registration open.
        if (self)
            _pushRegistered = true;
    } catch (...) {
        // The next refresh tries again.
    }
}

} // namespace halvo
