/*
 * Plays a scripted HTTP/1.1 service on the loopback address, one request per connection. Bytes
 * collect in _buffers until onReadyRead can build a whole Request; answer then picks a route, and
 * sendReply writes the reply or hands a stream to sendChunks or sendFromSource, which use timers
 * for their waits. Once a socket has closed, drop does the bookkeeping. _open tells whether a
 * socket may still be written to, and _closing must be marked before this side ends an answer,
 * because drop reads it to decide whether that answer was delivered. A running Qt event loop is
 * needed throughout.
 */
#include "service_core/FakeAgentService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace halvo::test {

// A spent route, with remaining at 0, stays in the list and is skipped by answer. Routes are held
// by shared pointer, so one can outlive its place in the list while its responder runs.
struct FakeAgentService::Route {
    QString method;
    QRegularExpression pattern;
    Responder responder;
    int remaining; // < 0: for ever
};

namespace {

// A status without an entry still gets a phrase, so the status line keeps its three parts: 418
// gives "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The size is written in hexadecimal, so 26 bytes start with "1a". Empty input would give "0",
// which marks the end of a chunked body; callers therefore skip empty chunks.
QByteArray chunkFrame(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Incomplete means that more bytes may still make the body valid, so the caller keeps its buffer;
// Bad is final and is answered with 400.
enum class Parse { Incomplete, Done, Bad };

// Reads a chunked body starting at `from`; on success `end` is the offset after it.
Parse parseChunked(const QByteArray &data, qsizetype from, QByteArray &body, qsizetype &end)
{
    // Nothing is kept between calls: with more data the parse starts again at `from` and rebuilds
    // the body. For "4\r\nWiki\r\n0\r\n\r\n" from 0, the size line ends at 1, the data is bytes 3
    // to 6, the zero chunk's line starts at 9, and `end` becomes 14.
    qsizetype pos = from;
    body.clear();
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return Parse::Incomplete;
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        // A size line may carry extensions after a semicolon: "5;name=x" is read as 5.
        if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Parse::Bad;
        pos = lineEnd + 2;
        if (size == 0) {
            // Skip trailers up to the empty line.
            for (;;) {
                const qsizetype trailerEnd = data.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return Parse::Incomplete;
                // A line break right at the current position means the line has no text, which
                // ends the trailers.
                const bool empty = trailerEnd == pos;
                pos = trailerEnd + 2;
                if (empty) {
                    end = pos;
                    return Parse::Done;
                }
            }
        }
        // Waits for the chunk's bytes and the two bytes of the line break after them, so that pos
        // lands on the next size line.
        if (data.size() < pos + size + 2)
            return Parse::Incomplete;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

QJsonValue FakeAgentService::Request::json() const
{
    // Wrapped in an array so that bare scalars parse too.
    QJsonParseError error{};
    // The size check below rejects what the wrapping would let through: an empty body becomes "[]"
    // with no element, and "1,2" becomes an array of two. Both give Undefined, while "3" gives the
    // number 3.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().first();
}

FakeAgentService::Reply FakeAgentService::Reply::json(int status, const QJsonValue &body)
{
    QByteArray bytes;
    if (body.isObject())
        bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        bytes = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else {
        // QJsonDocument holds only an object or an array, so a scalar is written inside an array
        // and the brackets are cut off again: "[true]" becomes "true".
        bytes = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
        bytes = bytes.mid(1, bytes.size() - 2);
    }
    // bytes is a QByteArray, so this picks the raw overload and does not call itself.
    return json(status, bytes);
}

FakeAgentService::Reply FakeAgentService::Reply::json(int status, const QByteArray &rawJson)
{
    return text(status, rawJson, "application/json");
}

FakeAgentService::Reply FakeAgentService::Reply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(contentType)));
    reply.body = body;
    return reply;
}

FakeAgentService::Reply FakeAgentService::Reply::heldJson(int status, const QByteArray &rawJson, std::shared_ptr<bool> open)
{
    // The body stays empty here because the text goes out through the source, which sendReply
    // treats as a stream.
    Reply reply = json(status, QByteArray());
    // The length is known from the start, as a service that holds its answer
    // would say it: the body's end is then its length, not the connection's
    // close (a POST answered up to a close can read to Qt as a connection that
    // closed before its answer, which it would send again).
    reply.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(rawJson.size())));
    // Shared because a Reply is copied on its way through routes and timers: the copies must agree
    // on whether the body has gone out. It also means that one held reply gives its body once.
    auto sent = std::make_shared<bool>(false);
    reply.source = [rawJson, open, sent]() -> std::optional<Chunk> {
        if (*sent)
            return std::nullopt;
        // An empty chunk writes nothing and has the source asked again after 5 ms, so setting
        // *open takes effect within about that time.
        if (!*open)
            return Chunk{{}, 5};
        *sent = true;
        return Chunk{rawJson, 0};
    };
    return reply;
}

