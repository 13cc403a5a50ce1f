/*
 * Brings the service's side into the workspace. A refresh goes through the queue to
 * _refreshAction, which fetches, stores the result and reports the connection; the load after a
 * start uses the same fetch through _withRemote. The fetch reads agents, tasks, approvals and the
 * account together, then one page of messages per agent, and merges these over the local messages.
 * It returns a new workspace and publishes nothing itself, so a failure half way leaves the
 * current one in place. What only the client knows, such as unread counts and the user's picks, is
 * carried over from the local copy.
 */
#include "application/ControllerFrame.h"
#include "application/Detached.h"
#include "application/TaskOperations.h"
#include "application/WorkspaceQueries.h"

#include "domain/JsonWriter.h"
#include "data/store/WorkspaceRepository.h"
#include "domain/AgentFromApi.h"
#include "domain/EnumNames.h"
#include "l10n/Language.h"

#include <QJsonArray>
#include <vector>

namespace halvo {

namespace {

// The failure that the callers take as "offline": the answer was not what the
// client accepts.
[[noreturn]] void malformed()
{
    throw AgentRuntimeException();
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    // Without this check toString() would turn a missing or wrongly typed member into an empty
    // string, and a record without an id would be merged.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        malformed();
    return value.toString();
}

// A member that may be missing or null; any other type than a string breaks the answer.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        malformed();
    return value.toString();
}

ApprovalStatus serviceApprovalStatus(const QJsonValue &value)
{
    // A missing status or a name this client does not know becomes pending, so one unfamiliar
    // value does not end the whole fetch.
    return enumFromName<ApprovalStatus>(value.toString()).value_or(ApprovalStatus::pending);
}

QJsonArray requiredList(const QJsonValue &value)
{
    // An empty array is a valid answer and clears the list; a missing one is not, or a broken
    // answer would look like an account with nothing in it.
    if (!value.isArray())
        malformed();
    return value.toArray();
}

QJsonObject requiredObject(const QJsonValue &value)
{
    if (!value.isObject())
        malformed();
    return value.toObject();
}

// Messages by id in the order they were first put in; putting an id again
// keeps its place.
class OrderedMessages {
public:
    bool contains(const QString &id) const { return _index.contains(id); }
    std::optional<Message> value(const QString &id) const
    {
        const auto found = _index.constFind(id);
        if (found == _index.cend())
            return std::nullopt;
        return _slots[*found];
    }
    void put(const Message &message)
    {
        const auto found = _index.constFind(message.id());
        if (found != _index.cend()) {
            // Replaced in its slot, so an updated message does not jump to the end of the chat.
            _slots[*found] = message;
            return;
        }
        _index.insert(message.id(), _slots.size());
        _slots.push_back(message);
    }
    void remove(const QString &id)
    {
        const auto found = _index.constFind(id);
        if (found == _index.cend())
            return;
        // The slot is emptied, not erased: erasing would shift the later slots and make their
        // stored positions wrong. After putting a and b, removing a and putting it again, the
        // slots are none, b, a, and values() gives b, a.
        _slots[*found].reset();
        _index.erase(found);
    }
    template <typename Predicate> void removeIf(Predicate predicate)
    {
        for (auto &slot : _slots) {
            if (slot && predicate(*slot)) {
                // The id is read for the index before the slot is reset, as it lives in the
                // message that the reset destroys.
                _index.remove(slot->id());
                slot.reset();
            }
        }
    }
    QList<Message> values() const
    {
        QList<Message> list;
        // The index counts only filled slots, so it gives the size of the result even after
        // removals.
        list.reserve(_index.size());
        for (const auto &slot : _slots) {
            if (slot)
                list.append(*slot);
        }
        return list;
    }

private:
    // Slots are only ever appended or emptied. The index holds exactly the ids of the filled
    // slots, each with its position.
    std::vector<std::optional<Message>> _slots;
    QHash<QString, std::size_t> _index;
};

bool isResearchPlaceholder(const Message &message)
{
    return message.source() == QLatin1String("research");
}

Message researchPlaceholder(const QString &key, const QString &agentId, const QJsonObject &research, const Clock &clock)
{
    Message::Data data;
    // The run's key serves as the message id, so the next refresh finds the same placeholder and
    // replaces it in place.
    data.id = key;
    data.agentId = agentId;
    const auto createdAt = Timestamp::parse(research.value(QStringLiteral("createdAt")).toString());
    // A missing or unreadable time falls back to the present.
    data.createdAt = createdAt ? *createdAt : Timestamp::localFromMicros(clock.nowMicros());
    data.pending = true;
    data.source = QStringLiteral("research");
    // Only a JSON true counts as waiting; a missing member or another type shows the run as
    // active.
    data.notice = research.value(QStringLiteral("waiting")) == QJsonValue(true)
        ? tx("Research is waiting for the next attempt …", "Recherche wartet auf den nächsten Versuch …")
        : tx("Research is running in the background …", "Recherche läuft im Hintergrund …");
    return Message(std::move(data));
}

// Runs detached and may outlast its caller and the controller, so it takes its arguments by value
// and uses nothing of the frame.
QCoro::Task<void> patchLanguage(
    std::shared_ptr<const AgentRuntime> runtime, QUrl address, QString token, QByteArray body)
{
    try {
        co_await runtime->postJson(address, token, body, JsonRequestOptions { .method = QStringLiteral("PATCH") });
    } catch (...) {
        // The account keeps its language until the next refresh tries again.
    }
}

} // namespace

