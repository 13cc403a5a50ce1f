// Rescuing a broken turn (the stored reply, the replay of the run, sending the
// turn again), stopping a reply, and running a failed reply again.
#include "application/TurnOperations.h"

#include "application/WorkspaceController.h"
#include "application/WorkspaceQueries.h"
#include "domain/JsonWriter.h"
#include "data/runtime/AgentTurn.h"
#include "l10n/Language.h"

#include <QJsonArray>

#include <stdexcept>

namespace halvo {

using namespace std::chrono_literals;

namespace {

// Bounds the loop in _resumeRunEvents. Its first round does not wait, so the 29 waits add up to 2
// + 4 + 8 + 26 × 15 = 404 seconds when nothing is throttled, plus the time of the requests.
constexpr int replayAttempts = 30;
constexpr int resendTries = 3;
constexpr auto resendGap = 200ms;
// Used when a 429 answer names no waiting time.
constexpr auto defaultThrottleWait = 60s;

std::chrono::milliseconds replayWait(int attempt)
{
    switch (attempt) {
    case 1:
        return 2s;
    case 2:
        return 4s;
    case 3:
        return 8s;
    default:
        return 15s;
    }
}

// Where the agent's conversation is reached now; none without a workspace.
std::optional<ConversationAddress> conversationNow(const std::optional<Workspace> &workspace, const QString &agentId)
{
    return workspace ? conversationAddress(*workspace, agentId) : std::nullopt;
}

// The stored request of a turn read as the turn it finished, or none when it
// holds no answer. Reuses the reply stream's reading so both roads agree on
// ids, times, usage and reports; the stored text is kept as it is.
std::optional<AgentTurn> storedTurn(const QJsonObject &stored)
{
    const QJsonValue message = stored.value(u"message");
    const QJsonValue reply = stored.value(u"reply");
    const bool messageHasId = message.isObject() && message.toObject().value(u"id").isString();

    // A research request counts as answered before any reply exists: the message alone, marked as
    // queued, makes the turn. This must come before the checks below, which would turn it away for
    // its missing reply.
    if (stored.value(u"status") == QJsonValue(QStringLiteral("research")) && messageHasId) {
        QJsonObject queued;
        queued.insert(QStringLiteral("queued"), true);
        queued.insert(QStringLiteral("message"), message);
        return AgentRuntime::turnFromJson(queued);
    }

    // A value that is no object becomes an empty one here, so the lookups below find nothing
    // instead of failing.
    const QJsonObject replyObject = reply.toObject();
    if (!messageHasId || !reply.isObject() || !replyObject.value(u"id").isString()
        || !replyObject.value(u"text").isString())
        return std::nullopt;

    QJsonObject answer;
    // Absent fields stay absent rather than being passed on as null, and fields outside this list
    // are dropped.
    for (const auto key : {u"id", u"text", u"createdAt", u"usage", u"researchReport"}) {
        const QString name = QString::fromUtf16(key);
        if (replyObject.contains(name))
            answer.insert(name, replyObject.value(name));
    }
    QJsonObject turn;
    turn.insert(QStringLiteral("message"), message);
    turn.insert(QStringLiteral("reply"), answer);
    // Only a JSON true counts; the text "true" or the number 1 gives false.
    turn.insert(QStringLiteral("weekPlan"), stored.value(u"weekPlan") == QJsonValue(true));
    if (const QJsonValue marker = stored.value(u"contextMarker"); marker.isObject())
        turn.insert(QStringLiteral("contextMarker"), marker);
    // A dream memory of another type is left out rather than costing the reply.
    if (const QJsonValue dream = stored.value(u"dreamMemory"); dream.isString())
        turn.insert(QStringLiteral("dreamMemory"), dream);

    std::optional<AgentTurn> result;
    try {
        result = AgentRuntime::turnFromJson(turn);
    } catch (const std::exception &) {
        // A usage or report the reading refuses: treat it as no stored answer,
        // so the turn is rescued another way instead of failing outright.
        return std::nullopt;
    }
    if (result)
        result->text = replyObject.value(u"text").toString();
    return result;
}

} // namespace

// Sorts the failure first, then tries the roads one after another and stops at the first that
// settles the turn. After each wait the controller is checked before any member is used, since it
// may have been destroyed meanwhile.
QCoro::Task<void> TurnOperations::_recoverTurn(QString agentId, QString replyId, std::exception_ptr failure)
{
    QPointer<WorkspaceController> self(&controller());
    std::optional<AgentRuntimeException> serviceFailure;
    try {
        // An exception_ptr can be examined only by throwing it again. The service failure is
        // copied out because co_await is not allowed inside a catch block.
        std::rethrow_exception(failure);
    } catch (const AgentRuntimeException &e) {
        serviceFailure = e;
    } catch (...) {
    }

    if (!serviceFailure) {
        // A failure on this device (a save that failed) says nothing about
        // the service: the connection state stays, and no rescue is sent,
        // since its result could not be stored either. The reply is marked
        // failed when that can still be saved; the failure goes on as it is.
        if (_stopped(replyId))
            co_return;
        try {
            co_await _markTurnFailed(replyId);
        } catch (...) {
            // The first failure is the one to report.
        }
        std::rethrow_exception(failure);
    }
    // A failure without a status, or a 401, is reported to the connection state; a 500 or 409
    // leaves it alone.
    if (!serviceFailure->status() || serviceFailure->status() == 401)
        _connectionError(*serviceFailure);
    if (_stopped(replyId))
        co_return;
    // Tried before anything is sent again: the service may have finished the turn although the
    // stream broke.
    const bool found = co_await _recoverStoredReply(agentId, replyId);
    if (!self || found)
        co_return;
    // A message from the service is taken as its final word: replay and resend are skipped and the
    // message becomes the notice on the reply. Without one, the replay comes before the resend.
    if (!serviceFailure->message()) {
        // Named first: g++ 12 loses a copy of a ?: result built inside co_await.
        const std::optional<QString> runId = serviceFailure->runId();
        const std::optional<QString> lastEventId = serviceFailure->lastEventId();
        const bool replayed = co_await _resumeRunEvents(agentId, replyId, runId, lastEventId);
        if (!self || replayed)
            co_return;
        const bool resent = co_await _resumeDroppedTurn(agentId, replyId);
        if (!self || resent)
            co_return;
    }
    const std::optional<QString> notice = serviceFailure->message();
    co_await _markTurnFailed(replyId, notice);
}

// Leaves a reply alone that is missing, no longer pending or already cancelled, so a late failure
// cannot overwrite a committed or stopped one. The test sits inside the edit because the reply can
// change before the edit runs. Stopping uses the same road with the cancelled notice.
QCoro::Task<void> TurnOperations::_markTurnFailed(QString replyId, std::optional<QString> notice)
{
    std::function<Workspace(const Workspace &)> markFailed = [replyId, notice](const Workspace &workspace) {
        const Message *message = workspace.message(replyId);
        if (!message || !message->pending() || message->isCancelled())
            return workspace;
        return *workspace.withMessage(replyId, message->markFailed(notice));
    };
    co_await _change(std::move(markFailed));
}

bool TurnOperations::_stopped(const QString &replyId) const
{
    // A closed controller stops its turns where they stand: a reply left
    // pending is resumed at the next start instead of being sent again now.
    if (_disposed() || !_value())
        return true;
    // A reply that is no longer in the workspace counts as stopped too, so no rescue goes on for
    // it.
    const auto reply = findMessage(*_value(), replyId);
    return !reply || reply->isCancelled();
}

// Asks the service for the request kept under the reply's id and commits it when it holds an
// answer. True means committed; false lets the caller try another road. With propagateThrottle a
// 429 is thrown on, so that the caller can wait as long as the service asks.
QCoro::Task<bool> TurnOperations::_recoverStoredReply(QString agentId, QString replyId, bool propagateThrottle)
{
    QPointer<WorkspaceController> self(&controller());
    if (!_value())
        co_return false;
    // A copy, because the current workspace can be replaced while the request runs; the two are
    // compared below.
    const Workspace workspace = *_value();
    const auto chat = conversationAddress(workspace, agentId);
    if (!chat)
        co_return false;

    QJsonObject stored;
    try {
        const QUrl url = AgentRuntime::serviceUrl(chat->origin, u"/v1/conversations/{}/requests/{}",
                                                  {chat->conversationId, replyId});
        stored = co_await _runtime().getJson(url, chat->token);
    } catch (const AgentRuntimeException &e) {
        if (propagateThrottle && e.status() == 429)
            throw;
        co_return false;
    }
    if (!self)
        co_return false;
    // The answer speaks for the present connection only while the workspace still has the scope
    // that was asked.
    if (_sameScope(workspace, _value()))
        _connection(ServiceConnection::connected);

    auto turn = storedTurn(stored);
    if (!turn)
        co_return false;
    co_await _commitTurn(agentId, replyId, std::move(*turn));
    co_return true;
}

// Reads the same stored request as _recoverStoredReply, but only for its run id. A 429 is thrown
// on for the caller's waiting; other service errors and an empty id give none.
QCoro::Task<std::optional<QString>> TurnOperations::_runIdForTurn(QUrl origin, QString token,
                                                                      QString conversationId, QString clientKey)
{
    QPointer<WorkspaceController> self(&controller());
    QJsonObject stored;
    try {
        const QUrl url =
            AgentRuntime::serviceUrl(origin, u"/v1/conversations/{}/requests/{}", {conversationId, clientKey});
        stored = co_await _runtime().getJson(url, token);
    } catch (const AgentRuntimeException &e) {
        if (e.status() == 429)
            throw;
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    if (_value() && _value()->apiToken() == token && AgentRuntime::readableOrigin(_value()->agentServiceUrl()) == origin)
        _connection(ServiceConnection::connected);
    const QJsonValue runId = stored.value(u"runId");
    if (!runId.isString() || runId.toString().isEmpty())
        co_return std::nullopt;
    co_return runId.toString();
}

// Follows the run until its reply is stored. The events only let the shown text grow; true comes
// solely from _recoverStoredReply, which commits the turn, so every round asks for that first.
QCoro::Task<bool> TurnOperations::_resumeRunEvents(QString agentId, QString replyId,
                                                        std::optional<QString> runId,
                                                        std::optional<QString> lastEventId)
{
    QPointer<WorkspaceController> self(&controller());
    std::optional<QString> cursor = std::move(lastEventId);
    std::optional<QString> run = std::move(runId);
    std::optional<std::chrono::milliseconds> throttleWait;

    for (int attempt = 0; attempt < replayAttempts; ++attempt) {
        if (_stopped(replyId))
            co_return false;
        if (attempt > 0) {
            // A wait set by a 429 takes the place of the usual one: with 30 seconds asked for,
            // attempt 2 waits 30 instead of 4.
            co_await _clock().sleep(throttleWait.value_or(replayWait(attempt)), &controller());
            if (!self || _stopped(replyId))
                co_return false;
        }
        try {
            // Passing true lets a 429 reach the catch below instead of reading as "not found".
            const bool found = co_await _recoverStoredReply(agentId, replyId, true);
            if (!self)
                co_return false;
            if (found)
                co_return true;

            // Each attempt reads the address and token afresh.
            const auto chat = conversationNow(_value(), agentId);
            if (!chat)
                co_return false;

            // Looked up once and kept for later rounds.
            if (!run || run->isEmpty()) {
                run = co_await _runIdForTurn(chat->origin, chat->token, chat->conversationId, replyId);
                if (!self || !run)
                    co_return false;
            }
            const auto next = co_await _pullRunEvents(chat->origin, chat->token, replyId, *run, cursor);
            // None ends the replay, while an empty cursor means go on from the start of the run.
            if (!self || !next)
                co_return false;
            // Moved only after a successful pull. A 429 skips this line, so the next round asks
            // from the same place.
            cursor = next;
            throttleWait.reset();
        } catch (const AgentRuntimeException &e) {
            if (e.status() != 429)
                throw;
            throttleWait = e.retryAfterSeconds() ? std::chrono::seconds(*e.retryAfterSeconds()) : defaultThrottleWait;
        }
    }
    // One more look without waiting, since the reply may have been stored after the last round
    // asked. A throttle here simply gives false.
    co_return co_await _recoverStoredReply(agentId, replyId);
}

// Fetches the events after the cursor, shows their text and returns the cursor for the next round.
// A 401, 403 or 404 gives none, as this run cannot be read further; a 429 is thrown on; other
// service failures return the old cursor so that the next round repeats the request.
QCoro::Task<std::optional<QString>> TurnOperations::_pullRunEvents(QUrl origin, QString token, QString replyId,
                                                                       QString runId, std::optional<QString> cursor)
{
    QPointer<WorkspaceController> self(&controller());
    QList<RunStep> steps;
    try {
        steps = co_await _runtime().runEvents(cursor, origin, runId, token);
    } catch (const AgentRuntimeException &e) {
        const auto status = e.status();
        if (status == 401 || status == 403 || status == 404)
            co_return std::nullopt;
        if (status == 429)
            throw;
        co_return cursor.value_or(QString());
    }
    if (!self)
        co_return std::nullopt;
    if (_value() && _value()->apiToken() == token && AgentRuntime::readableOrigin(_value()->agentServiceUrl()) == origin)
        _connection(ServiceConnection::connected);

    std::optional<QString> next = cursor;
    QString text;
    for (const RunStep &step : steps) {
        // Events of every kind move the cursor, but only "token" events add text. With cursor "4",
        // the tokens "Hel" (id "5") and "lo" (id "6") append "Hello" and return "6".
        if (step.id && !step.id->isEmpty())
            next = step.id;
        if (step.event == u"token")
            text += step.data;
    }

    if (!text.isEmpty()) {
        // Without a cursor the replay starts at the run's first event, so it
        // holds the whole reply: it replaces what the reply shows instead of
        // repeating it.
        const bool wholeReply = !cursor || cursor->isEmpty();
        std::function<Workspace(const Workspace &)> showReplay = [replyId, text,
                                                                  wholeReply](const Workspace &workspace) {
            // Checked again when the edit runs, so text that arrives late does not revive a
            // finished, failed or stopped reply.
            const Message *message = workspace.message(replyId);
            if (!message || !message->pending() || message->failed() || message->isCancelled())
                return workspace;
            return *workspace.withMessage(replyId, message->stream(wholeReply ? text : message->text() + text));
        };
        // The text is shown before the new cursor is handed back; the other way round, a failed
        // change would skip that text for good.
        co_await _change(std::move(showReplay));
    }
    co_return next.value_or(QString());
}

// True means the turn is settled, which includes being marked failed or cancelled here, so
// _recoverTurn must not mark it again. False leaves the marking to the caller.
QCoro::Task<bool> TurnOperations::_resumeDroppedTurn(QString agentId, QString replyId)
{
    QPointer<WorkspaceController> self(&controller());
    for (int attempt = 0; attempt < resendTries; ++attempt) {
        if (_stopped(replyId))
            co_return false;
        co_await _clock().sleep(resendGap, &controller());
        if (!self)
            co_return false;
        // Asked before each sending, so a turn that has finished meanwhile is not sent again.
        const bool found = co_await _recoverStoredReply(agentId, replyId);
        if (!self)
            co_return false;
        if (found)
            co_return true;

        const auto chat = conversationNow(_value(), agentId);
        const QString text = chat ? _userTextFor(*_value(), agentId, replyId) : QString();
        if (!chat || text.isEmpty())
            co_return false;

        // Only the text goes again: the service may hold the first sending
        // already, and a resend shows no growing text.
        std::optional<AgentTurn> turn;
        std::optional<AgentRuntimeException> failure;
        try {
            // The reply's id goes along again, the same key under which the stored request is
            // looked up.
            turn = co_await _runtime().conversationTurn(chat->origin, replyId, chat->conversationId, text,
                                                        chat->token);
        } catch (const AgentRuntimeException &e) {
            failure = e;
        }
        if (!self)
            co_return false;
        if (turn) {
            if (turn->cancelled)
                co_await _markTurnFailed(replyId, Message::cancelledNotice());
            else
                co_await _commitTurn(agentId, replyId, std::move(*turn));
            co_return true;
        }

        // The sending can fail after the run has begun, so its events are followed with the ids
        // the failure carries.
        const bool replayed = co_await _resumeRunEvents(agentId, replyId, failure->runId(), failure->lastEventId());
        if (!self)
            co_return false;
        if (replayed)
            co_return true;
        if (failure->message()) {
            co_await _markTurnFailed(replyId, failure->message());
            co_return true;
        }
        // Only a 409 leads to another try; a 500, for instance, gives up at once.
        if (failure->status() != 409)
            co_return false;
    }
    co_return co_await _recoverStoredReply(agentId, replyId);
}

// Cancels on this device first and then tells the service. A reply that is finished or has already
// failed is left as it is.
QCoro::Task<void> TurnOperations::stopReply(QString replyId)
{
    QPointer<WorkspaceController> self(&controller());
    if (!_value())
        co_return;
    const Workspace workspace = *_value();
    const auto reply = findMessage(workspace, replyId);
    if (!reply || !reply->pending() || reply->failed())
        co_return;

    // Stored before the stream is stopped: if that sends the turn into _recoverTurn, _stopped is
    // already true and nothing is rescued or sent again.
    co_await _markTurnFailed(replyId, Message::cancelledNotice());
    if (!self)
        co_return;
    AgentRuntime::stop(replyId);

    // Uses the workspace from before the wait. Without an address the stop stays local.
    const auto chat = conversationAddress(workspace, reply->agentId());
    if (!chat)
        co_return;
    JsonWriter body;
    body.beginObject().field(u"clientKey", replyId).endObject();
    try {
        const QUrl url = AgentRuntime::serviceUrl(chat->origin, u"/v1/conversations/{}/cancel", {chat->conversationId});
        co_await _runtime().postJson(url, chat->token, body.take());
    } catch (const AgentRuntimeException &) {
        // The reply is cancelled here either way; the service ends the run on its own.
    }
}

// Runs one failed reply again under its old id. An id that matches no failed reply of this agent
// does nothing.
QCoro::Task<void> TurnOperations::retryReplies(QString agentId, QString replyId)
{
    QPointer<WorkspaceController> self(&controller());
    const Workspace workspace = _current();
    if (!hasAddress(workspace))
        throw signInFirst();

    // Ids are unique: at most the one reply runs again.
    bool found = false;
    for (const Message &message : workspace.messages()) {
        if (message.agentId() != agentId)
            continue;
        // A failed reply stays pending, so pending alone does not mean running. One reply still
        // running blocks the retry for this agent, whichever reply was asked for.
        if (_liveReplies().contains(message.id()) || (message.pending() && !message.failed()))
            throw StateError(
                tx("The last answer is still being prepared.", "Die letzte Antwort wird noch vorbereitet."));
        found = found || (message.pending() && message.id() == replyId);
    }
    if (!found)
        co_return;

    std::function<Workspace(const Workspace &)> reopen = [agentId, replyId](const Workspace &current) {
        const Message *message = current.message(replyId);
        if (!message || message->agentId() != agentId || !message->pending())
            return current;
        // What is not copied starts at its default, so the old failure does not carry over, while
        // id, agent and time keep the reply in its place.
        const Message::Data &old = message->data();
        Message::Data d;
        d.id = old.id;
        d.agentId = old.agentId;
        d.createdAt = old.createdAt;
        d.pending = true;
        d.source = old.source;
        d.sourceId = old.sourceId;
        d.usage = old.usage;
        d.contextEvent = old.contextEvent;
        d.researchReport = old.researchReport;
        return *current.withMessage(replyId, Message(std::move(d)));
    };
    co_await _change(std::move(reopen));
    // Runs only after the reopened reply is stored, so the turn starts from a pending reply that
    // has not failed.
    if (self)
        co_await _finishTurn(agentId, replyId);
}

} // namespace halvo