FakeAgentService::Reply FakeAgentService::Reply::events(const QList<Chunk> &chunks)
{
    // The status stays at the default 200. With an empty list the reply does not count as a stream
    // and goes out with a Content-Length of 0.
    Reply reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    reply.chunks = chunks;
    return reply;
}

FakeAgentService::Reply FakeAgentService::Reply::stalled()
{
    // sendReply returns at once for this flag, so the socket stays open until the client leaves or
    // the service is destroyed.
    Reply reply;
    reply.stallHead = true;
    return reply;
}

// The delegated constructor has already tried to listen when the body runs; port 0 lets the system
// choose.
FakeAgentService::FakeAgentService(QObject *parent) : FakeAgentService(0, parent)
{
    if (!isListening())
        qFatal("FakeAgentService: cannot listen on 127.0.0.1: %s", qPrintable(listenError()));
}

// A failed listen is not reported here: callers of this constructor must ask isListening() before
// they use the address.
FakeAgentService::FakeAgentService(quint16 port, QObject *parent) : QObject(parent), _server(new QTcpServer(this))
{
    connect(_server, &QTcpServer::newConnection, this, &FakeAgentService::onNewConnection);
    _server->listen(QHostAddress::LocalHost, port);
}

bool FakeAgentService::isListening() const
{
    return _server->isListening();
}

QString FakeAgentService::listenError() const
{
    return _server->errorString();
}

FakeAgentService::~FakeAgentService()
{
    // Sockets emit disconnected while they die; keep that away from our half-destroyed state.
    const auto sockets = _open;
    // Walks a copy of the set. Each socket is disconnected from this object before abort(), since
    // the signals from abort() would otherwise reach drop, which changes _open and schedules a
    // second deletion.
    for (QTcpSocket *socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
    _open.clear();
    _buffers.clear();
}

QString FakeAgentService::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl FakeAgentService::url(const QString &pathAndQuery) const
{
    return QUrl(origin() + pathAndQuery);
}

quint16 FakeAgentService::port() const
{
    // The port really bound, also when 0 was asked for; it is 0 while the server is not listening.
    return _server->serverPort();
}

void FakeAgentService::on(const QString &method, const QString &pathPattern, Reply reply, int times)
{
    // A fixed reply becomes a responder that returns a copy per request, so answer has one kind of
    // route to deal with.
    on(method, pathPattern, Responder([reply](const Request &) { return reply; }), times);
}

void FakeAgentService::on(const QString &method, const QString &pathPattern, Responder responder, int times)
{
    auto route = std::make_shared<Route>();
    // answer compares methods exactly, and onReadyRead upper-cases the request's method, so the
    // route's must be upper case too.
    route->method = method.toUpper();
    // Anchoring makes the pattern cover the whole path: "/runs" does not match "/runs/7".
    route->pattern = QRegularExpression(QRegularExpression::anchoredPattern(pathPattern));
    Q_ASSERT_X(route->pattern.isValid(), "FakeAgentService::on", "invalid path pattern");
    route->responder = std::move(responder);
    route->remaining = times;
    _routes.append(route);
}

void FakeAgentService::clearRoutes()
{
    // Answers already under way go on, because their timers hold their own copies of the Reply.
    _routes.clear();
}

QList<FakeAgentService::Request> FakeAgentService::requestsTo(const QString &method, const QString &pathPattern) const
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(pathPattern));
    QList<Request> result;
    for (const auto &request : _requests)
        if (request.method.compare(method, Qt::CaseInsensitive) == 0 && pattern.match(request.path).hasMatch())
            result.append(request);
    return result;
}

int FakeAgentService::openConnections() const
{
    int count = 0;
    // A socket stays in _open until drop runs, also while it is closing, so the state is checked
    // as well.
    for (QTcpSocket *socket : _open)
        if (socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    return count;
}

void FakeAgentService::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        _open.insert(socket);
        _buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                drop(socket);
        });
        // Bytes that came in before readyRead was connected would raise no signal of their own
        // here, so they are read now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeAgentService::drop(QTcpSocket *socket)
{
    // Both disconnected and errorOccurred can lead here for one socket; the second call finds it
    // gone from _open and does nothing.
    if (!_open.remove(socket))
        return;
    _buffers.remove(socket);
    const auto answering = _answering.find(socket);
    if (answering != _answering.end()) {
        // Only an answer that this side ended counts as delivered. If the client leaves first, the
        // socket is not in _closing and the request is just forgotten.
        if (_closing.contains(socket) && _recording)
            _delivered.append(answering.value());
        _answering.erase(answering);
    }
    _closing.remove(socket);
    // Deletion waits for the event loop because this runs inside one of the socket's own signals.
    socket->deleteLater();
}

