/*
 * Runs a browser sign-in as one coroutine: signIn() listens on a loopback port, makes a verifier,
 * opens a start page carrying the port and the verifier's challenge, then sleeps until the server
 * has a callback, fails or the wait runs out. The server's signals steer that loop, one moving the
 * deadline and the other ending the current sleep. The verifier stays here until it is returned
 * beside the code.
 */
#include "data/signin/DesktopBrowserSignIn.h"

#include "data/signin/LoopbackCallbackServer.h"
#include "data/signin/Pkce.h"
#include "l10n/Language.h"

#include <QPointer>
#include <QUrlQuery>

#include <memory>

namespace halvo {

DesktopBrowserSignIn::DesktopBrowserSignIn(Opener openInBrowser, std::chrono::milliseconds callbackWait, Clock &clock)
    : _openInBrowser(std::move(openInBrowser)), _callbackWait(callbackWait), _clock(&clock)
{
}

QUrl DesktopBrowserSignIn::startPage(const QUrl &origin, SocialProvider provider, quint16 port, const QString &challenge)
{
    QUrl url = origin;
    url.setPath(QStringLiteral("/v1/portal/%1/start").arg(socialProviderName(provider)));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app_port"), QString::number(port));
    query.addQueryItem(QStringLiteral("app_challenge"), challenge);
    url.setQuery(query);
    url.setFragment(QString());
    return url;
}

QCoro::Task<std::optional<SocialCredential>> DesktopBrowserSignIn::signIn(SocialProvider provider, QUrl origin) const
{
    // Copies: the caller's object may go away while the browser is open.
    const Opener openInBrowser = _openInBrowser;
    const std::chrono::milliseconds wait = _callbackWait;
    Clock &clock = *_clock;

    // Closed at once on every way out, also with requests still open.
    std::unique_ptr<LoopbackCallbackServer> server = std::make_unique<LoopbackCallbackServer>();
    // Listening comes before the start page is built, since the port is only known once the server
    // is bound.
    if (!server->listen())
        throw std::runtime_error(tx("The sign-in could not open a local port: %1",
                                    "Die Anmeldung konnte keinen lokalen Port öffnen: %1")
                                     .arg(server->errorString())
                                     .toStdString());

    QString verifier = pkce::makeVerifier();
    const QUrl start = startPage(origin, provider, server->port(), pkce::challengeFor(verifier));

    qint64 lastRequestMicros = clock.nowMicros();
    // Each wait sleeps against its own token; dropping the token ends the wait early.
    QPointer<QObject> waitToken;
    QObject::connect(server.get(), &LoopbackCallbackServer::requestArrived, server.get(),
                     [&clock, &lastRequestMicros] { lastRequestMicros = clock.nowMicros(); });
    QObject::connect(server.get(), &LoopbackCallbackServer::finished, server.get(), [&waitToken] {
        // There is no token while the browser is still being opened; a callback that early is
        // caught by the loop's condition instead.
        if (waitToken)
            waitToken->deleteLater();
    });

    bool opened = false;
    try {
        opened = co_await openInBrowser(start);
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened)
        throw SocialSignInException();

    const qint64 waitMicros = qint64(wait.count()) * 1000;
    while (!server->callback() && !server->failed()) {
        // The deadline counts from the latest request, not from the start: with a wait of 180 s, a
        // request after 100 s moves the end to 280 s.
        const qint64 remaining = lastRequestMicros + waitMicros - clock.nowMicros();
        if (remaining <= 0)
            throw SocialSignInException();
        waitToken = new QObject(server.get());
        // Rounded up to whole milliseconds: 500 µs left sleeps 1 ms, where rounding down would
        // give 0 and spin.
        co_await clock.sleep(std::chrono::milliseconds((remaining + 999) / 1000), waitToken);
        // Already null if finished() had the token deleted, so deleting it here does nothing then.
        delete waitToken.data();
    }

    const std::optional<LoopbackCallbackServer::Callback> callback = server->callback();
    server->close();
    // The loop also ends when the server failed, which leaves no callback.
    if (!callback)
        throw SocialSignInException();
    if (callback->code.isEmpty()) {
        if (callback->error == QLatin1String("cancelled"))
            co_return std::nullopt;
        throw SocialSignInException();
    }
    co_return SocialCredential{QStringLiteral("desktop"), callback->code, std::move(verifier)};
}

} // namespace halvo
