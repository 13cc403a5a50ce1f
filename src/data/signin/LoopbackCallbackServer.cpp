/*
 * Takes the browser's return over plain sockets. Each new connection feeds onReadyRead(), which
 * collects bytes until the blank line that ends the request head and passes the head to answer()
 * once. That method picks the status, and for the first valid callback stores code and error
 * before emitting finished(). Every response goes through reply(), which also ends the connection,
 * so a socket carries one request at most.
 */
#include "data/signin/LoopbackCallbackServer.h"

#include "data/signin/SignInPage.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace halvo {

namespace {
// Per-connection state, kept on the socket itself so it dies with it: the
// request head read so far, and whether the connection was answered.
constexpr char bufferProperty[] = "halvoHead";
constexpr char answeredProperty[] = "halvoAnswered";
} // namespace

LoopbackCallbackServer::LoopbackCallbackServer(QObject *parent) : QObject(parent), _server(new QTcpServer(this))
{
    connect(_server, &QTcpServer::newConnection, this, &LoopbackCallbackServer::onNewConnection);
    connect(_server, &QTcpServer::acceptError, this, [this] {
        // Once a result stands, a later accept error neither changes it nor emits finished() a
        // second time.
        if (_callback || _failed)
            return;
        _failed = true;
        emit finished();
    });
}

LoopbackCallbackServer::~LoopbackCallbackServer()
{
    close();
}

bool LoopbackCallbackServer::listen()
{
    // Never all interfaces: only this machine may reach the callback.
    return _server->listen(QHostAddress::LocalHost, 0);
}

QString LoopbackCallbackServer::errorString() const
{
    return _server->errorString();
}

quint16 LoopbackCallbackServer::port() const
{
    return _server->serverPort();
}

void LoopbackCallbackServer::close()
{
    _server->close();
    const auto sockets = _server->findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        // Cut off first, so that flushing and closing cannot call back into onReadyRead() for a
        // socket about to be deleted.
        socket->disconnect(this);
        // An answer already written goes out before the close; anything still
        // waiting for a whole request is dropped.
        socket->flush();
        socket->close();
        delete socket;
    }
}

void LoopbackCallbackServer::onNewConnection()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before the connect above may raise no further signal, so they are
        // read right away.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LoopbackCallbackServer::onReadyRead(QTcpSocket *socket)
{
    if (socket->property(answeredProperty).toBool()) {
        // Already answered; whatever else the client sends is of no interest.
        socket->readAll();
        return;
    }
    QByteArray head = socket->property(bufferProperty).toByteArray();
    // A stored head has at most 8192 bytes, so this can still read at least 4. Those 4 leave room
    // for the blank line, and no more than 8196 bytes are ever held.
    head += socket->read(maxHeadBytes + 4 - head.size());
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maxHeadBytes) {
            socket->setProperty(answeredProperty, true);
            socket->setProperty(bufferProperty, QVariant());
            emit requestArrived();
            reply(socket, "HTTP/1.1 431 Request Header Fields Too Large");
        } else {
            socket->setProperty(bufferProperty, head);
        }
        return;
    }
    // Marked before answering, so bytes that arrive later are thrown away rather than read as a
    // second request.
    socket->setProperty(answeredProperty, true);
    socket->setProperty(bufferProperty, QVariant());
    socket->readAll();
    answer(socket, head.left(end));
}

void LoopbackCallbackServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
    const QList<QByteArray> parts = requestLine.split(' ');
    emit requestArrived();
    // A request line such as "GET /callback?code=x HTTP/1.1" splits into exactly three parts; an
    // extra space makes more and is refused.
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
        reply(socket, "HTTP/1.1 400 Bad Request");
        return;
    }
    const QByteArray target = parts[1];
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    // The first callback wins: a reload of the page gets 404 and cannot overwrite the stored code.
    if (path != "/callback" || _callback || _failed) {
        reply(socket, "HTTP/1.1 404 Not Found");
        return;
    }

    const QUrlQuery query(QString::fromLatin1(question < 0 ? QByteArray() : target.mid(question + 1)));
    Callback callback;
    // Percent escapes are decoded here, so "a%2Fb" becomes "a/b"; a missing item gives an empty
    // string.
    callback.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    callback.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    const QByteArray page = signInAnswerPage(!callback.code.isEmpty());
    // Written before finished() goes out, because a listener may react with close(), which sends
    // only what is already written.
    reply(socket, "HTTP/1.1 200 OK", "Content-Type: text/html; charset=utf-8\r\n", page);
    _callback = std::move(callback);
    emit finished();
}

void LoopbackCallbackServer::reply(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &extraHeaders,
                                   const QByteArray &body)
{
    // The extra headers must bring their own line ends. The length counts bytes, and is 0 for the
    // bare status answers.
    socket->write(statusLine + "\r\n" + extraHeaders + "Content-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    socket->flush();
    socket->disconnectFromHost();
}

} // namespace halvo
