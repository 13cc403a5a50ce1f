/*
 * Runs the plain HTTP exchanges of the service client, for JSON and for files. The JSON calls
 * share one path: jsonAnswer starts the exchange, waits for the head, reads the body and checks
 * the status, and jsonRequest then parses the bytes into an object. getBytes and putBytes drive
 * the exchange themselves, because they judge success and errors by other rules. While an exchange
 * is being read, an AgentRuntimeException passes through unchanged and a failure of another type
 * becomes the empty one.
 */
#include "data/runtime/AgentRuntime.h"

#include "data/runtime/RequestSteps.h"
#include "data/runtime/StrictUtf8Decoder.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace halvo {

using namespace requests;

namespace {

// Bounds how many chunks getBytes reads of an error answer, so an endless error body cannot hold
// the request. It counts chunks, not bytes.
constexpr int maxErrorChunks = 4'096;

// Returns the body as an object or throws the empty failure. An empty body, an array or a bare
// value is refused as well, so callers can look up keys without checking the type.
QJsonObject jsonObjectOrFail(const QByteArray &body)
{
    // Strict UTF-8 first: QJsonDocument alone would not tell us why it failed.
    if (!StrictUtf8Decoder::decodeAll(body))
        throw AgentRuntimeException();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AgentRuntimeException();
    return document.object();
}

} // namespace

AgentRuntime::AgentRuntime(AgentRuntimeTimeouts timeouts) : _timeouts(timeouts) {}

const AgentRuntime &agentRuntime()
{
    // Built on the first call and shared by all later ones, which works because the client holds
    // only its time limits.
    static const AgentRuntime runtime;
    return runtime;
}

namespace {

// The common path of every JSON request, up to the answer's bytes. `exactly200`
// is getJson's stricter success rule.
QCoro::Task<QByteArray> jsonAnswer(QNetworkRequest request, QByteArray verb, QByteArray body,
                                   AgentRuntimeTimeouts::ms connect, AgentRuntimeTimeouts::ms phase, bool exactly200)
{
    auto exchange = HttpExchange::start(std::move(request), verb, body);
    try {
        co_await awaitHead(*exchange, connect, phase);
        const QByteArray answer = co_await readWhole(*exchange, phase);
        // Has to be read before the reset below, which gives up the exchange.
        const int status = exchange->status();
        exchange.reset(); // the answer is in: close at once
        // A 201 answer therefore fails a GET but passes a POST.
        if (exactly200 ? status != 200 : !isSuccess(status))
            throw AgentRuntime::limitFailure(status, strictText(answer));
        co_return answer;
    } catch (const AgentRuntimeException &) {
        // Passed on untouched, so the status and text set by limitFailure survive; the next
        // handler would replace them with the empty failure.
        throw;
    } catch (...) {
        throw AgentRuntimeException();
    }
}

QCoro::Task<QJsonObject> jsonRequest(QNetworkRequest request, QByteArray verb, QByteArray body,
                                     AgentRuntimeTimeouts::ms connect, AgentRuntimeTimeouts::ms phase,
                                     bool exactly200)
{
    const QByteArray answer
        = co_await jsonAnswer(std::move(request), std::move(verb), std::move(body), connect, phase, exactly200);
    co_return jsonObjectOrFail(answer);
}

} // namespace

QCoro::Task<QJsonObject> AgentRuntime::getJson(QUrl address, QString token) const
{
    // The time limits are copied into the inner coroutine's parameters before it first waits, so
    // this client object may go away meanwhile.
    co_return co_await jsonRequest(make(address, token), "GET", {}, _timeouts.connect, _timeouts.getJson, true);
}

QCoro::Task<QByteArray> AgentRuntime::getJsonBytes(QUrl address, QString token) const
{
    co_return co_await jsonAnswer(make(address, token), "GET", {}, _timeouts.connect, _timeouts.getJson, true);
}

