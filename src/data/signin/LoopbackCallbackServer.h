#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

namespace halvo {

// The app's side of a browser sign-in: a tiny HTTP server on 127.0.0.1 that
// waits for the browser to come back to "/callback". It answers every other
// request with 404 and serves exactly one callback.
class LoopbackCallbackServer : public QObject {
    Q_OBJECT
public:
    struct Callback {
        QString code;
        QString error;
    };

    // A request head larger than this is refused; the server never buffers more.
    static constexpr qsizetype maxHeadBytes = 8 * 1024;

    explicit LoopbackCallbackServer(QObject *parent = nullptr);
    ~LoopbackCallbackServer() override;

    // Binds the IPv4 loopback address only, on a port the system picks.
    bool listen();
    QString errorString() const;
    quint16 port() const;

    // Stops listening and drops every open connection at once.
    void close();

    const std::optional<Callback> &callback() const { return _callback; }
    bool failed() const { return _failed; }

signals:
    // Any request arrived (including the callback).
    void requestArrived();
    // The callback arrived, or the server cannot take requests any more.
    void finished();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &head);
    static void reply(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &extraHeaders = {},
                      const QByteArray &body = {});

    QTcpServer *_server = nullptr;
    std::optional<Callback> _callback;
    bool _failed = false;
};

} // namespace halvo
