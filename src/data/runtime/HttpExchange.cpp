#include "data/runtime/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstring>

namespace halvo {

namespace {

// Errors of the connection itself, as opposed to the errors Qt derives from
// an HTTP status of 400 or more that the service chose to send (those are
// spread over several ranges: 400 becomes a protocol error, 407 a proxy one).
bool isTransportError(QNetworkReply::NetworkError error, int status)
{
    const int code = int(error);
    if (code == 0)
        return false;
    if (status < 400)
        return true;
    return code < 100;
}

// The body of a request that changes data, readable once only. When a
// connection closes before any answer, Qt's HTTP stack sends the request again
// on its own, rewinding the body first; this body refuses to be rewound, so
// the request fails instead (ContentReSendError). The service may have
// carried out the first sending: it must not get a second one.
class OnceOnlyBody : public QIODevice {
public:
    explicit OnceOnlyBody(QByteArray bytes) : _bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return _bytes.size() - _read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (_read >= _bytes.size())
            return -1;
        const qint64 count = std::min<qint64>(maxSize, _bytes.size() - _read);
        std::memcpy(data, _bytes.constData() + _read, size_t(count));
        _read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _read = 0;
};

} // namespace

HttpExchange::HttpExchange(QNetworkRequest request, const QByteArray &verb, const QByteArray &body)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _timedOut = true;
        wake();
    });

    // A manager per request: each request gets a connection of its own, and
    // no cookie or cached credential carries over to the next.
    _manager = new QNetworkAccessManager(this);
    // Never follow a redirect to another origin: it would take the bearer token along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkReply *reply = nullptr;
    if (verb == "GET" && body.isEmpty()) {
        // Reading is safe to repeat: Qt may send it again on a closed connection.
        reply = _manager->get(request);
    } else {
        // Everything else reaches the service at most once. Qt streams a body
        // that it may not buffer only with its length given.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *once = new OnceOnlyBody(body);
        reply = _manager->sendCustomRequest(request, verb, once);
        once->setParent(reply); // Qt reads it until the reply has finished
    }
    _reply = reply;

    const auto markConnected = [this] {
        if (!_connected) {
            _connected = true;
            wake();
        }
    };
    connect(reply, &QNetworkReply::requestSent, this, markConnected);
    connect(reply, &QNetworkReply::uploadProgress, this, [markConnected](qint64 sent, qint64) {
        if (sent > 0)
            markConnected();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        onMetaData();
        wake();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        onMetaData();
        wake();
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        onMetaData();
        _finished = true;
        if (_reply && isTransportError(_reply->error(), _headArrived ? _status : 0))
            _transportError = true;
        _timer.stop();
        wake();
    });
}

HttpExchange::~HttpExchange()
{
    close();
}

HttpExchange::Handle HttpExchange::start(QNetworkRequest request, const QByteArray &verb, const QByteArray &body)
{
    return Handle(new HttpExchange(std::move(request), verb, body));
}

void HttpExchange::onMetaData()
{
    if (_headArrived || !_reply)
        return;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        _status = status.toInt();
        _headArrived = true;
        _connected = true;
    }
}

void HttpExchange::arm(std::chrono::milliseconds duration)
{
    _timedOut = false;
    _timer.start(duration);
}

void HttpExchange::disarm()
{
    _timer.stop();
    _timedOut = false;
}

bool HttpExchange::transportFailed() const
{
    return _transportError || _closed;
}

QByteArray HttpExchange::contentType() const
{
    return _reply ? _reply->rawHeader("Content-Type") : QByteArray();
}

qint64 HttpExchange::available() const
{
    return _reply && !_closed ? _reply->bytesAvailable() : 0;
}

QByteArray HttpExchange::readAvailable()
{
    return _reply && !_closed ? _reply->readAll() : QByteArray();
}

void HttpExchange::close()
{
    if (_closed)
        return;
    _closed = true;
    _finished = true;
    _timer.stop();
    if (_reply) {
        // Disconnect first: abort() emits finished right here.
        disconnect(_reply, nullptr, this, nullptr);
        if (_reply->isRunning())
            _reply->abort();
        _reply->deleteLater();
    }
    if (_manager) {
        _manager->deleteLater();
        _manager = nullptr;
    }
}

void HttpExchange::cancel()
{
    close();
    QMetaObject::invokeMethod(this, &HttpExchange::wake, Qt::QueuedConnection);
}

void HttpExchange::wake()
{
    if (auto handle = std::exchange(_waiting, {}))
        handle.resume();
}

} // namespace halvo
