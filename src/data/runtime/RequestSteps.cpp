/*
 * Builds requests and drives an HttpExchange through its waits, with a time limit armed around
 * them. Callers run awaitHead first, then readWhole for a complete body or nextChunk repeatedly
 * for a stream; strictText turns collected bytes into text. The waiting loops test the exchange's
 * state, suspend on changed() and test again, so a wake-up need not mean that the awaited thing
 * has happened.
 */
#include "data/runtime/RequestSteps.h"

#include "data/runtime/AgentRuntimeException.h"
#include "data/runtime/StrictUtf8Decoder.h"
#include "l10n/Language.h"

namespace halvo::requests {

QNetworkRequest make(const QUrl &url, const std::optional<QString> &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("accept-language", appLanguage().toUtf8());
    if (token)
        request.setRawHeader("authorization", "Bearer " + token->toUtf8());
    return request;
}

void setJsonBody(QNetworkRequest &request, const QByteArray &body)
{
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
}

QCoro::Task<void> awaitHead(HttpExchange &exchange, milliseconds connect, milliseconds head)
{
    exchange.arm(connect);
    while (!exchange.connected()) {
        co_await exchange.changed();
        if (exchange.timedOut())
            throw TransportError{};
    }
    exchange.arm(head);
    while (!exchange.headArrived()) {
        if (exchange.finished())
            throw TransportError{};
        co_await exchange.changed();
        if (exchange.timedOut())
            throw TransportError{};
    }
    // Ends the head's time limit; readWhole and nextChunk arm their own for the body.
    exchange.disarm();
}

QCoro::Task<QByteArray> readWhole(HttpExchange &exchange, milliseconds total, qint64 maxBytes)
{
    QByteArray body;
    exchange.arm(total);
    for (;;) {
        // Bytes are taken before finished() is asked, so those that arrive together with the end
        // still count, towards the body and the cap alike.
        body += exchange.readAvailable();
        if (body.size() > maxBytes)
            throw AgentRuntimeException();
        if (exchange.finished())
            break;
        co_await exchange.changed();
        if (exchange.timedOut())
            throw TransportError{};
    }
    exchange.disarm();
    if (exchange.transportFailed())
        throw TransportError{};
    co_return body;
}

QCoro::Task<std::optional<QByteArray>> nextChunk(HttpExchange &exchange, milliseconds gap)
{
    bool armed = false;
    for (;;) {
        // Waiting bytes go out before an end or failure is looked at, so a connection that breaks
        // after its last chunk still delivers that chunk first.
        if (exchange.available() > 0) {
            exchange.disarm();
            co_return exchange.readAvailable();
        }
        if (exchange.finished()) {
            exchange.disarm();
            if (exchange.transportFailed())
                throw TransportError{};
            co_return std::nullopt;
        }
        // Armed once per call: a change that brings no bytes doesn't restart the gap.
        if (!armed) {
            exchange.arm(gap);
            armed = true;
        }
        co_await exchange.changed();
        if (exchange.timedOut())
            throw TransportError{};
    }
}

QString strictText(const QByteArray &body)
{
    auto text = StrictUtf8Decoder::decodeAll(body);
    if (!text)
        throw AgentRuntimeException();
    return *text;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

bool namesJson(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    // "Application/JSON; charset=utf-8" becomes "application/json"; the substring test below also
    // takes "application/problem+json".
    const QByteArray mime = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
    return mime.contains("json");
}

} // namespace halvo::requests