QString WorkspaceController::effectiveLanguage(const Workspace &workspace)
{
    const QLocale locale = resolveAppLocale(workspace.language(), systemLocales());
    // The service is told one of two languages: an English locale of any region gives "en", and
    // every other one, French for example, gives "de".
    return locale.language() == QLocale::English ? QStringLiteral("en") : QStringLiteral("de");
}

// --- Refresh --------------------------------------------------------------

QCoro::Task<void> ControllerFrame::_refreshWorkspace()
{
    QPointer<WorkspaceController> self(&_owner);
    if (_disposed || _refreshing)
        co_return;
    // Set before the first wait, so a second call made while this one is queued is already
    // dropped.
    _refreshing = true;
    bool failed = false;
    try {
        std::function<QCoro::Task<void>()> action = [this] { return _refreshAction(); };
        co_await _serial<void>(std::move(action));
    } catch (...) {
        // _refreshAction settles failed requests itself. What arrives here was thrown before its
        // try block, for example by _current() while nothing is loaded, or by the queue.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        _connection(ServiceConnection::offline);
    // Reached after success and failure alike; if it stayed set, every later refresh would be
    // dropped.
    _refreshing = false;
}

QCoro::Task<void> ControllerFrame::_refreshAction()
{
    QPointer<WorkspaceController> self(&_owner);
    // A copy, because the function waits below and a reference into the published value could go
    // stale. The queue holds back other edits meanwhile, so storing a result built on this copy
    // does not undo one of them.
    const Workspace workspace = _current();
    if (workspace.guest())
        co_return;
    if (!workspace.agentServiceUrl() || !workspace.accountEmail() || !hasToken(workspace)) {
        _connection(ServiceConnection::signedOut);
        co_return;
    }
    try {
        if (!_liveReplies.isEmpty()) {
            // A full fetch would rewrite the chats under a streaming reply; only
            // check that the session still holds.
            const auto runtime = _deps.runtime;
            const QUrl accountUrl = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(workspace.agentServiceUrl()), u"/v1/auth/me");
            // The answer itself is not used. A rejected token throws, and the handler below turns
            // the 401 into an expired session.
            co_await runtime->getJson(accountUrl, _token(workspace));
            if (self)
                _connection(ServiceConnection::connected);
            co_return;
        }
        Workspace fetched = co_await _withRemote(workspace);
        if (!self)
            co_return;
        // The result is stored before the connection is reported, so a failed save ends in the
        // handlers below rather than as connected.
        co_await _store(fetched);
        if (!self)
            co_return;
        _connection(ServiceConnection::connected);
        // Detached, so that the queue is free for the next edit without waiting for the
        // registration.
        startDetached(_registerPush(fetched), "registering for push messages");
    } catch (const AgentRuntimeException &e) {
        if (self)
            _connectionError(e);
    } catch (...) {
        if (self)
            _connection(ServiceConnection::offline);
    }
}

QCoro::Task<Workspace> ControllerFrame::_withRemote(Workspace workspace)
{
    try {
        co_return co_await _fetchRemote(std::move(workspace));
    } catch (const AgentRuntimeException &) {
        // Passed on unchanged to keep its status, which decides between an expired session and
        // offline. Other exceptions are replaced below, so callers have one type to catch.
        throw;
    } catch (...) {
        throw AgentRuntimeException();
    }
}

// --- Full fetch -----------------------------------------------------------

