#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace halvo::test {

// A real HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that plays a
// scripted agent service. Routes are matched by method and a path pattern
// (a regular expression matched against the whole decoded path); the newest
// matching route wins, and a route may answer a fixed number of times before
// it falls through to older ones. Unmatched requests get 404.
class FakeAgentService : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString path;          // decoded path
        QByteArray rawPath;    // path as sent, still percent-encoded
        QUrlQuery query;
        QByteArray rawQuery;
        QHash<QByteArray, QByteArray> headers; // lower-cased names
        QByteArray body;
        QJsonValue json() const; // body parsed as JSON (Undefined when it is not)
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    struct Chunk {
        QByteArray bytes;
        int delayMs = 0; // wait before sending this chunk
    };

    // What a route answers.
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;            // sent whole, with Content-Length (unless chunks are used)
        QList<Chunk> chunks;        // when set: sent in order without Content-Length, then closed
        bool stallHead = false;     // accept the request, never answer
        bool stallBody = false;     // send head (and chunks), then never finish
        bool cut = false;           // close the connection after the chunks (or at once), mid-answer
        int headDelayMs = 0;        // wait before sending the head
        // A stream that follows state kept elsewhere: asked for each next chunk
        // once the previous one is out; none ends the stream. A chunk without
        // bytes only waits its delay before the source is asked again.
        std::function<std::optional<Chunk>()> source;

        static Reply json(int status, const QJsonValue &body);
        static Reply json(int status, const QByteArray &rawJson);
        static Reply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
        // A JSON answer whose body is held back until `*open` is set: the
        // request stays in flight for as long as the test needs.
        static Reply heldJson(int status, const QByteArray &rawJson, std::shared_ptr<bool> open);
        // An event stream: "text/event-stream" head, then the chunks.
        static Reply events(const QList<Chunk> &chunks);
        static Reply stalled();
    };

    using Responder = std::function<Reply(const Request &)>;

    // Listens on a port that the system chooses; failing that is fatal.
    explicit FakeAgentService(QObject *parent = nullptr);
    // Listens on the given port; isListening() and listenError() tell how that went.
    FakeAgentService(quint16 port, QObject *parent);
    ~FakeAgentService() override;

    bool isListening() const;
    QString listenError() const;
    // Off: requests are answered but not kept (a long-running service would
    // otherwise hold every body it was sent, passwords included).
    void setRecording(bool on) { _recording = on; }

    // "http://127.0.0.1:<port>"
    QString origin() const;
    QUrl url(const QString &pathAndQuery = {}) const;
    quint16 port() const;

    // Adds a route. `times` < 0: answers for ever.
    void on(const QString &method, const QString &pathPattern, Reply reply, int times = -1);
    void on(const QString &method, const QString &pathPattern, Responder responder, int times = -1);
    void clearRoutes();

    const QList<Request> &requests() const { return _requests; }
    QList<Request> requestsTo(const QString &method, const QString &pathPattern) const;
    void clearRequests() { _requests.clear(); }
    // Connections currently open (to check that clients close theirs).
    int openConnections() const;
    // The requests whose answer went out whole (or was cut as the route says)
    // and whose connection has closed, in that order. A test that checks that
    // a late answer changes nothing waits for it here first.
    QList<Request> deliveredTo(const QString &method, const QString &pathPattern) const;

    // A path the service answers at once with an empty JSON object, whatever
    // the routes, and keeps out of requests() and deliveredTo(): the tests'
    // own request for a round trip (see ControllerFixture::roundTrip).
    static QString roundTripPath() { return QStringLiteral("/_test/round-trip"); }
    // No connection waits to be taken and every one taken has sent its whole
    // request: whatever the service was sent so far has been read.
    bool hasReadAllItWasSent() const;

signals:
    void requestReceived(const halvo::test::FakeAgentService::Request &request);

private:
    struct Route;
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void sendReply(QTcpSocket *socket, const Reply &reply);
    void sendChunks(QTcpSocket *socket, const Reply &reply, qsizetype index);
    void sendFromSource(QTcpSocket *socket, const Reply &reply);
    void finish(QTcpSocket *socket, const Reply &reply);
    void drop(QTcpSocket *socket);

    QTcpServer *_server = nullptr;
    QList<std::shared_ptr<Route>> _routes;
    QList<Request> _requests;
    QHash<QTcpSocket *, QByteArray> _buffers; // sockets still waiting for a whole request
    QSet<QTcpSocket *> _open;
    QHash<QTcpSocket *, Request> _answering; // requests whose answer has begun
    QSet<QTcpSocket *> _closing;             // connections this side has closed
    QList<Request> _delivered;
    bool _recording = true;
};

} // namespace halvo::test

// Lets tests put replies into their tables of cases.
Q_DECLARE_METATYPE(halvo::test::FakeAgentService::Reply)
