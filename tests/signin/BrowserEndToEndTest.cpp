/*
 * Runs the desktop sign-in with a real Chromium process and a fake service. The registered URL
 * opener starts the browser on the service's start page, the redirect sends it on to the app's
 * loopback port, and the sign-in returns the code with its verifier. The browser's output is
 * gathered on the side to check which page it ended on. Process, profile and output are members,
 * so that cleanup can release them even when a check ends the test early.
 */
#include "data/signin/Pkce.h"
#include "data/signin/SocialSignIn.h"
#include "platform/PlatformChannels.h"
#include "signin/SignInDriver.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include <QFileInfo>
#include <QProcess>
#include <QCoroProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace halvo;
using namespace halvo::test;

// A real browser walks the whole way: the service's start page redirects it to
// the app's loopback callback, and the sign-in ends with the credential.
class BrowserEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    // The opener handler captures this object, so it is removed first and can start no further
    // browser. The pointer is null if the test was skipped before the opener ran.
    void cleanup()
    {
        PlatformChannels::instance().unregisterHandler(channels::urlOpener);
        if (_browser) {
            _browser->kill();
            // Killing is asynchronous. The wait gives the process time to end before its object
            // and its profile folder are removed.
            _browser->waitForFinished(5000);
            delete _browser;
            _browser = nullptr;
        }
        // Only once the browser is gone can its profile go.
        _profile.reset();
        _dom.clear();
        _failedToStart = false;
    }

    void headlessBrowserCompletesSignIn()
    {
        const QString chromium = QStringLiteral("/usr/bin/chromium");
        if (!QFileInfo(chromium).isExecutable())
            QSKIP("Chromium is not installed at /usr/bin/chromium; the browser walk-through cannot run.");
        _profile = std::make_unique<QTemporaryDir>();
        QVERIFY(_profile->isValid());

        FakeAgentService service;
        service.on("GET", "/v1/portal/google/start", [](const FakeAgentService::Request &request) {
            const QByteArray port = request.query.queryItemValue(QStringLiteral("app_port")).toLatin1();
            FakeAgentService::Reply reply;
            reply.status = 302;
            reply.headers.append({QByteArray("Location"), "http://127.0.0.1:" + port + "/callback?code=from-browser"});
            return reply;
        });

        PlatformChannels::instance().registerHandler(
            channels::urlOpener, [this, chromium](const QString &, const QVariant &url) -> QCoro::Task<QVariant> {
                _browser = new QProcess;
                connect(_browser, &QProcess::errorOccurred, _browser, [this](QProcess::ProcessError error) {
                    // Remembers a failed start and ignores other errors, such as the crash that
                    // killing the process reports.
                    _failedToStart = _failedToStart || error == QProcess::FailedToStart;
                });
                connect(_browser, &QProcess::readyReadStandardOutput, _browser,
                        [this] { _dom += _browser->readAllStandardOutput(); });
                // The --dump-dom switch prints the loaded page to standard output, which fills
                // _dom. The temporary profile keeps the run apart from a user's own browser data.
                _browser->start(chromium,
                                {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                 "--user-data-dir=" + _profile->path(), "--dump-dom", url.toString()});
                // A browser that does not start means the sign-in cannot open its page.
                co_return co_await qCoro(*_browser).waitForStarted();
            });

        auto outcome = std::make_shared<SignInOutcome>();
        auto running = collect(socialSignInProvider().signIn(SocialProvider::google, service.url()), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 60000);
        // Asked before the result is judged: a browser that did not start also makes the sign-in
        // fail, and that should skip the test rather than break it.
        if (_failedToStart)
            QSKIP("Chromium could not start; the browser walk-through cannot run.");

        QVERIFY(!outcome->failed);
        QVERIFY(outcome->credential);
        QCOMPARE(outcome->credential->code, QStringLiteral("from-browser"));
        QCOMPARE(outcome->credential->provider, QStringLiteral("desktop"));
        const auto starts = service.requestsTo("GET", "/v1/portal/google/start");
        QCOMPARE(starts.size(), 1);
        // The service saw just the challenge. Deriving it again from the returned verifier shows
        // that both belong to the same sign-in.
        QCOMPARE(starts.first().query.queryItemValue(QStringLiteral("app_challenge")),
                 pkce::challengeFor(outcome->credential->verifier));
        // The browser shows the page the app answered with.
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(_dom).contains(QStringLiteral("Angemeldet.")), 30000);
    }

private:
    // Owned by this object: created in the opener handler, deleted in cleanup.
    QProcess *_browser = nullptr;
    std::unique_ptr<QTemporaryDir> _profile;
    // Kept as raw bytes because output arrives in pieces, and a piece may end inside a UTF-8
    // character.
    QByteArray _dom;
    bool _failedToStart = false;
};

HALVO_TEST(BrowserEndToEndTest)
#include "BrowserEndToEndTest.moc"
