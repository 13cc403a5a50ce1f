/*
 * Checks the browser sign-in from the address it opens to the credential, cancellation or failure
 * it ends with. A fake browser records the address, and the tests read the port and challenge from
 * it and then call the loopback server as a browser would, through the network manager or a bare
 * socket. Server and client share one thread, so waiting must keep the event loop turning. Each
 * test has to wait for the opened address before using the port. Two further tests go through the
 * platform's URL opener instead of the fake.
 */
#include "data/signin/DesktopBrowserSignIn.h"
#include "data/signin/Pkce.h"
#include "data/signin/SignInPage.h"
#include "data/signin/SocialSignIn.h"
#include "platform/PlatformChannels.h"
#include "signin/SignInDriver.h"
#include "support/ManualClock.h"
#include "support/MetaTypes.h"
#include "support/TestRegistry.h"

#include <QNetworkAccessManager>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

// Lets the enum be stored in a test data column and fetched again.
Q_DECLARE_METATYPE(halvo::SocialProvider)

namespace {

// Stands in for the system browser: remembers what it was asked to open.
struct FakeBrowser {
    QList<QUrl> opened;
    bool works = true;

    // The returned function keeps a pointer to this object, so the fake browser must outlive the
    // sign-in. The tests declare it first for that reason.
    DesktopBrowserSignIn::Opener opener()
    {
        return [this](QUrl url) -> QCoro::Task<bool> {
            opened << url;
            co_return works;
        };
    }
    // Needs at least one opened address, since last() may not be called on an empty list.
    quint16 appPort() const
    {
        return QUrlQuery(opened.last()).queryItemValue(QStringLiteral("app_port")).toUShort();
    }
    QString challenge() const { return QUrlQuery(opened.last()).queryItemValue(QStringLiteral("app_challenge")); }
    QUrl loopback(const QString &pathAndQuery) const
    {
        // The path goes in last because it may hold escapes such as %2B. Were it inserted before
        // the port, arg() could take the "%2" in it for a place marker.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(appPort()).arg(pathAndQuery));
    }
};

// The task object is dropped on return while the coroutine runs on. The coroutine holds its own
// share of the outcome, so the result still arrives.
std::shared_ptr<SignInOutcome> start(const DesktopBrowserSignIn &signIn, SocialProvider provider, const QUrl &origin)
{
    auto outcome = std::make_shared<SignInOutcome>();
    auto running = collect(signIn.signIn(provider, origin), outcome);
    return outcome;
}

// Sends raw bytes to the port and returns whatever comes back before the close
// (the server runs on this thread, so the event loop keeps turning meanwhile).
QByteArray rawExchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    QByteArray answer;
    bool refused = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    // Only a refused connection is noted. The server closing the connection is also reported as an
    // error, but it is the normal end of an exchange.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError error) {
        refused = refused || error == QAbstractSocket::ConnectionRefusedError;
    });
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(bytes); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The socket becomes unconnected when the server closes it or the connection fails. After five
    // seconds the fixed text "still open" is returned, so a hanging server shows up in the
    // caller's comparison.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000))
        return "still open";
    // Keeps "nobody is listening" apart from a server that accepted the connection and closed it
    // without an answer.
    if (refused)
        return "no connection";
    return answer;
}

} // namespace

class BrowserSignInTest : public QObject {
    Q_OBJECT
private slots:
    // The row without a URL opener further down depends on this, as does the handler that refers
    // to a test's local list.
    void cleanup() { PlatformChannels::instance().unregisterHandler(channels::urlOpener); }

