// One conversation at a time: its newest messages, older pages, the chat's
// context on the service, and reporting an answer.
#include "application/WorkspaceController.h"
#include "data/JsonWriter.h"
#include "l10n/Language.h"

#include <QJsonArray>

#include <stdexcept>

namespace halvo {

using namespace std::chrono_literals;

namespace {

// Only `messages` is set in the changes, so the callers need not name anything else of the
// workspace they copy.
Workspace withMessages(const Workspace &workspace, QList<Message> messages)
{
    Workspace::Changes changes;
    changes.messages = std::move(messages);
    return workspace.copyWith(changes);
}

// Used for the POST that changes a chat's context; the GET that reads it passes no options.
constexpr auto contextChangeTimeout = 120s;
// A text because it becomes the `limit` query value. Only the request for older pages carries it.
const QString olderPageSize = QStringLiteral("50");

// An absent token and an empty one count the same. Callers dereference apiToken() for a request
// only after this has given true.
bool hasToken(const Workspace &workspace)
{
    return workspace.apiToken() && !workspace.apiToken()->isEmpty();
}

// The service origin of a workspace, or none when it has no readable one.
std::optional<QUrl> readableOrigin(const Workspace &workspace)
{
    // An unset or empty address returns before the parser sees it. An address the parser rejects
    // with std::invalid_argument also gives none, while other exceptions pass through.
    if (!workspace.agentServiceUrl() || workspace.agentServiceUrl()->isEmpty())
        return std::nullopt;
    try {
        return AgentRuntime::parseAgentServiceUrl(*workspace.agentServiceUrl());
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

// An unknown agent, one without a conversation and one with an empty conversation id all give
// none, so an id from here can go straight into a URL path.
std::optional<QString> conversationOf(const Workspace &workspace, const QString &agentId)
{
    const auto agent = workspace.agent(agentId);
    if (!agent || !agent->conversationId() || agent->conversationId()->isEmpty())
        return std::nullopt;
    return agent->conversationId();
}

// The items of a page that are service messages: objects whose "id" and
// "text" are texts.
QList<QJsonObject> pageItems(const QJsonArray &items)
{
    QList<QJsonObject> result;
    // Other items are left out without failing the page: of ["x", {"id": "1"}, {"id": "2", "text":
    // "hi"}] only the last remains.
    for (const QJsonValue &item : items) {
        const QJsonObject object = item.toObject();
        if (item.isObject() && object.value(u"id").isString() && object.value(u"text").isString())
            result.append(object);
    }
    return result;
}

// None means there is nothing older to ask for; an empty "before" is read that way too and is not
// sent back as a cursor.
std::optional<QString> olderCursor(const QJsonObject &page)
{
    const QJsonValue before = page.value(u"before");
    if (!before.isString() || before.toString().isEmpty())
        return std::nullopt;
    return before.toString();
}

} // namespace

QCoro::Task<std::optional<QString>> WorkspaceController::refreshConversation(QString agentId)
{
    // Becomes null when the controller is destroyed, so it is checked after each wait before a
    // member is used.
    QPointer<WorkspaceController> self(this);
    if (!_value)
        co_return std::nullopt;
    // A copy, because `_value` can change during the request. It also serves as the reference for
    // the scope checks that follow.
    const Workspace workspace = *_value;
    const auto conversation = conversationOf(workspace, agentId);
    const auto origin = readableOrigin(workspace);
    // All three are needed for the request. Past this point `*origin`, `*conversation` and
    // `*workspace.apiToken()` hold values.
    if (!origin || !hasToken(workspace) || !conversation)
        co_return std::nullopt;

    QJsonObject page;
    try {
        const QUrl url = AgentRuntime::serviceUrl(*origin, u"/v1/conversations/{}/messages", {*conversation});
        page = co_await _runtime().getJson(url, *workspace.apiToken());
    } catch (const AgentRuntimeException &e) {
        // A failure that arrives after the account changed is dropped, as it says nothing about
        // the present connection. Either way the caller gets none and the messages stay.
        if (self && _sameScope(workspace, _value))
            _connectionError(e);
        co_return std::nullopt;
    }
    if (!self || !page.value(u"messages").isArray())
        co_return std::nullopt;
    QList<Message> fetched;
    for (const QJsonObject &item : pageItems(page.value(u"messages").toArray())) {
        try {
            fetched.append(_message(item, agentId));
        } catch (const std::exception &) {
            // An item the message reading refuses is skipped like any other odd item.
        }
    }
    // Guards the cursor map, which knows only agent ids; the edit below repeats the check for the
    // messages.
    if (!_sameScope(workspace, _value))
        co_return std::nullopt;

    // The cursor follows the page just read: a page without one removes the agent's entry, and
    // olderCursors then has nothing to offer for it.
    if (const auto before = olderCursor(page))
        olderCursors.insert(agentId, *before);
    else
        olderCursors.remove(agentId);

    // Receives the workspace current when the edit runs and merges into that, so messages added
    // since the request are kept. If the scope no longer fits, it gives the workspace back
    // unchanged.
    std::function<Workspace(const Workspace &)> edit0 = [workspace, fetched](const Workspace &current) {
        if (!_sameScope(workspace, current))
            return current;
        // Index of the page by id, so that each local message finds its newer copy without a
        // search. With local [1, 2] and fetched [2, 3] the result is [1, 2 from the service with
        // the local picks, 3].
        QHash<QString, Message> byId;
        for (const Message &message : fetched)
            byId.insert(message.id(), message);

        QList<Message> messages;
        messages.reserve(current.messages().size() + fetched.size());
        QSet<QString> present;
        for (const Message &local : current.messages()) {
            present.insert(local.id());
            const auto it = byId.constFind(local.id());
            // The service does not return the user's picks; only the local copy knows them.
            messages.append(it == byId.cend() ? local
                                              : it->withTools(local.tools(), local.attachments(), local.files()));
        }
        // Adds what the local list did not have, in the page's order; an id that occurs twice in
        // the page is added once, with its first copy.
        for (const Message &message : fetched) {
            if (!present.contains(message.id())) {
                present.insert(message.id());
                messages.append(message);
            }
        }
        return withMessages(current, std::move(messages));
    };
    co_await _change(std::move(edit0));
    if (!self)
        co_return std::nullopt;
    const auto it = olderCursors.constFind(agentId);
    // Looked up after the wait instead of reusing `before`, since the entry may have changed in
    // the meantime.
    co_return it == olderCursors.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<std::optional<QString>> WorkspaceController::loadOlderMessages(QString agentId, QString cursor)
{
    QPointer<WorkspaceController> self(this);
    if (!_value)
        co_return std::nullopt;
    const Workspace workspace = *_value;
    const auto conversation = conversationOf(workspace, agentId);
    const auto origin = readableOrigin(workspace);
    if (!origin || !hasToken(workspace) || !conversation)
        co_return std::nullopt;

    const QUrl url = AgentRuntime::serviceUrl(*origin, u"/v1/conversations/{}/messages", {*conversation},
                                              {{QStringLiteral("before"), cursor},
                                               {QStringLiteral("limit"), olderPageSize}});
    // A failure here goes to the caller and is not passed to _connectionError; messages and cursor
    // are still untouched.
    const QJsonObject page = co_await _runtime().getJson(url, *workspace.apiToken());
    if (!self || !page.value(u"messages").isArray())
        co_return std::nullopt;
    QList<Message> fetched;
    for (const QJsonObject &item : pageItems(page.value(u"messages").toArray())) {
        try {
            fetched.append(_message(item, agentId));
        } catch (const std::exception &) {
            // An item the message reading refuses is skipped like any other odd item.
        }
    }
    // An older page of a previous account must neither set a cursor nor reach the messages.
    if (!_sameScope(workspace, _value))
        co_return std::nullopt;

    if (const auto before = olderCursor(page))
        olderCursors.insert(agentId, *before);
    else
        olderCursors.remove(agentId);

    std::function<Workspace(const Workspace &)> edit1 = [workspace, fetched](const Workspace &current) {
        if (!_sameScope(workspace, current))
            return current;
        // Local copies win here, the reverse of refreshConversation: with local [3, 4] and fetched
        // [1, 2, 3] the result is [1, 2, 3, 4], and 3 is the local one with its picks.
        QSet<QString> present;
        for (const Message &message : current.messages())
            present.insert(message.id());
        QList<Message> messages;
        messages.reserve(current.messages().size() + fetched.size());
        for (const Message &message : fetched) {
            if (!present.contains(message.id())) {
                present.insert(message.id());
                messages.append(message);
            }
        }
        // The local messages go last and in their own order, which puts the older page in front of
        // them.
        messages.append(current.messages());
        return withMessages(current, std::move(messages));
    };
    co_await _change(std::move(edit1));
    if (!self)
        co_return std::nullopt;
    const auto it = olderCursors.constFind(agentId);
    co_return it == olderCursors.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<QJsonObject> WorkspaceController::chatContext(QString agentId, std::optional<QString> action)
{
    QPointer<WorkspaceController> self(this);
    // Runs as one action of the queue and reads the workspace only when it starts, so it works
    // with the state at its turn.
    std::function<QCoro::Task<QJsonObject>()> call2 = [this, self, agentId, action]() -> QCoro::Task<QJsonObject> {
        const Workspace workspace = _current();
        const auto conversation = conversationOf(workspace, agentId);
        const auto origin = readableOrigin(workspace);
        // Throws a text for the user instead of giving none, because without an origin or
        // conversation there is no context to return.
        if (!origin || !conversation)
            throw AgentRuntimeException(tx("Connect to your Halvo server to manage the chat context.",
                                           "Verbinde dich mit deinem Halvo-Server, um den Chat-Kontext zu verwalten."));
        const QString token = _token(workspace);
        const QUrl url = AgentRuntime::serviceUrl(*origin, u"/v1/conversations/{}/context", {*conversation});

        QJsonObject answer;
        // The action goes out as {"action": ...} with the longer timeout. Without an action
        // nothing is changed and the context is only read.
        if (action) {
            JsonWriter body;
            body.beginObject().field(u"action", *action).endObject();
            JsonRequestOptions options;
            options.timeout = contextChangeTimeout;
            answer = co_await _runtime().postJson(url, token, body.take(), options);
        } else {
            answer = co_await _runtime().getJson(url, token);
        }
        // The answer itself needs no controller; storing the marker does, so that step is skipped
        // when it is gone.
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
        // Starts from the workspace after the request, not the copy above, which may be out of
        // date. Removing the same id first moves a known marker to the end: [m, a] becomes [a, m].
        if (message) {
            const Workspace current = _current();
            QList<Message> messages = current.messages();
            messages.removeIf([&](const Message &m) { return m.id() == message->id(); });
            messages.append(*message);
            co_await _store(withMessages(current, std::move(messages)));
        }
        co_return answer;
    };
    co_return co_await _serial<QJsonObject>(std::move(call2));
}

QCoro::Task<QString> WorkspaceController::reportMessage(QString messageId, QString reason, QString note)
{
    const Workspace workspace = _current();
    const auto origin = readableOrigin(workspace);
    // Comes before the message lookup, so someone not signed in is told to sign in and not that
    // the answer cannot be reported.
    if (!origin || !hasToken(workspace))
        throw AgentRuntimeException(tx("Please sign in first.", "Bitte zuerst anmelden."));

    std::optional<Message> message;
    for (const Message &m : workspace.messages()) {
        if (m.id() == messageId) {
            message = m;
            break;
        }
    }
    // The conversation is found through the message's own agent, as the caller passes only a
    // message id.
    const auto conversation = message ? conversationOf(workspace, message->agentId()) : std::nullopt;
    // Only an agent's answer that is still in the workspace and belongs to a conversation passes;
    // the order of the tests keeps `message` from being read when empty.
    if (!message || message->fromUser() || !conversation)
        throw AgentRuntimeException(
            tx("This answer cannot be reported.", "Diese Antwort kann nicht gemeldet werden."));

    JsonWriter body;
    // The note loses its outer spaces, so one of blanks only is sent as an empty text; the reason
    // goes out as given.
    body.beginObject().field(u"reason", reason).field(u"note", note.trimmed()).endObject();
    const QUrl url =
        AgentRuntime::serviceUrl(*origin, u"/v1/conversations/{}/messages/{}/report", {*conversation, messageId});
    const QJsonObject answer = co_await _runtime().postJson(url, *workspace.apiToken(), body.take());
    const QJsonValue text = answer.value(u"message");
    if (text.isString())
        co_return text.toString();
    co_return tx("Thanks for your report. We will review the answer.", "Danke für deine Meldung. Wir prüfen die Antwort.");
}

} // namespace halvo