bool FakeAgentService::hasReadAllItWasSent() const
{
    // A connection stays in _buffers from its acceptance until its request is whole.
    return !_server->hasPendingConnections() && _buffers.isEmpty();
}

QList<FakeAgentService::Request> FakeAgentService::deliveredTo(const QString &method, const QString &pathPattern) const
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(pathPattern));
    QList<Request> found;
    for (const Request &request : _delivered)
        if (request.method.compare(method, Qt::CaseInsensitive) == 0 && pattern.match(request.path).hasMatch())
            found.append(request);
    return found;
}

void FakeAgentService::onReadyRead(QTcpSocket *socket)
{
    auto it = _buffers.find(socket);
    if (it == _buffers.end()) {
        // Already answered (one request per connection): ignore what follows.
        socket->readAll();
        return;
    }
    QByteArray &data = it.value();
    // A request may arrive in pieces. The buffer grows with each call, and the parse below starts
    // over until head and body are whole.
    data += socket->readAll();

    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // A request line needs exactly three parts, such as "GET /runs HTTP/1.1"; other input gets a
    // 400 and does not reach the routes or the request log.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        _buffers.remove(socket);
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }

    Request request;
    request.method = QString::fromLatin1(requestLine[0]).toUpper();
    const QByteArray target = requestLine[1];
    // Split before decoding, so that an encoded question mark stays in the path: "/a%3Fb?x=1"
    // gives the path "/a?b" and the raw query "x=1".
    const qsizetype question = target.indexOf('?');
    request.rawPath = question < 0 ? target : target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    request.query = QUrlQuery(QString::fromLatin1(request.rawQuery));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with nothing before it, are skipped. Names are stored in lower
        // case to suit Request::header(), and a repeated header keeps its last value.
        if (colon <= 0)
            continue;
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }

    const qsizetype bodyStart = headEnd + 4;
    // Chunked encoding is looked at first, so a Content-Length sent along with it is ignored.
    if (request.header("transfer-encoding").toLower().contains("chunked")) {
        qsizetype end = 0;
        switch (parseChunked(data, bodyStart, request.body, end)) {
        case Parse::Incomplete:
            return;
        case Parse::Bad:
            _buffers.remove(socket);
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        case Parse::Done:
            break;
        }
    } else {
        // A missing or unreadable length reads as 0, which gives an empty body and lets a plain
        // GET through as soon as its head is in.
        const qint64 length = request.header("content-length").toLongLong();
        if (data.size() - bodyStart < length)
            return;
        request.body = data.mid(bodyStart, length);
    }

    // Ends the reading phase: later bytes are discarded, and hasReadAllItWasSent() no longer waits
    // for this socket. `data` refers into _buffers and must not be used after this line; the
    // request holds its own copies.
    _buffers.remove(socket);
    // Replied to without going through answer, so the socket does not enter _answering and drop
    // has nothing to record.
    if (request.method == QLatin1String("GET") && request.path == roundTripPath()) {
        sendReply(socket, Reply::json(200, QByteArray("{}")));
        return;
    }
    if (_recording)
        _requests.append(request);
    // Slots on the signal run arbitrary code and may delete the socket; the guard is then null and
    // no answer is tried.
    QPointer<QTcpSocket> guard(socket);
    emit requestReceived(request);
    if (guard)
        answer(socket, request);
}

void FakeAgentService::answer(QTcpSocket *socket, const Request &request)
{
    // Stored before a reply is sent, since drop takes the request from here when the connection
    // closes. This covers the 404 below as well.
    _answering.insert(socket, request);
    // Newest route first.
    for (qsizetype i = _routes.size() - 1; i >= 0; --i) {
        // The copied pointer keeps the route alive even if its responder calls clearRoutes().
        const std::shared_ptr<Route> route = _routes[i];
        if (route->remaining == 0 || route->method != request.method || !route->pattern.match(request.path).hasMatch())
            continue;
        // Counted down before the responder runs. With times = 1 the first request brings this to
        // 0 and the second falls through to an older route; negative counts stay as they are.
        if (route->remaining > 0)
            --route->remaining;
        sendReply(socket, route->responder(request));
        return;
    }
    sendReply(socket, Reply::json(404, QByteArray(R"({"error":"not found"})")));
}

