#pragma once
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace halvo {

// A transport failure: no connection, a time-out, a broken connection. Each
// operation turns it into its own failure.
struct TransportError {};

// One HTTP request on a connection of its own, with a phase timer that the
// reading coroutine arms for each wait. The coroutine checks the state, and
// when it must wait, `co_await changed()` resumes it on the next sign of
// progress (connection, head, data, end) or when the armed timer runs out.
//
// Closing disconnects the reply before aborting it: abort() emits finished
// synchronously, and that must never resume a coroutine that is still on
// the stack.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    HttpExchange(QNetworkRequest request, const QByteArray &verb, const QByteArray &body);
    ~HttpExchange() override;

    struct Awaiter {
        HttpExchange *exchange;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { exchange->_waiting = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter changed() { return Awaiter{this}; }

    // (Re)starts the phase timer; clears an earlier time-out.
    void arm(std::chrono::milliseconds duration);
    void disarm();
    bool timedOut() const { return _timedOut; }

    bool connected() const { return _connected || _headArrived || _finished; }
    bool headArrived() const { return _headArrived; }
    bool finished() const { return _finished; }
    // The connection failed (beyond an HTTP status the service chose), or was closed here.
    bool transportFailed() const;
    int status() const { return _status; }
    QByteArray contentType() const;
    qint64 available() const;
    QByteArray readAvailable();

    // Stops the request at once, without waiting for data in flight. Safe to
    // call more than once.
    void close();
    // Closes from outside the reading coroutine (a stopped reply stream): the
    // waiting coroutine is resumed from the event loop and sees the failure.
    void cancel();

    // Owning handle for a coroutine: closes and frees the exchange when the
    // coroutine ends, however it ends.
    struct Closer {
        void operator()(HttpExchange *exchange) const
        {
            exchange->close();
            exchange->deleteLater();
        }
    };
    using Handle = std::unique_ptr<HttpExchange, Closer>;
    static Handle start(QNetworkRequest request, const QByteArray &verb, const QByteArray &body = {});

private:
    void wake();
    void onMetaData();

    QNetworkAccessManager *_manager = nullptr;
    QPointer<QNetworkReply> _reply;
    QTimer _timer;
    std::coroutine_handle<> _waiting;
    int _status = 0;
    bool _connected = false;
    bool _headArrived = false;
    bool _finished = false;
    bool _timedOut = false;
    bool _closed = false;
    bool _transportError = false;
};

} // namespace halvo
