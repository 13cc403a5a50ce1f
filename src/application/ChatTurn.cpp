// The road of one chat message: the user's message and its reply placeholder,
// the streamed reply, and the commit of the finished turn.
#include "application/TurnOperations.h"

#include "application/GuestOperations.h"
#include "application/WorkspaceController.h"
#include "application/Detached.h"
#include "application/WorkspaceQueries.h"
#include "data/runtime/AgentTurn.h"
#include "l10n/Language.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace halvo {

namespace {

// Counted in UTF-16 units after trimming: 1500 pass, 1501 are refused, and an emoji outside the
// basic plane takes two.
constexpr qsizetype maxMessageLength = 1500;
// Applies to tools and attachments separately; entries beyond the limit are dropped without an
// error, as they are for files.
constexpr qsizetype maxPicks = 3;
constexpr qsizetype maxStoredFiles = 13;

QString researchNotice()
{
    return tx("Research is running in the background …", "Recherche läuft im Hintergrund …");
}

} // namespace

TurnOperations::TurnOperations(WorkspaceController &controller) : ControllerArea(controller) {}

// Saves the question and an empty pending reply in one edit, then runs the turn, so the task ends
// only when the turn has ended. If a check throws, neither message is saved.
QCoro::Task<void> TurnOperations::sendMessage(QString agentId, QString text, QStringList tools,
                                                   QStringList attachments, QStringList files)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxMessageLength)
        throw ArgumentError(tx("Check the message.", "Nachricht prüfen."));

    QPointer<WorkspaceController> self(&controller());
    // The reply's id is taken first: it is also the turn's client key.
    const QString replyId = _id();
    const QString userId = _id();
    // Both messages carry this same time, so it cannot tell them apart; their order in the list
    // does.
    const Timestamp now = Timestamp::localFromMicros(_clock().nowMicros());

    // The checks sit inside the edit because they must hold for the workspace current when it
    // runs. Of two quick sends, the second finds the first one's pending reply and throws.
    std::function<Workspace(const Workspace &)> ask = [agentId, trimmed, replyId, userId, now,
                                                       tools = tools.mid(0, maxPicks),
                                                       attachments = attachments.mid(0, maxPicks),
                                                       files = files.mid(0, maxStoredFiles)](const Workspace &workspace) {
        // A guest may write without an account or address; everyone else needs both an email and a
        // service address.
        if (!workspace.guest() && !(workspace.accountEmail() && hasAddress(workspace)))
            throw signInFirst();
        if (!workspace.guest())
            _token(workspace);
        const auto agent = workspace.agent(agentId);
        if (!agent || !conversationOf(workspace, agentId) || agent->status() == AgentStatus::paused)
            throw StateError(tx("The agent is not available or paused.", "Der Agent ist nicht verfügbar oder pausiert."));
        for (const Message &message : workspace.messages().ofAgent(agentId)) {
            // A cancelled reply may still be marked pending, but it does not block the next
            // question.
            if (message.pending() && !message.isCancelled())
                throw StateError(tx("The last answer is still being prepared.",
                                    "Die letzte Antwort wird noch vorbereitet."));
        }

        Message::Data user;
        user.id = userId;
        user.agentId = agentId;
        user.text = trimmed;
        user.createdAt = now;
        user.fromUser = true;
        user.tools = tools;
        user.attachments = attachments;
        user.files = files;

        Message::Data reply;
        reply.id = replyId;
        reply.agentId = agentId;
        reply.createdAt = now;
        // The mark that _finishTurn, the streaming edit and _commitTurn test before they touch the
        // reply.
        reply.pending = true;

        MessageList messages = workspace.messages();
        // The question has to come before its reply, since _userMessageFor finds it by walking the
        // list up to the reply.
        messages.append(Message(std::move(user)));
        messages.append(Message(std::move(reply)));
        return withMessages(workspace, std::move(messages));
    };
    co_await _change(std::move(ask));
    if (!self)
        co_return;
    co_await _finishTurn(agentId, replyId, trimmed);
}

