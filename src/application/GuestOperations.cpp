// Guest mode: local chats answered by the hosted service's guest interface,
// and the parking of those chats when the guest signs in.
#include "application/GuestOperations.h"

#include "application/ConversationOperations.h"
#include "application/TurnOperations.h"
#include "application/WorkspaceController.h"
#include "application/WorkspaceQueries.h"

#include "data/store/WorkspaceRepository.h"
#include "data/guest/GuestApi.h"
#include "l10n/Language.h"

#include <QFileInfo>

namespace halvo {

namespace {

// Counts single messages, not question and answer pairs: of 23 usable messages the first 3 are
// dropped and the latest 20 are sent.
constexpr qsizetype maxGuestHistory = 20;

// A message worth handing on: final and not blank.
bool isUsable(const Message &message)
{
    // A reply still being written is pending and may hold no text yet, so it must not be handed on
    // as if it were an answer.
    return !message.pending() && !message.text().trimmed().isEmpty();
}

// What the guest interface is told of the conversation before the message
// being answered.
QList<GuestMessage> guestHistory(const Workspace &workspace, const QString &agentId, const QString &replyId)
{
    // Everything before the question being answered becomes history. The question itself is left
    // out because _guestTurn passes its text to the service separately; including it here would
    // send it twice.
    const QList<Message> conversation = workspace.conversation(agentId);
    qsizetype end = conversation.size();
    // Stays -1 when the reply is not in the conversation. The search below then does nothing and
    // end keeps covering the whole conversation.
    qsizetype placeholder = -1;
    for (qsizetype i = 0; i < conversation.size(); ++i) {
        if (conversation[i].id() == replyId) {
            placeholder = i;
            break;
        }
    }
    // Walks back from the reply to the nearest user message and cuts there. For question, answer,
    // question, reply at indexes 0 to 3, placeholder is 3, the walk stops at 2, and the history is
    // messages 0 and 1.
    for (qsizetype i = placeholder - 1; i >= 0 && placeholder > 0; --i) {
        if (conversation[i].fromUser()) {
            end = i;
            break;
        }
    }

    QList<GuestMessage> history;
    for (qsizetype i = 0; i < end; ++i) {
        const Message &message = conversation[i];
        // Failed messages are tested separately because isUsable lets them through as long as they
        // have text.
        if (message.failed() || !isUsable(message))
            continue;
        history.append(GuestMessage{message.fromUser(), message.text(), message.createdAt()});
    }
    // Cut after filtering, so skipped messages do not use up the limit. Dropping from the front
    // keeps the most recent context.
    if (history.size() > maxGuestHistory)
        history = history.mid(history.size() - maxGuestHistory);
    return history;
}

bool isExpiredToken(std::exception_ptr failure)
{
    // Rethrowing is the way to look at the type inside an exception_ptr. The pointer must not be
    // null, which the caller checks first. Any exception other than a GuestApiException counts as
    // not expired.
    try {
        std::rethrow_exception(failure);
    } catch (const GuestApiException &e) {
        return e.status() == 401;
    } catch (...) {
    }
    return false;
}

} // namespace

GuestOperations::GuestOperations(WorkspaceController &controller) : ControllerArea(controller) {}

GuestStore GuestOperations::_guestStore() const
{
    // Without a repository there is no folder to put the guest file in, which is reported as a
    // state error. A workspace file in /data/app gives /data/app/guest.json.
    const QString folder = _repository() ? QFileInfo(_repository()->filePath()).absolutePath() : QString();
    if (folder.isEmpty())
        throw StateError(tx("The workspace is still loading.", "Der Arbeitsbereich wird noch geladen."));
    return GuestStore(folder + QStringLiteral("/guest.json"));
}

Agent GuestOperations::_guestAgent()
{
    Agent::Data data;
    // The agent doubles as the chat: newGuestChat returns this id, and _parkGuestChats uses it as
    // the id of the parked chat.
    data.id = QStringLiteral("guest-") + _id();
    data.name = QStringLiteral("Halvo");
    data.avatar = AvatarKind::atlas;
    data.conversationId = QStringLiteral("local");
    // The same words in both languages, as the service names its default.
    data.modelName = QStringLiteral("Serverstandard");
    data.agentType = AgentType::chat;
    return Agent(std::move(data));
}

// --- Entering guest mode --------------------------------------------------

QCoro::Task<void> GuestOperations::startGuest()
{
    return _serial<void>([this] { return _startGuest(); });
}

QCoro::Task<void> GuestOperations::_startGuest()
{
    // The controller can be destroyed while a coroutine waits. The QPointer then turns null, so it
    // is tested after an await before the controller or this object is used again.
    QPointer<WorkspaceController> self(&controller());
    const Workspace previous = _current();
    // An account counts as signed in only with both a token and an email; a token alone does not
    // stop the switch to guest mode.
    if (previous.guest() || (hasToken(previous) && previous.accountEmail()))
        co_return;
    // Must come before the workspace is replaced, since the new one does not take over the
    // messages a running reply would be written to.
    _refuseWhileReplying();

    // Starts from empty data rather than a copy, so only the settings named here carry over. The
    // previous agents, messages, token and email are not taken along.
    Workspace::Data data;
    data.agents = {_guestAgent()};
    data.appearance = previous.appearance();
    data.language = previous.language();
    data.chatTextScale = previous.chatTextScale();
    data.avatarPresets = previous.avatarPresets();
    data.aiConsent = previous.aiConsent();
    // If the built-in address cannot be read as an origin it is stored as it stands; _guestTurn
    // checks it again and fails the turn then.
    const auto origin = AgentRuntime::readableOrigin(controller().builtInServiceAddress());
    data.agentServiceUrl = origin ? origin->toString() : controller().builtInServiceAddress();
    data.hasSeenWelcome = true;
    data.onboardingCompleted = true;
    data.guest = true;
    Workspace guest(std::move(data));
    co_await _store(std::move(guest));
    if (!self)
        co_return;
    // Done only after the store has succeeded: if _store throws, the old workspace's cursors and
    // the connection state stay untouched.
    ConversationOperations::of(controller())._forgetOlderCursors();
    _connection(ServiceConnection::connected);
}

QCoro::Task<QString> GuestOperations::newGuestChat()
{
    const Agent agent = _guestAgent();
    // The change takes the workspace as an argument and appends to that, so agents added while it
    // waited are not lost.
    std::function<Workspace(const Workspace &)> append = [agent](const Workspace &workspace) {
        return withAgents(workspace, workspace.agents() + QList<Agent> { agent });
    };
    co_await _change(std::move(append));
    co_return agent.id();
}

QCoro::Task<void> GuestOperations::refreshGuestUsage()
{
    QPointer<WorkspaceController> self(&controller());
    // A new guest workspace has no token until a turn has fetched one, so before that there is no
    // usage to ask for.
    if (!_value() || !_value()->guest() || !hasToken(*_value()))
        co_return;
    // Copied before the await, because the workspace it comes from may be replaced while the
    // request runs.
    const QString token = *_value()->apiToken();
    const auto origin = AgentRuntime::readableOrigin(controller().builtInServiceAddress());
    if (!origin)
        co_return;
    try {
        const auto usage = co_await guestApi().usage(*origin, token);
        if (!self || !usage)
            co_return;
        std::function<Workspace(const Workspace &)> keepUsage = [usage](const Workspace &workspace) {
            // Checked again at the moment of the change: the guest may have signed in during the
            // request, and guest usage must not land in an account's workspace.
            if (!workspace.guest())
                return workspace;
            Workspace::Changes changes;
            changes.guestUsage = usage->toJson();
            return workspace.copyWith(changes);
        };
        co_await _change(std::move(keepUsage));
    } catch (...) {
        // The profile keeps showing the last usage it had.
    }
}

// --- A guest turn ---------------------------------------------------------

QCoro::Task<void> GuestOperations::_guestTurn(QString agentId, QString replyId, QString text)
{
    QPointer<WorkspaceController> self(&controller());
    const auto origin = AgentRuntime::readableOrigin(controller().builtInServiceAddress());
    if (!origin || !_value()) {
        const std::optional<QString> notice = GuestApiException::unreachableText();
        co_await TurnOperations::of(controller())._markTurnFailed(replyId, notice);
        co_return;
    }
    // Taken before the first await, so the history matches the moment the turn began, whatever
    // happens to the workspace during the requests.
    const QList<GuestMessage> history = guestHistory(*_value(), agentId, replyId);
    std::optional<QString> token = hasToken(*_value()) ? _value()->apiToken() : std::nullopt;
    const GuestApi &api = guestApi();

    std::optional<GuestApiException> failure;
    std::optional<GuestAnswer> answer;
    try {
        // The token is fetched lazily: the first guest turn asks for one, and later turns reuse
        // the one stored in the workspace.
        if (!token)
            token = co_await api.start(*origin);
        if (!self)
            co_return;
        // C++ does not allow co_await inside a catch handler, so the exception is kept here and
        // the retry happens after the handler has ended.
        std::exception_ptr refused;
        try {
            answer = co_await api.send(*origin, *token, text, history);
        } catch (...) {
            refused = std::current_exception();
        }
        if (!self)
            co_return;
        if (refused) {
            // Only status 401 leads to a retry. Another GuestApiException goes on to the outer
            // catch and marks the turn failed; exceptions of other types leave the coroutine.
            if (!isExpiredToken(refused))
                std::rethrow_exception(refused);
            // The guest token ran out: one new token, one more try.
            token = co_await api.start(*origin);
            if (!self)
                co_return;
            // Not guarded by a second retry: another 401 here ends as an ordinary failure, so a
            // turn sends at most twice.
            answer = co_await api.send(*origin, *token, text, history);
        }
    } catch (const GuestApiException &e) {
        failure = e;
    }
    if (!self)
        co_return;

    // Whatever happened, a token the service handed out is kept, so the next
    // turn does not ask for yet another one.
    const auto storeToken = [token](const Workspace &workspace, std::optional<GuestUsage> usage) {
        // If the guest signed in meanwhile, the workspace holds an account's token, which the
        // guest token must not overwrite.
        if (!workspace.guest())
            return workspace;
        Workspace::Changes changes;
        changes.apiToken = token;
        if (usage)
            changes.guestUsage = usage->toJson();
        return workspace.copyWith(changes);
    };

    if (failure) {
        std::function<Workspace(const Workspace &)> keepToken =
            [storeToken, usage = failure->tokenUsage()](const Workspace &workspace) {
                return storeToken(workspace, usage);
            };
        // Token and usage are stored before the message is marked failed, as a refused turn can
        // still report usage.
        co_await _change(std::move(keepToken));
        if (!self)
            co_return;
        // The service's own message is preferred; the unreachable text stands in when the failure
        // carries none.
        const std::optional<QString> notice = failure->message().value_or(GuestApiException::unreachableText());
        co_await TurnOperations::of(controller())._markTurnFailed(replyId, notice);
        co_return;
    }

    if (TurnOperations::of(controller())._stopped(replyId))
        co_return;
    const Timestamp now = Timestamp::localFromMicros(_clock().nowMicros());
    // The answer holds a value here, because without a failure one of the two sends has returned.
    std::function<Workspace(const Workspace &)> storeAnswer = [storeToken, agentId, replyId, now,
                                                               reply = *answer](const Workspace &workspace) {
        Workspace next = storeToken(workspace, reply.usage);
        const Message *message = next.message(replyId);
        // The reply may have been deleted or finished by other means during the request. The token
        // and usage are kept then, but the text is dropped.
        if (!message || !message->pending())
            return next;
        // Builds a fresh message under the same id and agent, which takes the placeholder's
        // position and is dated by the local clock.
        Message::Data answered;
        answered.id = replyId;
        answered.agentId = agentId;
        answered.text = reply.text;
        answered.createdAt = now;
        return *next.withMessage(replyId, Message(std::move(answered)));
    };
    co_await _change(std::move(storeAnswer));
}

// --- Parking guest chats before a sign-in ---------------------------------

void GuestOperations::_parkGuestChats(const Workspace &workspace)
{
    if (!workspace.guest())
        return;
    const Timestamp now = Timestamp::localFromMicros(_clock().nowMicros());
    QList<GuestChat> chats;
    for (const Agent &agent : workspace.agents()) {
        const QList<Message> conversation = workspace.conversation(agent.id());
        GuestChat chat;
        chat.id = agent.id();
        chat.updatedAt = now;
        bool titled = false;
        for (const Message &message : conversation) {
            // The title is the first line of the first user message: "Plan a trip\nThree days"
            // gives "Plan a trip". Later user messages do not change it.
            if (!titled && message.fromUser()) {
                chat.title = message.text().section(QLatin1Char('\n'), 0, 0);
                titled = true;
            }
            // Unlike guestHistory, this keeps failed messages that have text and sets no limit on
            // their number.
            if (isUsable(message))
                chat.messages.append(GuestMessage{message.fromUser(), message.text(), message.createdAt()});
        }
        // A chat opened but never used would be parked empty, so it is left out.
        if (!chat.messages.isEmpty())
            chats.append(std::move(chat));
    }
    if (chats.isEmpty())
        return;

    try {
        const GuestStore store = _guestStore();
        GuestData parked = store.load();
        // A sign-in that failed leaves the guest workspace as it was, so the
        // next attempt parks the same chats again: each agent's chat is parked
        // once, in its latest state.
        for (GuestChat &chat : chats) {
            bool replaced = false;
            // Replaces the first entry with this id and removes further ones: parked ids A, B, A
            // with a new A end as A, B.
            for (qsizetype i = 0; i < parked.chats.size();) {
                if (parked.chats[i].id != chat.id) {
                    ++i;
                } else if (!replaced) {
                    parked.chats[i] = chat;
                    replaced = true;
                    ++i;
                } else {
                    // The index stays put, since the next entry has just moved into this place.
                    parked.chats.removeAt(i);
                }
            }
            if (!replaced)
                parked.chats.append(std::move(chat));
        }
        // Written once after all chats are merged, so an exception during loading or merging
        // leaves the stored file as it was.
        store.save(parked);
    } catch (...) {
        // Parking must never cost the sign-in.
    }
}

} // namespace halvo
