/*
 * Answers which service build runs at an address and which app version is installed. server()
 * derives the version URL, sends one GET under a timer that is restarted for each phase, and hands
 * the collected body to readBuildId(). Its signal handlers write to locals of the suspended
 * coroutine, so they must be cut off before it returns. app() asks the platform channel, formats
 * the reply with the built-in revision and keeps the text in a process-wide cache until
 * forgetAppVersion() clears it.
 */
#include "data/BuildInfo.h"

#include "BuildRevision.h"
#include "BuildSettings.h"
#include "data/Clock.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/RequestSteps.h"
#include "platform/PlatformChannels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace halvo {

namespace {

// Returned by reference, so app() fills and forgetAppVersion() empties the same static value.
std::optional<QString> &cachedAppVersion()
{
    static std::optional<QString> version;
    return version;
}

// A blank address stands for the built-in service. An address that cannot be used shows up either
// as no value or as std::invalid_argument; both become no answer.
std::optional<QUrl> versionAddress(const QString &address)
{
    const QString text = address.trimmed().isEmpty() ? QString::fromUtf8(build::serviceUrl) : address;
    // Only the origin counts: whatever path the address had is replaced.
    try {
        const std::optional<QUrl> origin = AgentRuntime::parseAgentServiceUrl(text);
        if (!origin)
            return std::nullopt;
        return AgentRuntime::serviceUrl(*origin, u"/v1/version");
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

std::optional<QString> readBuildId(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    // Decoding takes place in the assignment to QString above, so the error flag means something
    // only from here on. Invalid UTF-8 rejects the whole body instead of letting replacement
    // characters into the id.
    if (decoder.hasError())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue id = doc.object().value(QLatin1String("id"));
    // A number does not count as an id: {"id": 17} gives none, just like an empty text.
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

} // namespace

QCoro::Task<std::optional<QString>> BuildInfo::server(QString address, Limits limits)
{
    const std::optional<QUrl> url = versionAddress(address);
    if (!url)
        co_return std::nullopt;

    // One manager per request: dropping it closes the connection, so nothing is kept alive.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> network(
        new QNetworkAccessManager, [](QNetworkAccessManager *m) { m->deleteLater(); });
    QNetworkRequest request = requests::make(*url, std::nullopt);
    // A redirect is not followed; its 3xx status reaches the check for 200 and ends the request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network->get(request);

    // A child of the reply, so it is deleted with it. Each start() replaces the running limit,
    // which lets one timer serve the connect, head and body phases in turn.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // Give up from the event loop: abort() finishes the reply at once, and
    // that must not happen inside one of the reply's own signals.
    bool givenUp = false;
    auto giveUp = [reply, &givenUp] {
        // The timer, the header check and the size check can all ask to give up; one abort is
        // enough.
        if (givenUp)
            return;
        givenUp = true;
        QTimer::singleShot(0, reply, [reply] { reply->abort(); });
    };
    QObject::connect(timer, &QTimer::timeout, reply, giveUp);
    timer->start(limits.connect);
    QObject::connect(reply, &QNetworkReply::requestSent, timer, [timer, limits] { timer->start(limits.head); });

    QByteArray body;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, timer, limits, giveUp] {
        // Arriving data does not restart the timer, so a body that trickles in is still bound by
        // this limit.
        timer->start(limits.body);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length above the limit ends the request before the body is collected. Without
        // a declared length, the count in readyRead catches it: 65536 bytes pass by default, 65537
        // do not.
        if (status != 200 || (length.isValid() && length.toLongLong() > limits.maxBodyBytes))
            giveUp();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, limits, giveUp] {
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes)
            giveUp();
    });

    auto *done = new detail::Wake(nullptr);
    // Queued, so the coroutine resumes after the reply has left its own signal. A give-up arrives
    // here too, because abort() finishes the reply. The Wake deletes itself once fired.
    QObject::connect(reply, &QNetworkReply::finished, done, &detail::Wake::fire, Qt::QueuedConnection);
    co_await *done;

    timer->stop();
    // givenUp is tested separately because the abort is deferred: the reply may finish without an
    // error in between.
    const bool ok = !givenUp && reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    // Picks up bytes not yet delivered through readyRead, which is why the size is checked once
    // more below.
    if (ok && reply->isOpen())
        body += reply->readAll();
    // The handlers refer to body and givenUp in this coroutine's frame, while deleteLater() keeps
    // the reply alive a little longer; no signal may reach them after the return.
    reply->disconnect();
    reply->deleteLater();
    if (!ok || body.size() > limits.maxBodyBytes)
        co_return std::nullopt;
    co_return readBuildId(body);
}

QCoro::Task<QString> BuildInfo::app()
{
    if (const auto &cached = cachedAppVersion())
        co_return *cached;
    QString version;
    QString buildNumber;
    try {
        const QVariantMap info =
            (co_await PlatformChannels::instance().invokeMethod(QString::fromLatin1(channels::appVersion),
                                                                QStringLiteral("getInfo")))
                .toMap();
        version = info.value(QStringLiteral("version")).toString();
        buildNumber = info.value(QStringLiteral("buildNumber")).toString();
    } catch (const std::exception &) {
        // The platform cannot tell: the version line still shows the revision.
        version.clear();
        buildNumber.clear();
    }
    const QString text = format(version, buildNumber);
    // The fallback text after a failed call is kept as well, so the platform is not asked again
    // until forgetAppVersion().
    cachedAppVersion() = text;
    co_return text;
}

// The parts are independent: an empty version with build number 17 gives "0.0.0+17-" and the
// revision.
QString BuildInfo::format(const QString &version, const QString &buildNumber)
{
    QString text = version.isEmpty() ? QStringLiteral("0.0.0") : version;
    if (!buildNumber.isEmpty())
        text += QLatin1Char('+') + buildNumber;
    return text + QLatin1Char('-') + QString::fromUtf8(build::sourceRevision);
}

void BuildInfo::forgetAppVersion()
{
    cachedAppVersion().reset();
}

} // namespace halvo
