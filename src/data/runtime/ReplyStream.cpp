// Chat turns over the reply stream, the replay of a run, and the table of
// open streams that `stop` closes.
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentTurn.h"
#include "data/runtime/JsonInteger.h"
#include "data/runtime/RequestSteps.h"
#include "data/runtime/SseStreamParser.h"
#include "data/runtime/StrictUtf8Decoder.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace halvo {

using namespace requests;

namespace {

// One table for the whole program: the open reply streams by client key.
QHash<QString, QPointer<HttpExchange>> &liveStreams()
{
    static QHash<QString, QPointer<HttpExchange>> table;
    return table;
}

// Keeps a stream in the table while its turn runs. A newer turn under the
// same key replaces the entry, and this one then leaves that entry alone.
class LiveEntry {
public:
    LiveEntry(QString key, HttpExchange *exchange) : _key(std::move(key)), _exchange(exchange)
    {
        if (!_key.isEmpty())
            liveStreams().insert(_key, exchange);
    }
    ~LiveEntry()
    {
        if (_key.isEmpty())
            return;
        auto it = liveStreams().find(_key);
        if (it != liveStreams().end() && (it->isNull() || it->data() == _exchange))
            liveStreams().erase(it);
    }
    LiveEntry(const LiveEntry &) = delete;
    LiveEntry &operator=(const LiveEntry &) = delete;

private:
    QString _key;
    HttpExchange *_exchange;
};

std::optional<QJsonValue> parseJson(QStringView text)
{
    QJsonParseError error{};
    // Wrapped so that any JSON value parses, not only objects and arrays.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// The whole body, failing when `gap` passes without a new chunk.
QCoro::Task<QByteArray> readWithGaps(HttpExchange &exchange, std::chrono::milliseconds gap)
{
    QByteArray body;
    while (const auto chunk = co_await nextChunk(exchange, gap)) {
        body += *chunk;
        if (body.size() > maxAnswerBytes)
            throw AgentRuntimeException();
    }
    co_return body;
}

} // namespace

void AgentRuntime::stop(const QString &clientKey)
{
    const QPointer<HttpExchange> exchange = liveStreams().take(clientKey);
    if (exchange)
        exchange->cancel();
}

bool AgentRuntime::isLive(const QString &clientKey)
{
    const auto it = liveStreams().constFind(clientKey);
    return it != liveStreams().cend() && !it->isNull();
}

QCoro::Task<AgentTurn> AgentRuntime::conversationTurn(QUrl origin, QString clientKey, QString conversationId,
                                                      QString text, QString token, TurnOptions options) const
{
    // Copied: the stream may outlive this client object.
    const AgentRuntimeTimeouts timeouts = _timeouts;
    const QUrl url = serviceUrl(origin, u"/v1/conversations/{}/messages", {conversationId});
    const QByteArray body =
        conversationBody(options.attachments, clientKey, options.files, text, options.tools, options.voice);
    QNetworkRequest request = make(url, token);
    request.setRawHeader("accept", "text/event-stream");
    setJsonBody(request, body);

    auto exchange = HttpExchange::start(std::move(request), "POST", body);
    const LiveEntry live(clientKey, exchange.get());
    std::optional<QString> runId;
    std::optional<QString> lastEventId;

    try {
        co_await awaitHead(*exchange, timeouts.connect, timeouts.streamHead);
    } catch (...) {
        throw AgentRuntimeException();
    }

    const int status = exchange->status();
    if (!isSuccess(status) || namesJson(exchange->contentType())) {
        QString answer;
        try {
            // An error body must come whole within the time; a JSON turn may take
            // as long as a stream would, as long as it keeps arriving.
            QByteArray bytes;
            if (isSuccess(status))
                bytes = co_await readWithGaps(*exchange, timeouts.streamGap);
            else
                bytes = co_await readWhole(*exchange, timeouts.streamGap);
            answer = strictText(bytes);
        } catch (...) {
            throw AgentRuntimeException();
        }
        exchange.reset();
        if (!isSuccess(status))
            throw limitFailure(status, answer);
        const auto json = parseJson(answer);
        std::optional<AgentTurn> turn;
        try {
            if (json)
                turn = turnFromJson(*json);
        } catch (...) {
            throw AgentRuntimeException();
        }
        if (!turn)
            throw AgentRuntimeException();
        co_return std::move(*turn);
    }

    StrictUtf8Decoder decoder;
    SseStreamParser parser;
    QString reply;
    QString decoded;
    std::exception_ptr callerFailure;
    try {
        for (;;) {
            const auto chunk = co_await nextChunk(*exchange, timeouts.streamGap);
            if (!chunk)
                throw AgentRuntimeException::streamBroken(runId, lastEventId);
            if (!decoder.decode(*chunk, decoded))
                throw AgentRuntimeException::streamBroken(runId, lastEventId);
            parser.append(decoded);
            while (const auto event = parser.nextView()) {
                if (event->id) {
                    QString id = event->id->toString();
                    if (safeId(id))
                        lastEventId = std::move(id);
                }
                if (event->event == u"run") {
                    const QString id = event->data.trimmed().toString();
                    if (safeId(id))
                        runId = id;
                } else if (event->event == u"token") {
                    reply += event->data;
                    if (options.onDelta) {
                        // The caller's own failure (a save on the device) is
                        // not a broken stream: it leaves as it is.
                        try {
                            co_await options.onDelta(reply);
                        } catch (...) {
                            callerFailure = std::current_exception();
                            throw;
                        }
                    }
                } else if (event->event == u"done") {
                    const auto json = parseJson(event->data);
                    if (!json)
                        throw AgentRuntimeException::streamBroken(runId, lastEventId);
                    std::optional<AgentTurn> turn;
                    try {
                        turn = turnFromJson(*json);
                    } catch (...) {
                        throw AgentRuntimeException::streamBroken(runId, lastEventId);
                    }
                    if (!turn)
                        throw AgentRuntimeException();
                    co_return std::move(*turn);
                } else if (event->event == u"error") {
                    const auto json = parseJson(event->data);
                    const auto errorStatus =
                        json && json->isObject() ? jsonInteger(json->toObject().value(u"status")) : std::nullopt;
                    if (errorStatus)
                        throw limitFailure(*errorStatus, event->data.toString());
                    throw AgentRuntimeException::streamBroken(runId, lastEventId);
                }
            }
            // Only the unfinished block counts against the cap, so the same
            // text is taken or refused alike however its chunks fall.
            if (parser.overCap())
                throw AgentRuntimeException();
        }
    } catch (const AgentRuntimeException &) {
        throw;
    } catch (...) {
        if (callerFailure)
            throw;
        throw AgentRuntimeException::streamBroken(runId, lastEventId);
    }
}

QCoro::Task<QList<RunStep>> AgentRuntime::runEvents(std::optional<QString> lastEventId, QUrl origin, QString runId,
                                                   QString token) const
{
    const AgentRuntimeTimeouts timeouts = _timeouts; // the replay may outlive this client object
    const bool hasCursor = lastEventId && !lastEventId->isEmpty();
    if (!safeId(runId) || (hasCursor && !safeId(*lastEventId)))
        throw AgentRuntimeException();
    QList<std::pair<QString, QString>> query;
    if (hasCursor)
        query.append({QStringLiteral("after"), *lastEventId});
    QNetworkRequest request = make(serviceUrl(origin, u"/v1/runs/{}/events", {runId}, query), token);
    request.setRawHeader("accept", "text/event-stream");

    auto exchange = HttpExchange::start(std::move(request), "GET");
    try {
        co_await awaitHead(*exchange, timeouts.connect, timeouts.replay);
        const int status = exchange->status();
        // No character takes more than three bytes, so a longer body is over the cap for sure.
        const QByteArray body = co_await readWhole(*exchange, timeouts.replay,
                                                   status == 200 ? 3 * SseStreamParser::maxUnread : maxAnswerBytes);
        exchange.reset();
        const QString text = strictText(body);
        if (status != 200)
            throw limitFailure(status, text);
        if (text.size() > SseStreamParser::maxUnread)
            throw AgentRuntimeException();
        co_return parseSse(text);
    } catch (const AgentRuntimeException &) {
        throw;
    } catch (...) {
        throw AgentRuntimeException();
    }
}

} // namespace halvo