QCoro::Task<Workspace> ControllerFrame::_fetchRemote(Workspace workspace)
{
    QPointer<WorkspaceController> self(&_owner);
    if (!workspace.agentServiceUrl())
        co_return workspace;
    const QString token = _token(workspace);
    const auto readable = AgentRuntime::readableOrigin(workspace.agentServiceUrl());
    if (!readable)
        throw AgentRuntimeException();
    const QUrl origin = *readable;
    // A handle of its own keeps the runtime usable across the waits even if the frame goes.
    const auto runtime = _deps.runtime;

    // All four are on their way before the first answer is awaited.
    const QList<std::pair<QString, QString>> allTasks { { QStringLiteral("all"), QStringLiteral("1") } };
    auto agentsRead = runtime->getJson(AgentRuntime::serviceUrl(origin, QStringLiteral("/v1/agents")), token);
    auto tasksRead
        = runtime->getJson(AgentRuntime::serviceUrl(origin, QStringLiteral("/v1/tasks"), {}, allTasks), token);
    auto approvalsRead = runtime->getJson(AgentRuntime::serviceUrl(origin, QStringLiteral("/v1/approvals")), token);
    auto accountRead = runtime->getJson(AgentRuntime::serviceUrl(origin, QStringLiteral("/v1/auth/me")), token);
    // Awaited one after the other, but the requests run side by side: answers taking 100, 200, 150
    // and 50 ms are complete after about 200 ms, not 500.
    const QJsonObject agentsAnswer = co_await agentsRead;
    const QJsonObject tasksAnswer = co_await tasksRead;
    const QJsonObject approvalsAnswer = co_await approvalsRead;
    const QJsonObject account = co_await accountRead;
    // The lines below use members of the frame, which may have gone during the waits.
    throwIfGone(self);

    _syncAccountLanguage(workspace, account.value(QStringLiteral("language")));
    const QJsonArray agentsJson = requiredList(agentsAnswer.value(QStringLiteral("agents")));
    const QJsonArray tasksJson = requiredList(tasksAnswer.value(QStringLiteral("tasks")));
    const QJsonArray approvalsJson = requiredList(approvalsAnswer.value(QStringLiteral("approvals")));

    QList<Agent> agents;
    // The agents that were here before this fetch. One that is new on this device brings its whole
    // history, which must not count as unread.
    QSet<QString> knownBefore;
    for (const Agent &agent : workspace.agents())
        knownBefore.insert(agent.id());
    for (const QJsonValue &value : agentsJson) {
        const QJsonObject object = requiredObject(value);
        const auto local = workspace.agent(object.value(QStringLiteral("id")).toString());
        // The unread count is taken from the local agent; a new one starts at 0.
        agents.append(agentFromApiJson(object, local ? local->unread() : 0));
    }
    QSet<QString> fetchedIds;
    for (const Agent &agent : agents)
        fetchedIds.insert(agent.id());

    // Starts with the local messages of the agents the service still lists, so the messages of a
    // deleted agent drop out here.
    OrderedMessages merged;
    for (const Message &message : workspace.messages()) {
        if (fetchedIds.contains(message.agentId()))
            merged.put(message);
    }

    for (Agent &agent : agents) {
        // Without a conversation there is no page to read, so one such agent ends the whole fetch.
        if (!agent.conversationId())
            malformed();
        const QUrl pageAddress = AgentRuntime::serviceUrl(
            origin, QStringLiteral("/v1/conversations/{}/messages"), QStringList { *agent.conversationId() });
        const QJsonObject page = co_await runtime->getJson(pageAddress, token);
        throwIfGone(self);
        const QJsonArray messagesJson = requiredList(page.value(QStringLiteral("messages")));
        const QJsonValue researchValue = page.value(QStringLiteral("activeResearch"));
        const QJsonObject research = researchValue.toObject();
        std::optional<QString> researchKey;
        // A run without a readable key is treated as no run, since its placeholder could not be
        // found again.
        if (researchValue.isObject() && research.value(QStringLiteral("clientKey")).isString())
            researchKey = research.value(QStringLiteral("clientKey")).toString();

        const QString agentId = agent.id();
        // A research run that ended or was dropped takes its placeholder with it.
        merged.removeIf([&](const Message &message) {
            // With no active run researchKey is empty and differs from every id, so all pending
            // placeholders of this agent go. With one, only the placeholder under its key stays.
            return message.agentId() == agentId && isResearchPlaceholder(message) && message.pending()
                && message.id() != researchKey;
        });

        // The picks of user messages that the service returns under another id.
        QHash<QString, Message> picksById;
        if (researchKey) {
            const auto reply = merged.value(*researchKey);
            if (reply && !isResearchPlaceholder(*reply)) {
                // The reply was pending when the turn turned into a research run;
                // the service keeps its own copy of the user's message.
                std::optional<Message> asked;
                // Finds the last user message of this agent ahead of the reply. In the order u1,
                // a1, u2, reply the loop ends with u2. It walks the old workspace, where the local
                // message still has its place.
                for (const Message &message : workspace.messages()) {
                    if (message.id() == *researchKey)
                        break;
                    if (message.agentId() == agentId && message.fromUser())
                        asked = message;
                }
                const QJsonValue userMessageId = research.value(QStringLiteral("userMessageId"));
                if (asked && userMessageId.isString() && asked->id() != userMessageId.toString()) {
                    for (const QJsonValue &value : messagesJson) {
                        const QJsonObject object = value.toObject();
                        // Id and text must both match before the local message is removed, so it
                        // goes only when the page really holds its replacement. If local x1 comes
                        // back as m7 with the same text, x1 is dropped and its picks wait under
                        // m7.
                        if (object.value(QStringLiteral("id")) == userMessageId
                            && object.value(QStringLiteral("text")) == QJsonValue(asked->text())) {
                            merged.remove(asked->id());
                            picksById.insert(userMessageId.toString(), *asked);
                            break;
                        }
                    }
                }
            }
            // A reply the user cancelled stays as it is. Otherwise the placeholder takes the slot
            // of the pending reply, or goes to the end if there was none.
            if (!reply || !reply->isCancelled())
                merged.put(researchPlaceholder(*researchKey, agentId, research, _clock()));
        }

        int unread = agent.unread();
        // Messages in the chat on screen are being read already, so they do not raise the count.
        const bool countsUnread = knownBefore.contains(agentId) && _openChat != agentId;
        for (const QJsonValue &value : messagesJson) {
            Message message = _message(requiredObject(value), agentId);
            // Looked up before the put below. A message listed twice in one page is therefore
            // found the second time and counted once.
            const auto local = merged.value(message.id());
            // Only new messages from the agent count. With 2 unread, a page bringing three new
            // replies and one message of the user's gives 5.
            if (!message.fromUser() && !message.contextEvent() && !local && countsUnread)
                ++unread;
            // Only the local copy knows which tools, pictures and files the user picked.
            const Message *picked = local ? &*local : nullptr;
            const auto moved = picksById.constFind(message.id());
            // The copy under the same id comes first; the picks saved from a replaced message are
            // used only when there is none.
            if (!picked && moved != picksById.cend())
                picked = &*moved;
            if (picked && picked->fromUser())
                message = message.withTools(picked->tools(), picked->attachments(), picked->files());
            // A known message is updated in its place and a new one goes to the end. Local
            // messages that the page does not list stay.
            merged.put(message);
        }
        // agent refers into the list, so this assignment is what carries the new count into the
        // result.
        agent = agent.copyWith([&] {
            Agent::Changes c;
            c.unread = unread;
            return c;
        }());
    }

    // The agent list is about to be replaced by the service's. If a local agent has no
    // conversation, the workspace as it is now goes to preserve() first.
    bool dropsLocalAgents = false;
    for (const Agent &agent : workspace.agents()) {
        if (!agent.conversationId())
            dropsLocalAgents = true;
    }
    if (dropsLocalAgents) {
        if (!_repository)
            malformed();
        const auto repository = _repository;
        co_await repository->preserve(workspace);
        throwIfGone(self);
    }

    QList<AgentTask> tasks;
    for (const QJsonValue &value : tasksJson) {
        // Tasks are read leniently: an entry that is not an object, or that fromService gives
        // nothing for, is left out. Agents, messages and approvals end the fetch instead.
        if (!value.isObject())
            continue;
        if (auto task = TaskOperations::fromService(value.toObject()))
            tasks.append(*task);
    }
    QList<Approval> approvals;
    for (const QJsonValue &value : approvalsJson)
        approvals.append(_approval(requiredObject(value)));

    Workspace::Changes changes;
    changes.accountEmail = optionalString(account, QStringLiteral("email"));
    // Without an e-mail the account is gone; with one, a legacy key is no longer needed.
    changes.clearAccountEmail = !changes.accountEmail;
    changes.clearAccountKey = changes.accountEmail.has_value();
    changes.agents = agents;
    changes.apiUserId = optionalString(account, QStringLiteral("id"));
    changes.approvals = approvals;
    changes.messages = merged.values();
    // A missing member counts as not completed.
    changes.onboardingCompleted = account.value(QStringLiteral("onboardingCompleted")) == QJsonValue(true);
    changes.profileName = optionalString(account, QStringLiteral("name"));
    changes.tasks = tasks;
    co_return workspace.copyWith(changes);
}

