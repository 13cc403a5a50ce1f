// One conversation at a time: its newest messages, older pages, the chat's
// context on the service, and reporting an answer.
#include "application/ConversationOperations.h"

#include "application/WorkspaceController.h"
#include "application/WorkspaceQueries.h"
#include "domain/JsonWriter.h"
#include "l10n/Language.h"

#include <QJsonArray>

namespace halvo {

using namespace std::chrono_literals;

namespace {

// A page request starts from the workspace as it is and the place of the
// agent's conversation in it; none when there is no such place.
std::optional<std::pair<Workspace, ConversationAddress>> pageSource(const std::optional<Workspace> &value,
                                                                    const QString &agentId)
{
    // With no workspace loaded, or no conversation address for the agent, both page readers return
    // none and send no request.
    if (!value)
        return std::nullopt;
    auto chat = conversationAddress(*value, agentId);
    if (!chat)
        return std::nullopt;
    return std::pair{*value, std::move(*chat)};
}

constexpr auto contextChangeTimeout = 120s;
// Goes out as `limit=50` in the query, hence a text. loadOlderMessages sends it;
// refreshConversation leaves the page size to the service.
const QString olderPageSize = QStringLiteral("50");

// The items of a page that are service messages: objects whose "id" and
// "text" are texts.
QList<QJsonObject> pageItems(const QJsonArray &items)
{
    QList<QJsonObject> result;
    // An item that is no object becomes an empty one, so its lookups find no text. {"id": 7,
    // "text": "x"} is dropped too, because its id is a number.
    for (const QJsonValue &item : items) {
        const QJsonObject object = item.toObject();
        if (item.isObject() && object.value(u"id").isString() && object.value(u"text").isString())
            result.append(object);
    }
    return result;
}

// A missing, null or numeric "before" and an empty text all count as no older messages.
std::optional<QString> pageCursor(const QJsonObject &page)
{
    const QJsonValue before = page.value(u"before");
    if (!before.isString() || before.toString().isEmpty())
        return std::nullopt;
    return before.toString();
}

// The newest page over the local messages: a message both know takes the
// service's copy in the local place, and new ones follow at the end.
QList<Message> mergedNewest(const QList<Message> &local, const QList<Message> &fetched)
{
    // Example: local [a, b] and fetched [b2, c], where b2 has b's id, give [a, b2 with b's picks,
    // c]. A local message the page lacks stays, so a short page removes nothing. If the page
    // repeats an id, its last copy is the one that replaces a local message.
    QHash<QString, Message> byId;
    for (const Message &message : fetched)
        byId.insert(message.id(), message);

    QList<Message> messages;
    messages.reserve(local.size() + fetched.size());
    QSet<QString> present;
    for (const Message &message : local) {
        present.insert(message.id());
        const auto it = byId.constFind(message.id());
        // The service does not return the user's picks; only the local copy knows them.
        messages.append(it == byId.cend()
                ? message
                : it->withTools(message.tools(), message.attachments(), message.files()));
    }
    // `present` holds the local ids by now. Inserting during the loop also keeps an id repeated
    // within the page from being added twice.
    for (const Message &message : fetched) {
        if (!present.contains(message.id())) {
            present.insert(message.id());
            messages.append(message);
        }
    }
    return messages;
}

// An older page goes before the local messages; messages already here stay as they are.
QList<Message> mergedOlder(const QList<Message> &local, const QList<Message> &fetched)
{
    // Example: local [c, d] and fetched [a, b, c] give [a, b, c, d] with the local c. An empty
    // page gives the local list back.
    QSet<QString> present;
    for (const Message &message : local)
        present.insert(message.id());
    QList<Message> messages;
    messages.reserve(local.size() + fetched.size());
    for (const Message &message : fetched) {
        if (!present.contains(message.id())) {
            present.insert(message.id());
            messages.append(message);
        }
    }
    messages.append(local);
    return messages;
}

} // namespace

ConversationOperations::ConversationOperations(WorkspaceController &controller) : ControllerArea(controller) {}

QCoro::Task<std::optional<QString>> ConversationOperations::refreshConversation(QString agentId)
{
    QPointer<WorkspaceController> self(&controller());
    const auto source = pageSource(_value(), agentId);
    if (!source)
        co_return std::nullopt;
    // Both references point into `source`, which lives in the coroutine and so outlasts the
    // request.
    const Workspace &workspace = source->first;
    const ConversationAddress &chat = source->second;

    QJsonObject page;
    try {
        const QUrl url =
            AgentRuntime::serviceUrl(chat.origin, u"/v1/conversations/{}/messages", {chat.conversationId});
        page = co_await _runtime().getJson(url, chat.token);
    } catch (const AgentRuntimeException &e) {
        // Reported only while the workspace that asked is still in scope; otherwise a late failure
        // would count against another account's connection. `self` comes first, as the rest reads
        // the controller's state.
        if (self && _sameScope(workspace, _value()))
            _connectionError(e);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    co_return co_await _keepPage(workspace, agentId, page, &mergedNewest);
}

QCoro::Task<std::optional<QString>> ConversationOperations::loadOlderMessages(QString agentId, QString cursor)
{
    QPointer<WorkspaceController> self(&controller());
    const auto source = pageSource(_value(), agentId);
    if (!source)
        co_return std::nullopt;
    const Workspace &workspace = source->first;
    const ConversationAddress &chat = source->second;

    const QUrl url = AgentRuntime::serviceUrl(chat.origin, u"/v1/conversations/{}/messages", {chat.conversationId},
                                              {{QStringLiteral("before"), cursor},
                                               {QStringLiteral("limit"), olderPageSize}});
    // Not caught, unlike in refreshConversation: the exception goes to whoever awaits this, before
    // messages or cursor have changed.
    const QJsonObject page = co_await _runtime().getJson(url, chat.token);
    if (!self)
        co_return std::nullopt;
    co_return co_await _keepPage(workspace, agentId, page, &mergedOlder);
}

// Both page readers end here and differ only in `merge`. The arguments come by value because the
// coroutine outlives the call that starts it.
QCoro::Task<std::optional<QString>> ConversationOperations::_keepPage(Workspace workspace, QString agentId,
                                                                  QJsonObject page, PageMerge merge)
{
    QPointer<WorkspaceController> self(&controller());
    // Refused before the cursor is touched, so an odd answer does not erase a usable cursor.
    if (!page.value(u"messages").isArray())
        co_return std::nullopt;
    QList<Message> fetched;
    for (const QJsonObject &item : pageItems(page.value(u"messages").toArray())) {
        try {
            fetched.append(_message(item, agentId));
        } catch (const std::exception &) {
            // An item the message reading refuses is skipped like any other odd item.
        }
    }
    // Must come before the cursor is written: that map is keyed by the agent's id alone and does
    // not tell accounts apart.
    if (!_sameScope(workspace, _value()))
        co_return std::nullopt;

    if (const auto before = pageCursor(page))
        _olderCursors.insert(agentId, *before);
    else
        _olderCursors.remove(agentId);

    std::function<Workspace(const Workspace &)> edit = [workspace, fetched, merge](const Workspace &current) {
        // Checked again because the workspace can change before this edit runs; returning
        // `current` then leaves it as it is.
        if (!_sameScope(workspace, current))
            return current;
        // Merges into the messages present now, not those from before the request, so messages
        // that arrived meanwhile stay.
        return withMessages(current, merge(current.messages(), fetched));
    };
    co_await _change(std::move(edit));
    if (!self)
        co_return std::nullopt;
    // Read anew, because the cursor may have been replaced or forgotten during the wait, for
    // instance by the agent's deletion.
    const auto it = _olderCursors.constFind(agentId);
    if (it == _olderCursors.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<QJsonObject> ConversationOperations::chatContext(QString agentId, std::optional<QString> action)
{
    QPointer<WorkspaceController> self(&controller());
    std::function<QCoro::Task<QJsonObject>()> context = [this, self, agentId, action]() -> QCoro::Task<QJsonObject> {
        // Read inside the queued action, so it is the workspace at the action's turn and not at
        // the call.
        const Workspace workspace = _current();
        const auto conversation = conversationOf(workspace, agentId);
        const auto origin = AgentRuntime::readableOrigin(workspace.agentServiceUrl());
        if (!origin || !conversation)
            throw AgentRuntimeException(tx("Connect to your Halvo server to manage the chat context.",
                                           "Verbinde dich mit deinem Halvo-Server, um den Chat-Kontext zu verwalten."));
        const QString token = _token(workspace);
        const QUrl url = AgentRuntime::serviceUrl(*origin, u"/v1/conversations/{}/context", {*conversation});

        QJsonObject answer;
        // With an action the context is changed by a POST that may take up to 120 seconds; without
        // one a plain GET reads it. Both answers are treated alike below.
        if (action) {
            JsonWriter body;
            body.beginObject().field(u"action", *action).endObject();
            JsonRequestOptions options;
            options.timeout = contextChangeTimeout;
            answer = co_await _runtime().postJson(url, token, body.take(), options);
        } else {
            answer = co_await _runtime().getJson(url, token);
        }
        if (!self)
            co_return answer;

        const QJsonValue marker = answer.value(u"contextMarker");
        std::optional<Message> message;
        if (marker.isObject()) {
            try {
                message = _message(marker.toObject(), agentId);
            } catch (const std::exception &) {
                // A marker that cannot be read is not stored; the answer still counts.
            }
        }
        // Works on the workspace as it is after the request, since storing the earlier copy would
        // undo changes made during the wait. The marker moves to the end instead of appearing
        // twice: [a, m, b] with marker m becomes [a, b, m].
        if (message) {
            const Workspace current = _current();
            QList<Message> messages = current.messages();
            messages.removeIf([&](const Message &m) { return m.id() == message->id(); });
            messages.append(*message);
            Workspace marked = withMessages(current, std::move(messages));
            co_await _store(std::move(marked));
        }
        co_return answer;
    };
    co_return co_await _serial<QJsonObject>(std::move(context));
}

// Needs no `self` check: nothing of the controller is used after the request, and no local state
// changes.
QCoro::Task<QString> ConversationOperations::reportMessage(QString messageId, QString reason, QString note)
{
    const Workspace workspace = _current();
    if (!AgentRuntime::readableOrigin(workspace.agentServiceUrl()) || !hasToken(workspace))
        throw signInFirst();

    const auto message = findMessage(workspace, messageId);
    const auto chat = message ? conversationAddress(workspace, message->agentId()) : std::nullopt;
    // `!message` is tested first, which lets the next test dereference it. The user's own messages
    // are refused, as are answers whose agent has no conversation address.
    if (!message || message->fromUser() || !chat)
        throw AgentRuntimeException(
            tx("This answer cannot be reported.", "Diese Antwort kann nicht gemeldet werden."));

    JsonWriter body;
    body.beginObject().field(u"reason", reason).field(u"note", note.trimmed()).endObject();
    const QUrl url = AgentRuntime::serviceUrl(chat->origin, u"/v1/conversations/{}/messages/{}/report",
                                              {chat->conversationId, messageId});
    const QJsonObject answer = co_await _runtime().postJson(url, chat->token, body.take());
    // Any text is passed on, even an empty one; only a missing or non-text "message" gets the
    // standard thanks.
    const QJsonValue text = answer.value(u"message");
    if (text.isString())
        co_return text.toString();
    co_return tx("Thanks for your report. We will review the answer.", "Danke für deine Meldung. Wir prüfen die Antwort.");
}

std::optional<QString> ConversationOperations::olderCursor(const QString &agentId) const
{
    const auto it = _olderCursors.constFind(agentId);
    if (it == _olderCursors.cend())
        return std::nullopt;
    return *it;
}

// Overwrites the agent's previous cursor; the next page kept for that agent replaces or removes
// this one in turn.
void ConversationOperations::setOlderCursor(const QString &agentId, const QString &cursor)
{
    _olderCursors.insert(agentId, cursor);
}

void ConversationOperations::_forgetOlderCursor(const QString &agentId) { _olderCursors.remove(agentId); }

void ConversationOperations::_forgetOlderCursors() { _olderCursors.clear(); }

} // namespace halvo