QCoro::Task<QJsonObject> AgentRuntime::postJson(QUrl address, std::optional<QString> token, QByteArray jsonBody,
                                                JsonRequestOptions options) const
{
    QByteArray verb = "POST";
    if (options.method == u"PATCH")
        verb = "PATCH";
    else if (options.method == u"DELETE")
        verb = "DELETE";
    QNetworkRequest request = make(address, token);
    setJsonBody(request, jsonBody);
    // One value serves for two waits, the head and then the body, each counted anew.
    const auto phase = options.timeout.value_or(_timeouts.jsonRequest);
    co_return co_await jsonRequest(std::move(request), verb, jsonBody, _timeouts.connect, phase, false);
}

QCoro::Task<QJsonObject> AgentRuntime::deleteJson(QUrl address, QString token, QByteArray jsonBody) const
{
    co_return co_await postJson(std::move(address), std::move(token), std::move(jsonBody),
                                {.method = QStringLiteral("DELETE")});
}

QCoro::Task<QJsonObject> AgentRuntime::postPublic(QUrl base, QString path, QByteArray jsonBody) const
{
    // Only the path is replaced; a query already on the base stays.
    base.setPath(path);
    co_return co_await postJson(std::move(base), std::nullopt, std::move(jsonBody));
}

QCoro::Task<QByteArray> AgentRuntime::getBytes(QUrl address, QString token) const
{
    const AgentRuntimeTimeouts timeouts = _timeouts; // the request may outlive this client object
    auto exchange = HttpExchange::start(make(address, token), "GET");
    try {
        co_await awaitHead(*exchange, timeouts.connect, timeouts.bytesHead);
        const int status = exchange->status();
        if (status != 200) {
            // The error body only serves to find a known text: its first chunks are
            // enough, read leniently.
            QStringDecoder lenient(QStringDecoder::Utf8);
            QString text;
            for (int chunks = 0; chunks < maxErrorChunks; ++chunks) {
                const auto chunk = co_await nextChunk(*exchange, timeouts.bytesGap);
                if (!chunk)
                    break;
                // The decoder keeps its state between calls, so a character split over two chunks
                // is still read whole. That is why it is created outside the loop.
                text += lenient.decode(*chunk);
            }
            exchange.reset();
            throw limitFailure(status, text);
        }
        // A JSON answer here is an error, not a file.
        if (namesJson(exchange->contentType()))
            throw AgentRuntimeException();
        QByteArray bytes;
        for (;;) {
            // The time limit applies to each chunk, so a long download may go on as long as data
            // keeps coming.
            const auto chunk = co_await nextChunk(*exchange, timeouts.bytesGap);
            if (!chunk)
                break;
            // Checked before appending, so the buffer stays within the limit: exactly 67'108'864
            // bytes pass, one more fails.
            if (bytes.size() + chunk->size() > maxDownloadBytes)
                throw AgentRuntimeException();
            bytes += *chunk;
        }
        co_return bytes;
    } catch (const AgentRuntimeException &) {
        throw;
    } catch (...) {
        throw AgentRuntimeException();
    }
}

QCoro::Task<QJsonObject> AgentRuntime::putBytes(QUrl address, QString token, QByteArray bytes) const
{
    const AgentRuntimeTimeouts timeouts = _timeouts; // the request may outlive this client object
    QNetworkRequest request = make(address, token);
    request.setRawHeader("content-type", "application/octet-stream");
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    auto exchange = HttpExchange::start(std::move(request), "PUT", bytes);
    try {
        co_await awaitHead(*exchange, timeouts.connect, timeouts.uploadHead);
        // The answer body gets a time limit too: a service that sends the head
        // and then stalls must not hold the upload open for ever.
        const QByteArray answer = co_await readWhole(*exchange, timeouts.uploadBody);
        const int status = exchange->status();
        exchange.reset();
        // Parsed before the status is looked at, since success and failure both need the object.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
        const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
        // A 201 without a JSON object falls through and ends as the empty failure, because nothing
        // sets a message.
        if (status == 201 && isObject)
            co_return document.object();
        // Upload errors are shown as the service words them.
        AgentRuntimeException::Fields fields;
        if (isObject && document.object().value(u"error").isString())
            fields.message = document.object().value(u"error").toString();
        throw AgentRuntimeException(std::move(fields));
    } catch (const AgentRuntimeException &) {
        throw;
    } catch (...) {
        throw AgentRuntimeException();
    }
}

} // namespace halvo