    void startPageCarriesOnlyPortAndChallenge_data()
    {
        QTest::addColumn<SocialProvider>("provider");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("expectedBase");
        QTest::newRow("google on a bare origin")
            << SocialProvider::google << "https://agents.example" << "https://agents.example/v1/portal/google/start";
        // Scheme, host and port 8443 survive; the path, the query and the fragment are dropped.
        // The app_port=1 in the origin must not get mixed up with the real port.
        QTest::newRow("apple, origin with path, query and fragment")
            << SocialProvider::apple << "https://agents.example:8443/base/path?app_port=1&keep=no#frag"
            << "https://agents.example:8443/v1/portal/apple/start";
    }
    void startPageCarriesOnlyPortAndChallenge()
    {
        QFETCH(SocialProvider, provider);
        QFETCH(QString, origin);
        QFETCH(QString, expectedBase);
        FakeBrowser browser;
        QNetworkAccessManager network;
        const DesktopBrowserSignIn signIn(browser.opener());
        auto outcome = start(signIn, provider, QUrl(origin));
        QTRY_COMPARE(browser.opened.size(), 1);

        const QUrl opened = browser.opened.first();
        QCOMPARE(opened.adjusted(QUrl::RemoveQuery).toString(), expectedBase);
        const auto items = QUrlQuery(opened).queryItems();
        // Exactly two items, so that nothing else, the verifier included, travels in the address.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].first, QStringLiteral("app_port"));
        QCOMPARE(items[1].first, QStringLiteral("app_challenge"));
        QVERIFY(browser.appPort() > 0);

        auto page = watch(network.get(QNetworkRequest(browser.loopback("/callback?code=one-time"))));
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->credential);
        // The challenge that went out belongs to the verifier that comes back.
        QCOMPARE(pkce::challengeFor(outcome->credential->verifier), browser.challenge());
        // The reply belongs to the local network manager, so it is left to finish before the
        // manager goes out of scope.
        QTRY_VERIFY(page->done);
    }

    // Every callback gets the fixed page, whatever its query holds; the page
    // never carries the request's values back to the browser.
    void callbackOutcomes_data()
    {
        QTest::addColumn<QString>("query");
        // Together with the failure column this gives three endings: a credential, a cancellation
        // (no code, no failure) and a failure.
        QTest::addColumn<QString>("expectedCode"); // null: no credential
        QTest::addColumn<bool>("expectedFailure");
        QTest::newRow("code") << "code=abc123" << "abc123" << false;
        // The code is percent-decoded once: %2B becomes +, %2F becomes / and %3D becomes =.
        QTest::newRow("encoded code") << "code=a%2Bb%2Fc%3D" << "a+b/c=" << false;
        QTest::newRow("code wins over error") << "code=abc&error=cancelled" << "abc" << false;
        QTest::newRow("cancelled") << "error=cancelled" << QString() << false;
        // An empty code counts as none, so the error decides and this is a cancellation. Without
        // the error, as in the "empty code" row, it is a failure.
        QTest::newRow("empty code, cancelled") << "code=&error=cancelled" << QString() << false;
        QTest::newRow("other error") << "error=access_denied" << QString() << true;
        QTest::newRow("empty code") << "code=" << QString() << true;
        QTest::newRow("nothing") << "" << QString() << true;
        // The code is handed to the app unchanged, markup included, while the page body is
        // compared with the fixed text.
        QTest::newRow("markup in the values")
            << "code=%3Cscript%3Ealert(1)%3C%2Fscript%3E&error=%3Cb%3Ebold" << "<script>alert(1)</script>" << false;
        QTest::newRow("markup in the error") << "error=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E" << QString() << true;
    }
    void callbackOutcomes()
    {
        QFETCH(QString, query);
        QFETCH(QString, expectedCode);
        QFETCH(bool, expectedFailure);
        FakeBrowser browser;
        QNetworkAccessManager network;
        const DesktopBrowserSignIn signIn(browser.opener());
        auto outcome = start(signIn, SocialProvider::google, QUrl("https://agents.example"));
        QTRY_COMPARE(browser.opened.size(), 1);

        // A browser asks for its icon first: that neither ends nor disturbs the sign-in.
        auto icon = watch(network.get(QNetworkRequest(browser.loopback("/favicon.ico"))));
        QTRY_VERIFY(icon->done);
        QCOMPARE(icon->status, 404);
        QVERIFY(icon->body.isEmpty());
        QVERIFY(!outcome->done);

        auto page = watch(network.get(QNetworkRequest(browser.loopback("/callback?" + query))));
        QTRY_VERIFY(page->done);
        QTRY_VERIFY(outcome->done);
        // A cancelled sign-in gets the same page as a failed one, although the app is told of them
        // differently.
        const bool success = !expectedCode.isEmpty();
        QCOMPARE(page->status, 200);
        QVERIFY(page->contentType.startsWith("text/html"));
        QCOMPARE(page->body, signInAnswerPage(success));
        QCOMPARE(outcome->failed, expectedFailure);
        if (expectedCode.isNull()) {
            QVERIFY(!outcome->credential);
        } else {
            QVERIFY(outcome->credential);
            QCOMPARE(outcome->credential->provider, QStringLiteral("desktop"));
            QCOMPARE(outcome->credential->code, expectedCode);
            // A verifier made of 32 bytes has 256 bits. At 6 bits per character that takes 43
            // characters without padding.
            QCOMPARE(outcome->credential->verifier.size(), 43);
        }
        // The server is gone with the sign-in.
        QCOMPARE(rawExchange(browser.appPort(), "GET /callback?code=late HTTP/1.1\r\n\r\n"), QByteArray("no connection"));
    }

    void answerPagesAreFixedOneLiners()
    {
        for (bool success : {true, false}) {
            const QByteArray page = signInAnswerPage(success);
            QVERIFY(!page.contains('\n'));
            QVERIFY(page.startsWith("<!DOCTYPE html><meta charset=\"utf-8\">"));
            QVERIFY(page.contains("<title>Halvo</title>"));
        }
        // Decoded first because this sentence has a letter outside ASCII. The other sentence is
        // plain ASCII and can be searched for as bytes.
        QVERIFY(QString::fromUtf8(signInAnswerPage(true))
                    .contains(u"Angemeldet. Du kannst dieses Fenster schließen und zu Halvo zurückkehren."));
        QVERIFY(signInAnswerPage(false).contains("Die Anmeldung hat nicht geklappt. Bitte in Halvo erneut versuchen."));
    }

    // Bad requests are answered and closed one by one while the same sign-in stays open, and a
    // proper callback still completes it at the end.
    void survivesGarbageAndOversizedRequests()
    {
        FakeBrowser browser;
        QNetworkAccessManager network;
        const DesktopBrowserSignIn signIn(browser.opener());
        auto outcome = start(signIn, SocialProvider::apple, QUrl("https://agents.example"));
        QTRY_COMPARE(browser.opened.size(), 1);
        const quint16 port = browser.appPort();

        // The length is given because the first byte is zero, which would otherwise end the string
        // at once. The 17 bytes include the blank line that ends a request head.
        const QByteArray garbage("\x00\xff\xfe garbage \x01\r\n\r\n", 17);
        QCOMPARE(rawExchange(port, garbage).left(12), QByteArray("HTTP/1.1 400"));
        // A request line without a path is refused in the same way.
        QVERIFY(rawExchange(port, "GET\r\n\r\n").startsWith("HTTP/1.1 400"));
        // A head that never ends is cut off instead of buffered for ever.
        QVERIFY(rawExchange(port, "GET /callback?code=" + QByteArray(64 * 1024, 'A')).startsWith("HTTP/1.1 431"));
        // A client that opens a connection and says nothing blocks nobody.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, port);
        // This blocks the thread the server runs on, yet it succeeds, because the system completes
        // the connection before the server accepts it.
        QVERIFY(idle.waitForConnected(2000));
        // Half a request line without an end, which leaves the server waiting for the rest.
        idle.write("GET /callback?co");
        idle.flush();
        QVERIFY(!outcome->done);

        auto page = watch(network.get(QNetworkRequest(browser.loopback("/callback?code=after-garbage"))));
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->credential);
        QCOMPARE(outcome->credential->code, QStringLiteral("after-garbage"));
        QTRY_VERIFY(page->done);
        QCOMPARE(page->body, signInAnswerPage(true));
        // Closing the server also dropped the idle connection.
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
    }

    // Time moves only when the test advances the clock, so a three-minute limit is checked without
    // waiting for it.
    void timesOutWithoutRequests()
    {
        FakeBrowser browser;
        ManualClock clock;
        QNetworkAccessManager network;
        const DesktopBrowserSignIn signIn(browser.opener(), 180s, clock);
        auto outcome = start(signIn, SocialProvider::google, QUrl("https://agents.example"));
        QTRY_COMPARE(browser.opened.size(), 1);

        // 170 of 180 seconds have passed, so the sign-in must still be waiting.
        clock.advance(170s);
        QVERIFY(!outcome->done);
        // Any request starts the wait again.
        auto icon = watch(network.get(QNetworkRequest(browser.loopback("/favicon.ico"))));
        // The answer proves that the server has seen the request. Advancing the clock earlier
        // could end the sign-in before its wait was renewed.
        QTRY_VERIFY(icon->done);
        // By now 340 seconds have passed in total, but just 170 since the icon request.
        clock.advance(170s);
        QVERIFY(!outcome->done);
        // This makes 181 seconds since the last request, one more than the limit.
        clock.advance(11s);
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->failed);
        QCOMPARE(rawExchange(browser.appPort(), "GET /callback?code=late HTTP/1.1\r\n\r\n"), QByteArray("no connection"));
    }

    void browserThatCannotOpenFails_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("opener says no") << false;
        QTest::newRow("opener throws") << true;
    }
    // An opener that returns false and one that throws must end alike. The collecting coroutine
    // catches nothing but the sign-in exception, so reaching done shows that the platform
    // exception was turned into that one.
    void browserThatCannotOpenFails()
    {
        QFETCH(bool, throws);
        QList<QUrl> opened;
        const DesktopBrowserSignIn signIn([&opened, throws](QUrl url) -> QCoro::Task<bool> {
            opened << url;
            if (throws)
                throw PlatformException(QStringLiteral("NO_BROWSER"), QStringLiteral("No browser."));
            co_return false;
        });
        auto outcome = start(signIn, SocialProvider::google, QUrl("https://agents.example"));
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->failed);
        // The address already carried the port when the opener failed, so a refused connection
        // there shows that the server was closed again.
        const quint16 port = QUrlQuery(opened.value(0)).queryItemValue(QStringLiteral("app_port")).toUShort();
        QCOMPARE(rawExchange(port, "GET /callback?code=x HTTP/1.1\r\n\r\n"), QByteArray("no connection"));
    }

    // Takes the route the app itself uses: the provider calls the registered handler, which must
    // be asked for "openUrl", and the rest runs as with the fake browser.
    void platformSignInGoesThroughTheUrlOpener()
    {
        QStringList openedUrls;
        PlatformChannels::instance().registerHandler(
            channels::urlOpener, [&openedUrls](const QString &method, const QVariant &argument) -> QCoro::Task<QVariant> {
                if (method != QLatin1String("openUrl"))
                    throw MissingPluginException(QStringLiteral("unknown method"));
                openedUrls << argument.toString();
                co_return true;
            });
        const SocialSignIn &signIn = socialSignInProvider();
        QCOMPARE(signIn.available(), (QList<SocialProvider>{SocialProvider::apple, SocialProvider::google}));

        auto outcome = std::make_shared<SignInOutcome>();
        auto running = collect(signIn.signIn(SocialProvider::apple, QUrl("https://agents.example")), outcome);
        QTRY_COMPARE(openedUrls.size(), 1);
        const QUrl opened(openedUrls.first());
        QCOMPARE(opened.path(), QStringLiteral("/v1/portal/apple/start"));
        const quint16 port = QUrlQuery(opened).queryItemValue(QStringLiteral("app_port")).toUShort();
        QNetworkAccessManager network;
        auto page = watch(network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/callback?error=cancelled").arg(port)))));
        QTRY_VERIFY(outcome->done);
        // Neither a failure nor a credential, which is how a cancellation is told apart.
        QVERIFY(!outcome->failed);
        QVERIFY(!outcome->credential);
        QTRY_VERIFY(page->done);
        QCOMPARE(page->body, signInAnswerPage(false));
    }

    void platformSignInFailsWithoutOriginOrOpener_data()
    {
        QTest::addColumn<std::optional<QUrl>>("origin");
        QTest::newRow("no origin") << std::optional<QUrl>();
        QTest::newRow("empty origin") << std::optional<QUrl>(QUrl());
        // The origin is usable here. The failure comes from the handler that cleanup removed.
        QTest::newRow("no url opener registered") << std::optional<QUrl>(QUrl("https://agents.example"));
    }
    void platformSignInFailsWithoutOriginOrOpener()
    {
        QFETCH(std::optional<QUrl>, origin);
        auto outcome = std::make_shared<SignInOutcome>();
        auto running = collect(socialSignInProvider().signIn(SocialProvider::google, origin), outcome);
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->failed);
    }

    // The text is compared as a whole, so code must come before verifier, the quote must be
    // escaped and the provider must stay out.
    void credentialJsonKeepsItsOrder()
    {
        const SocialCredential credential{QStringLiteral("desktop"), QStringLiteral("c\"1"), QStringLiteral("v-2")};
        QCOMPARE(credential.toJson(), QByteArray("{\"code\":\"c\\\"1\",\"verifier\":\"v-2\"}"));
    }
};

HALVO_TEST(BrowserSignInTest)
#include "BrowserSignInTest.moc"