// Runs the turn for a reply already stored as pending. With input that text is sent; without it
// the text comes from the stored question. Failures are held back until the reply is released and
// a refresh has been started.
QCoro::Task<void> TurnOperations::_finishTurn(QString agentId, QString replyId, std::optional<QString> input)
{
    // One run per reply: a second call for an id whose stream is open returns at once.
    if (_disposed() || _liveReplies().contains(replyId))
        co_return;
    _liveReplies().insert(replyId);
    QPointer<WorkspaceController> self(&controller());

    std::exception_ptr recoveryFailure;
    try {
        std::optional<AgentTurn> turn;
        std::exception_ptr turnFailure;
        QString text;

        // A copy, so that the reply pointer below and the data read later stay valid while edits
        // publish newer workspaces.
        const std::optional<Workspace> workspace = _value();
        const Message *reply = workspace ? workspace->message(replyId) : nullptr;
        // If the reply was answered, cancelled or removed meanwhile, nothing is sent, but the
        // release and refresh at the end still happen.
        if (workspace && workspace->agent(agentId) && hasAddress(*workspace) && reply && reply->pending()
            && !reply->isCancelled()) {
            const auto user = _userMessageFor(*workspace, agentId, replyId);
            if (input)
                text = *input;
            else if (user)
                text = user->text();
            // With nothing to send the reply is marked failed; otherwise it would stay pending and
            // block further messages to this agent.
            if (text.isEmpty()) {
                co_await _markTurnFailed(replyId);
            } else if (workspace->guest()) {
                co_await GuestOperations::of(controller())._guestTurn(agentId, replyId, text);
            } else {
                try {
                    const auto conversation = conversationOf(*workspace, agentId);
                    if (!conversation)
                        throw AgentRuntimeException(tx("Please create the agent in the connected account.",
                                                       "Bitte den Agenten im verbundenen Konto erstellen."));
                    const auto serviceOrigin = AgentRuntime::readableOrigin(workspace->agentServiceUrl());
                    if (!serviceOrigin)
                        throw std::invalid_argument("the service address cannot be read");
                    TurnOptions options;
                    options.voice = controller().inVoiceCall(agentId);
                    // The picks come from the stored question and not from the caller, so a run
                    // without input sends the same ones.
                    if (user) {
                        options.tools = user->tools();
                        options.attachments = user->attachments();
                        options.files = user->files();
                    }
                    // Each piece is saved before the stream is read on, so the
                    // file never lags behind what the service has sent.
                    options.onDelta = [this, self, replyId](const QString &textSoFar) -> QCoro::Task<void> {
                        throwIfGone(self);
                        std::function<Workspace(const Workspace &)> show = [replyId,
                                                                            textSoFar](const Workspace &current) {
                            // The reply can have ended, failed or been removed while this edit
                            // waited in the queue. Then the late piece is dropped and the
                            // workspace stays as it is.
                            const Message *message = current.message(replyId);
                            if (!message || !message->pending() || message->failed())
                                return current;
                            return *current.withMessage(replyId, message->stream(textSoFar));
                        };
                        co_await _change(std::move(show));
                    };
                    const QString token = _token(*workspace);
                    turn = co_await _runtime().conversationTurn(*serviceOrigin, replyId, *conversation, text, token,
                                                                std::move(options));
                } catch (...) {
                    // Only kept here, because C++ allows no co_await inside a catch handler; the
                    // recovery that awaits follows after the block.
                    turnFailure = std::current_exception();
                }
                if (self) {
                    if (turn) {
                        // A completed turn proves the connection even when the user has stopped
                        // the reply, so this comes before the test that may skip the commit.
                        _connection(ServiceConnection::connected);
                        if (!_stopped(replyId))
                            co_await _commitTurn(agentId, replyId, std::move(*turn));
                    } else {
                        co_await _recoverTurn(agentId, replyId, turnFailure);
                    }
                }
            }
        }
    } catch (...) {
        // Also catches what the guest turn, the commit or the recovery throws, so that the release
        // below is not skipped.
        recoveryFailure = std::current_exception();
    }

    if (self) {
        // Without this the id would count as streaming for good and later runs for the same reply
        // would return at once.
        _liveReplies().remove(replyId);
        if (!_disposed())
            startDetached(controller().refreshWorkspace(), "the refresh after a turn");
    }
    if (recoveryFailure)
        std::rethrow_exception(recoveryFailure);
}

