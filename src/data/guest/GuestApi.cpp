/*
 * Carries a guest's chats to the hosted service and back. Calls to the service go through
 * _request, which turns transport failures, unreadable bytes and non-2xx answers into
 * GuestApiException; the public methods only build a body and pick fields from the returned
 * object. importGuestChats sits on top and ties the import to the guest file, which is removed
 * only once nothing in it is still needed.
 */
#include "data/guest/GuestApi.h"

#include "domain/JsonWriter.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/RequestSteps.h"
#include "data/runtime/StrictUtf8Decoder.h"

#include <QJsonDocument>
#include <QJsonParseError>

// Each call is made as a statement of its own and its task awaited after:
// temporaries inside a co_await expression are not reliably destroyed exactly
// once by the compiler we build with.

namespace halvo {

namespace {

// Writes only the sender flag and the text, which is how ids and times stay out of both the chat
// and the import body.
void writeMessages(JsonWriter &writer, const QList<GuestMessage> &messages)
{
    writer.beginArray();
    for (const GuestMessage &message : messages)
        writer.beginObject().field(u"fromUser", message.fromUser).field(u"text", message.text).endObject();
    writer.endArray();
}

// A non-empty text, or none.
std::optional<QString> filledText(const QJsonValue &value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

const GuestApi &guestApi()
{
    // Lives until the program ends, so a coroutine such as importGuestChats may hold a reference
    // to it across its waits.
    static const GuestApi api;
    return api;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<QJsonObject> GuestApi::_request(QUrl url, std::optional<QString> token,
                                            std::optional<QByteArray> body) const
{
    QNetworkRequest request = requests::make(url, token);
    if (body)
        requests::setJsonBody(request, *body);
    QByteArray bytes;
    int status = 0;
    try {
        auto exchange = HttpExchange::start(std::move(request), body ? "POST" : "GET", body.value_or(QByteArray()));
        // The head has to arrive before the body is read, and each wait has its own limit, so a
        // slow head takes nothing from the body's time.
        auto awaitHeadCall = requests::awaitHead(*exchange, _timeouts.connect, _timeouts.head);
        co_await std::move(awaitHeadCall);
        auto readWholeCall = requests::readWhole(*exchange, _timeouts.body);
        bytes = co_await std::move(readWholeCall);
        status = exchange->status();
    } catch (...) {
        // Whatever went wrong in the exchange, the caller sees one kind of failure, which
        // importGuestChats relies on when it catches only GuestApiException.
        throw GuestApiException::unreachable();
    }
    // Checked before the status, so bytes that are not valid UTF-8 count as unreachable even in a
    // 2xx answer.
    if (!StrictUtf8Decoder::decodeAll(bytes))
        throw GuestApiException::unreachable();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The empty object serves both outcomes. A 500 with an HTML page still throws with its status,
    // but without message or usage; a 200 with such a page leaves the missing fields for the
    // caller to judge.
    const QJsonObject object =
        error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject();
    if (requests::isSuccess(status))
        co_return object;

    // The guest interface speaks to the guest directly (quota texts and the
    // like), so its text is shown as it comes.
    const QJsonValue message = object.value(u"error");
    throw GuestApiException(
        AgentRuntimeException::Fields{
            .message = message.isString() ? std::optional<QString>(message.toString()) : std::nullopt,
            .status = status},
        GuestUsage::fromJson(object.value(u"tokenUsage")));
}

QCoro::Task<QString> GuestApi::start(QUrl origin) const
{
    auto tokenRequest = _request(AgentRuntime::serviceUrl(origin, u"/v1/auth/guest"), std::nullopt, AgentRuntime::emptyJsonBody());
    const QJsonObject answer = co_await std::move(tokenRequest);
    const auto token = filledText(answer.value(u"token"));
    // A 2xx answer without a usable token is a failure too, so callers never receive an empty
    // token.
    if (!token)
        throw GuestApiException::unreachable();
    co_return *token;
}

QCoro::Task<GuestAnswer> GuestApi::send(QUrl origin, QString token, QString text, QList<GuestMessage> history) const
{
    JsonWriter body;
    // The new message travels under "text", apart from the earlier ones; a history that already
    // held it would send it twice.
    body.beginObject().field(u"text", text).key(u"messages");
    writeMessages(body, history);
    body.endObject();
    auto chatRequest = _request(AgentRuntime::serviceUrl(origin, u"/v1/guest/chat"), token, body.take());
    const QJsonObject answer = co_await std::move(chatRequest);
    const auto reply = filledText(answer.value(u"text"));
    if (!reply)
        throw GuestApiException::unreachable();
    co_return GuestAnswer{*reply, GuestUsage::fromJson(answer.value(u"tokenUsage"))};
}

QCoro::Task<std::optional<GuestUsage>> GuestApi::usage(QUrl origin, QString token) const
{
    auto usageRequest = _request(AgentRuntime::serviceUrl(origin, u"/v1/usage/tokens"), token, std::nullopt);
    const QJsonObject answer = co_await std::move(usageRequest);
    // Here the whole answer is the usage object, whereas send finds it under "tokenUsage".
    co_return GuestUsage::fromJson(answer);
}

QCoro::Task<void> GuestApi::import(QUrl origin, QString token, QList<GuestChat> chats) const
{
    auto importRequest = _request(AgentRuntime::serviceUrl(origin, u"/v1/guest/import"), token, importBody(chats));
    // The answer's content is dropped: returning without an exception is the only sign of success.
    co_await std::move(importRequest);
}

QByteArray GuestApi::importBody(const QList<GuestChat> &chats)
{
    JsonWriter writer;
    writer.beginObject().key(u"chats").beginArray();
    qsizetype written = 0;
    for (const GuestChat &chat : chats) {
        if (chat.messages.isEmpty())
            continue;
        // Counts only chats with messages, as empty ones were skipped above. With 3 empty and 25
        // filled chats, 20 filled ones are written and the next finds the count at 20 and ends the
        // loop.
        if (written++ == maxImportedChats)
            break;
        writer.beginObject().field(u"title", chat.title).key(u"messages");
        // Keeps the newest end of a long chat: 250 messages start at index 50 and leave 200, while
        // 30 give a negative start that is raised to 0, so all are kept.
        writeMessages(writer, chat.messages.mid(std::max<qsizetype>(0, chat.messages.size() - maxImportedMessages)));
        writer.endObject();
    }
    writer.endArray().endObject();
    return writer.take();
}

QCoro::Task<bool> importGuestChats(GuestStore store, const GuestApi &api, QUrl origin, QString accountToken)
{
    const GuestData parked = store.load();
    if (!parked.hasMessages()) {
        store.clear();
        co_return false;
    }
    try {
        auto importCall = api.import(std::move(origin), std::move(accountToken), parked.chats);
        co_await std::move(importCall);
    } catch (const GuestApiException &) {
        co_return false;
    }
    // Only after the service has accepted the chats; clearing any earlier would lose them when the
    // import fails.
    store.clear();
    co_return true;
}

} // namespace halvo