void ControllerFrame::_syncAccountLanguage(const Workspace &workspace, const QJsonValue &accountLanguage)
{
    const QString language = WorkspaceController::effectiveLanguage(workspace);
    // Without a stated language the effective one is sent. If the account says "de" and the user
    // chose "en" in the app, "en" is sent; if the user follows the system, "de" stays even on an
    // English device.
    if (accountLanguage.isString()) {
        const QString stated = accountLanguage.toString();
        if (stated == language)
            return;
        // The user follows the system: the account's own choice stays.
        if (!stated.isEmpty() && workspace.language().isEmpty())
            return;
    }
    if (!workspace.agentServiceUrl() || !hasToken(workspace))
        return;
    QUrl address;
    try {
        address = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(workspace.agentServiceUrl()), u"/v1/auth/me");
    } catch (...) {
        // The language is a side matter, so an address that cannot be built must not end the fetch
        // that called this.
        return;
    }
    JsonWriter body;
    body.beginObject().field(u"language", language).endObject();
    // Not awaited: the fetch goes on at once, and a failure of this request stays within
    // patchLanguage.
    startDetached(patchLanguage(_deps.runtime, address, *workspace.apiToken(), body.take()), "sending the language");
}

// --- Mapping of the service's records -------------------------------------

Message ControllerFrame::_message(const QJsonObject &object, const QString &agentId) const
{
    Message::Data data;
    // Id and text are required and end the fetch when missing; the other members fall back to a
    // default or stay unset.
    data.id = requiredString(object, QStringLiteral("id"));
    data.agentId = agentId;
    data.text = requiredString(object, QStringLiteral("text"));
    const auto createdAt = Timestamp::parse(object.value(QStringLiteral("createdAt")).toString());
    data.createdAt = createdAt ? *createdAt : Timestamp::localFromMicros(_clock().nowMicros());
    data.fromUser = object.value(QStringLiteral("fromUser")) == QJsonValue(true);
    // The files of a user's message come under another name than those of a reply, so fromUser has
    // to be set before this line.
    data.files = messageFiles(object.value(data.fromUser ? QStringLiteral("attachments") : QStringLiteral("files")));
    const QJsonValue usage = object.value(QStringLiteral("usage"));
    if (usage.isObject())
        data.usage = ResponseUsage::fromJson(usage.toObject());
    data.researchReport = ResearchReport::fromJson(object.value(QStringLiteral("researchReport")));
    const QJsonValue contextEvent = object.value(QStringLiteral("contextEvent"));
    if (contextEvent.isObject())
        data.contextEvent = contextEvent.toObject();
    const QString source = object.value(QStringLiteral("source")).toString();
    // Other sources are dropped, "research" included. A message from the service is therefore
    // never taken for a local placeholder and removed with one.
    if (source == QLatin1String("task") || source == QLatin1String("routine") || source == QLatin1String("approval"))
        data.source = source;
    const QJsonValue sourceId = object.value(QStringLiteral("sourceId"));
    if (sourceId.isString())
        data.sourceId = sourceId.toString();
    return Message(std::move(data));
}

Approval ControllerFrame::_approval(const QJsonObject &object)
{
    Approval approval;
    // An approval must name itself and its agent. The texts below become empty when missing, and
    // the payload an empty object.
    approval.id = requiredString(object, QStringLiteral("id"));
    approval.agentId = requiredString(object, QStringLiteral("agentId"));
    approval.recipient = object.value(QStringLiteral("recipient")).toString();
    approval.subject = object.value(QStringLiteral("subject")).toString();
    approval.body = object.value(QStringLiteral("body")).toString();
    approval.tool = object.value(QStringLiteral("tool")).toString();
    approval.payload = object.value(QStringLiteral("payload")).toObject();
    const QJsonValue executionStatus = object.value(QStringLiteral("executionStatus"));
    // A missing or wrongly typed value reads as not started, so the field always holds a string
    // from the service or this default.
    approval.executionStatus = executionStatus.isString() ? executionStatus.toString() : QStringLiteral("not_started");
    approval.status = serviceApprovalStatus(object.value(QStringLiteral("status")));
    return approval;
}

} // namespace halvo