// Merges the finished turn into the workspace in one edit: reply, question, context marker, task,
// approval and the agent's counters are published together or not at all.
QCoro::Task<void> TurnOperations::_commitTurn(QString agentId, QString replyId, AgentTurn turn)
{
    if (turn.cancelled) {
        co_await _markTurnFailed(replyId, Message::cancelledNotice());
        co_return;
    }
    QPointer<WorkspaceController> self(&controller());
    std::function<Workspace(const Workspace &)> commit = [this, self, agentId, replyId,
                                                          turn = std::move(turn)](const Workspace &workspace) {
        // Nothing is merged if the reply was removed, already answered or cancelled before this
        // edit got its turn in the queue.
        const Message *stored = workspace.message(replyId);
        if (!self || !stored)
            return workspace;
        const Message placeholder = *stored;
        if (!placeholder.pending() || placeholder.isCancelled())
            return workspace;
        const auto user = _userMessageFor(workspace, agentId, replyId);

        MessageList messages = workspace.messages();
        // Copies of the same messages that a refresh brought in meanwhile go.
        QSet<QString> copies;
        // Say the placeholder is r1, the question u1, and the service calls them s9 and s8. If a
        // refresh already added s8 and s9, both are removed here, because r1 and u1 take over
        // those ids below and would otherwise be doubles. The placeholder and the question
        // themselves are spared, as they are to be replaced.
        for (const auto &id : {turn.replyId, turn.userMessageId})
            if (id && *id != replyId && !(user && turn.userMessageId && *id == user->id()) && messages.contains(*id))
                copies.insert(*id);
        if (!copies.isEmpty())
            messages.removeIf([&copies](const Message &message) { return copies.contains(message.id()); });

        Message::Data reply;
        reply.agentId = agentId;
        // A queued turn keeps the local id and stays pending, so a later result can still find the
        // reply by that id. Text streamed so far is not carried over; the notice stands in its
        // place.
        if (turn.queued) {
            reply.id = replyId;
            reply.createdAt = placeholder.createdAt();
            reply.pending = true;
            reply.source = QStringLiteral("research");
            reply.notice = researchNotice();
        } else {
            // Where the service gave no id or time, those of the placeholder stay.
            reply.id = turn.replyId.value_or(replyId);
            reply.text = turn.text;
            reply.createdAt = turn.replyCreatedAt.value_or(placeholder.createdAt());
            reply.weekPlan = turn.weekPlan;
            reply.usage = turn.usage;
            reply.researchReport = turn.researchReport;
            reply.files = turn.files;
        }
        messages.replace(replyId, Message(std::move(reply)));
        // The copy keeps the question's text, picks and files and takes the service's id and time.
        // The replacement has to be looked up by the old id, since the new one is not in the list
        // yet.
        if (user && turn.userMessageId) {
            Message::Data d = user->data();
            d.id = *turn.userMessageId;
            d.createdAt = turn.userCreatedAt.value_or(user->createdAt());
            d.fromUser = true;
            d.pending = false;
            d.weekPlan = false;
            d.failed = false;
            d.streaming = false;
            messages.replace(user->id(), Message(std::move(d)));
        }
        if (turn.contextMarker) {
            const QJsonValue markerId = turn.contextMarker->value(u"id");
            // A marker without a string id, or one already stored, is skipped, so the same marker
            // is not added twice.
            if (markerId.isString() && !workspace.message(markerId.toString())) {
                try {
                    messages.prepend(_message(*turn.contextMarker, agentId));
                } catch (const std::exception &) {
                    // A marker that cannot be read must not cost the reply.
                }
            }
        }

        Workspace::Changes changes;
        // The title decides whether there is a task. With an id from the service an existing task
        // of that id is replaced; without one the task gets a fresh local id.
        if (turn.taskTitle) {
            QList<AgentTask> tasks = workspace.tasks();
            if (turn.taskId)
                tasks.removeIf([&](const AgentTask &task) { return task.id == *turn.taskId; });
            AgentTask task;
            task.id = turn.taskId ? *turn.taskId : _id();
            task.agentId = agentId;
            task.title = *turn.taskTitle;
            task.due = turn.taskDue.value_or(tx("Today", "Heute"));
            task.status = TaskStatus::planned;
            tasks.append(task);
            changes.tasks = std::move(tasks);
        }

        // The body decides: a turn that brings only a subject or recipient adds no approval. One
        // with a known id replaces the stored entry instead of standing beside it.
        if (turn.approvalBody) {
            QList<Approval> approvals = workspace.approvals();
            if (turn.approvalId)
                approvals.removeIf([&](const Approval &approval) { return approval.id == *turn.approvalId; });
            Approval approval;
            approval.id = turn.approvalId ? *turn.approvalId : _id();
            approval.agentId = agentId;
            approval.recipient = turn.approvalRecipient.value_or(QString());
            approval.subject = turn.approvalSubject.value_or(tx("Draft", "Entwurf"));
            approval.body = *turn.approvalBody;
            approval.tool = turn.approvalTool.value_or(QString());
            approval.payload = turn.approvalPayload;
            approval.executionStatus = QStringLiteral("not_started");
            approval.status = ApprovalStatus::pending;
            approvals.append(approval);
            changes.approvals = std::move(approvals);
        }

        QList<Agent> agents = workspace.agents();
        // Only a finished reply in a chat that is not on screen counts as unread, so 2 becomes 3.
        // A queued turn does not count, as its answer is still to come.
        const bool counts = !turn.queued && self->openChatAgentId() != agentId;
        for (Agent &agent : agents) {
            if (agent.id() != agentId)
                continue;
            // Hides the workspace's changes of the same name within this loop; only the agent's
            // fields are set here.
            Agent::Changes changes;
            changes.dreamMemory = turn.dreamMemory;
            if (counts)
                changes.unread = agent.unread() + 1;
            agent = agent.copyWith(changes);
        }

        // Agents and messages are always written, tasks and approvals only if the turn brought
        // one.
        changes.agents = std::move(agents);
        changes.messages = std::move(messages);
        return workspace.copyWith(changes);
    };
    co_await _change(std::move(commit));
}

// In the order u1, r1, u2, r2 the question for r2 is u2 and for r1 it is u1. A reply with no
// question before it gives nothing.
std::optional<Message> TurnOperations::_userMessageFor(const Workspace &workspace, const QString &agentId,
                                                            const QString &replyId)
{
    // The agent's last message from the user before the reply, in stored order.
    std::optional<Message> user;
    for (const Message &message : workspace.messages().ofAgent(agentId)) {
        if (message.id() == replyId)
            return user;
        if (message.fromUser())
            user = message;
    }
    // The reply is not among this agent's messages, so even a question found on the way is not
    // returned.
    return std::nullopt;
}

// An empty result can mean that there is no question or that its text is empty; callers cannot
// tell the two apart.
QString TurnOperations::_userTextFor(const Workspace &workspace, const QString &agentId, const QString &replyId)
{
    const auto user = _userMessageFor(workspace, agentId, replyId);
    return user ? user->text() : QString();
}

} // namespace halvo