void FakeAgentService::sendReply(QTcpSocket *socket, const Reply &reply)
{
    if (reply.stallHead)
        return;
    // The delay is cleared in the copy, or the delayed call would start the same wait again.
    if (reply.headDelayMs > 0) {
        Reply rest = reply;
        rest.headDelayMs = 0;
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.headDelayMs, this, [this, guard, rest] {
            if (guard && _open.contains(guard.data()))
                sendReply(guard.data(), rest);
        });
        return;
    }

    const bool streamed = !reply.chunks.isEmpty() || reply.source;
    // A cut stream is framed as chunked so the client can tell the cut from a normal end.
    const bool chunkedFraming = streamed && reply.cut;
    // The head settles how the client finds the end of the body. A cut stream is chunked, an
    // ordinary stream ends when the connection closes unless its headers give a length, and a
    // plain body gets a Content-Length. A stalled reply with an empty body gets no added length,
    // so the client goes on waiting.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (chunkedFraming)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!streamed && !hasHeader(reply.headers, "content-length") && (!reply.body.isEmpty() || !reply.stallBody))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    // The connection closes without even a status line, so the client sees no HTTP answer.
    if (reply.cut && !streamed && reply.body.isEmpty()) {
        // Cut before any answer.
        _closing.insert(socket);
        socket->disconnectFromHost();
        return;
    }
    socket->write(head);
    if (streamed) {
        sendChunks(socket, reply, 0);
        return;
    }
    // The head has promised the full length, so half of it leaves the client short: of 10 bytes 5
    // are sent, of 5 only 2. A cut then closes, while a stall keeps the connection open.
    if (reply.cut || reply.stallBody) {
        // Only part of the promised body.
        socket->write(reply.body.left(reply.body.size() / 2));
        if (reply.cut) {
            _closing.insert(socket);
            socket->disconnectFromHost();
        }
        return;
    }
    socket->write(reply.body);
    // Marked before the disconnect because the socket may report its closing during that call.
    // disconnectFromHost() still sends the bytes waiting in the socket before it closes.
    _closing.insert(socket);
    socket->disconnectFromHost();
}

void FakeAgentService::sendChunks(QTcpSocket *socket, const Reply &reply, qsizetype index)
{
    // A source takes precedence, so a reply that has both ignores its list of chunks.
    if (reply.source) {
        sendFromSource(socket, reply);
        return;
    }
    if (index >= reply.chunks.size()) {
        finish(socket, reply);
        return;
    }
    const Chunk &chunk = reply.chunks[index];
    QPointer<QTcpSocket> guard(socket);
    // Holds its own copy of the reply, since the caller's may be gone when a timer fires. The
    // guard catches a deleted socket, and _open one that was dropped but is still waiting for
    // deletion.
    auto send = [this, guard, reply, index] {
        if (!guard || !_open.contains(guard.data()))
            return;
        const QByteArray &bytes = reply.chunks[index].bytes;
        // An empty chunk serves as a pure wait; framed, it would end the chunked body early.
        if (!bytes.isEmpty())
            guard->write(reply.cut ? chunkFrame(bytes) : bytes);
        guard->flush();
        sendChunks(guard.data(), reply, index + 1);
    };
    // A chunk without a delay is sent within this same call, so a run of them is written before
    // control returns to the event loop.
    if (chunk.delayMs > 0)
        QTimer::singleShot(chunk.delayMs, this, send);
    else
        send();
}

void FakeAgentService::sendFromSource(QTcpSocket *socket, const Reply &reply)
{
    // Asked once per chunk, and only after the previous one has been written, so the source can
    // follow state that changes in between.
    const std::optional<Chunk> chunk = reply.source();
    if (!chunk) {
        finish(socket, reply);
        return;
    }
    // Always through the event loop, so that a source with many chunks due at
    // once never deepens the stack.
    QPointer<QTcpSocket> guard(socket);
    // A negative delay counts as 0. The bytes are captured by value because the chunk is gone when
    // the timer fires.
    QTimer::singleShot(std::max(chunk->delayMs, 0), this, [this, guard, reply, bytes = chunk->bytes] {
        if (!guard || !_open.contains(guard.data()))
            return;
        if (!bytes.isEmpty()) {
            guard->write(reply.cut ? chunkFrame(bytes) : bytes);
            guard->flush();
        }
        sendFromSource(guard.data(), reply);
    });
}

void FakeAgentService::finish(QTcpSocket *socket, const Reply &reply)
{
    // The connection stays open and unmarked, so the client sees a stream without an end, and the
    // request does not count as delivered if the client then leaves.
    if (reply.stallBody)
        return;
    // A cut leaves out the closing zero-length chunk.
    _closing.insert(socket);
    socket->disconnectFromHost();
}

} // namespace halvo::test
