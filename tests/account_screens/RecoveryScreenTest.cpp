/*
 * Drives the screen behind /verify and /forgot as a user would, typing into named fields and
 * clicking named buttons against a fake service. A test sets the service's answers first, then
 * starts the app at a location, acts, and waits for the request or for the screen to stop being
 * busy before it compares. That order matters, since a click merely starts the request and the
 * answer comes in through the event loop. Each test row builds a fixture of its own, so the
 * requests it counts are its own. A screen that leaving may delete is held by QPointer or looked
 * up again.
 */
#include "account_screens/AccountScreenFixture.h"
#include "design/ThemedLabel.h"
#include "features/account/RecoveryScreen.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// A guest holds a token of its own, which the public requests must not carry.
Workspace guest()
{
    // The token gives the authorization check in requests() something to catch: a request built
    // with the workspace's credentials would carry it. The two flags mark the first-run steps as
    // done, as the test needs the start at /forgot to stay there.
    Workspace::Data data;
    data.guest = true;
    data.apiToken = QStringLiteral("guest-token");
    data.onboardingCompleted = true;
    data.hasSeenWelcome = true;
    return Workspace(data);
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class RecoveryScreenTest : public EnglishTest {
    Q_OBJECT
private slots:
    // A row is one button with the whole exchange it causes. An empty notice means that none is
    // shown, or that the landing page has no recovery screen to ask.
    void requests_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("landing");
        QTest::addColumn<QString>("notice");

        QTest::newRow("confirm") << "/verify?email=a%40b.de" << "recovery-primary" << "/v1/auth/verify-email"
                                 << QByteArray(R"({"email":"a@b.de","code":"123456"})") << "/login?registered=1" << "";
        QTest::newRow("send the code again") << "/verify?email=a%40b.de" << "recovery-send-code" << "/v1/auth/resend-code"
                                             << QByteArray(R"({"email":"a@b.de"})") << "/verify?email=a%40b.de"
                                             << "A new code is on its way.";
        QTest::newRow("request a reset code") << "/forgot" << "recovery-send-code" << "/v1/auth/forgot"
                                              << QByteArray(R"({"email":"a@b.de"})") << "/forgot"
                                              << "If an account exists, a code is on its way.";
        // The address is typed with blanks around it and sent trimmed, while the password keeps
        // its outer blanks, as they belong to what the user chose.
        QTest::newRow("set the new password") << "/forgot" << "recovery-primary" << "/v1/auth/reset"
                                              << QByteArray(R"({"email":"a@b.de","code":"123456","password":" neues Passwort! "})")
                                              << "/login" << "";
    }

    // Plays one row and looks at its single POST. The pattern .* counts requests to any path, so
    // one sent to the wrong route is found as well and then fails the comparison of the path.
    void requests()
    {
        QFETCH(QString, start);
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, landing);
        QFETCH(QString, notice);
        AccountScreenFixture t;
        t.service.on("POST", path, Reply::json(200, QByteArray(R"({"ok":true})")));
        // The /forgot rows start as a guest, whose token must stay out of the request. The /verify
        // rows start signed out and take the address from the link.
        t.start(start == "/forgot" ? guest() : signedOut(), start);
        QCOMPARE(t.location(), start);
        if (start == "/forgot") {
            t.type("recovery-email", " a@b.de ");
            t.type("recovery-password", " neues Passwort! ");
        }
        // A seventh digit cannot be typed.
        t.type("recovery-code", "1234567");
        QCOMPARE(t.field("recovery-code")->text(), QStringLiteral("123456"));
        QCOMPARE(t.find<ThemedLabel>("recovery-code-counter")->text(), QStringLiteral("6/6"));
        t.click(button);
        QVERIFY(QTest::qWaitFor([&] { return t.service.requestsTo("POST", ".*").size() == 1; }));
        // Rows that stay on their page match at once here, so for them the wait for isBusy() to
        // end is what holds the test until the answer has been worked in.
        QVERIFY(t.waitForLocation(landing));
        // After a landing on /login the screen may be gone, hence the null check here and again
        // before the notice is compared.
        if (auto *screen = t.window().findChild<RecoveryScreen *>())
            QVERIFY(QTest::qWaitFor([&] { return !screen->isBusy(); }));
        const auto request = t.service.requestsTo("POST", ".*").first();
        QCOMPARE(request.path, path);
        QCOMPARE(request.body, body);
        QVERIFY(!request.headers.contains("authorization"));
        if (landing == "/login?registered=1")
            QCOMPARE(t.find<ThemedLabel>("account-intro")->text(), QStringLiteral("Your account is created. Sign in now."));
        // notice() holds no value while nothing is shown; value_or turns that into the empty text
        // used in the table.
        if (auto *screen = t.window().findChild<RecoveryScreen *>())
            QCOMPARE(screen->notice().value_or(QString()), notice);
        // Searches for the password without its outer blanks, so a trimmed copy would be found as
        // well.
        QVERIFY(!t.savedBytes().contains("neues Passwort"));
    }

    // The reply column holds a complete Reply, so rows can differ in status, body and kind of
    // answer. An error text from the service is shown word for word, German even in the English
    // interface; the 401 with an empty object has no text and gets a fixed sentence.
    void refusalsShowInTheNoticeAndKeepTheFields_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("wrong code") << Reply::json(400, QByteArray(R"({"error":"Der Code ist falsch oder abgelaufen."})"))
                                    << "Der Code ist falsch oder abgelaufen.";
        QTest::newRow("password length") << Reply::json(400, QByteArray(R"({"error":"Das Passwort muss 12 bis 128 Zeichen lang sein."})"))
                                         << "Das Passwort muss 12 bis 128 Zeichen lang sein.";
        QTest::newRow("unexplained 401") << Reply::json(401, QByteArray("{}")) << "Please sign in again.";
        // The status 200 is not enough: the body is no JSON, so the answer counts as a failure.
        QTest::newRow("unreadable answer") << Reply::text(200, "<html>") << "That didn't work. Please try again.";
    }

    void refusalsShowInTheNoticeAndKeepTheFields()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        AccountScreenFixture t;
        t.service.on("POST", "/v1/auth/reset", reply);
        t.start(signedOut(), "/forgot");
        t.type("recovery-email", "a@b.de");
        t.type("recovery-code", "999999");
        // Four characters, fewer than the 12 named in the refusal, and still sent: the page leaves
        // the length to the service.
        t.type("recovery-password", "kurz");
        t.click("recovery-primary");
        auto *screen = t.window().findChild<RecoveryScreen *>();
        // Looked at before the test waits for anything, while the answer is still out. Both
        // buttons are off for that time, so a second click cannot send again.
        QVERIFY(screen->isBusy());
        QVERIFY(!t.find<QPushButton>("recovery-primary")->isEnabled());
        QVERIFY(!t.find<QPushButton>("recovery-send-code")->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !screen->isBusy(); }));
        QCOMPARE(screen->notice(), std::optional<QString>(notice));
        // The picture has a fixed name, so one row of the table takes it.
        if (QTest::currentDataTag() == QLatin1String("wrong code"))
            t.shots(QStringLiteral("forgot-refused"));
        QCOMPARE(t.find<ThemedLabel>("recovery-notice")->text(), notice);
        QCOMPARE(t.location(), QStringLiteral("/forgot"));
        QCOMPARE(t.field("recovery-email")->text(), QStringLiteral("a@b.de"));
        QCOMPARE(t.field("recovery-code")->text(), QStringLiteral("999999"));
        QCOMPARE(t.field("recovery-password")->text(), QStringLiteral("kurz"));
    }

    void pageTexts_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("intro");
        QTest::newRow("confirmation for the address in the link")
            << "/verify?email=neu%2Btest%40b.de" << "neu+test@b.de"
            << "We sent you a 6-digit code. The code is valid for 15 minutes.";
        QTest::newRow("confirmation without an address") << "/verify" << "stored@b.de"
                                                         << "We sent you a 6-digit code. The code is valid for 15 minutes.";
        QTest::newRow("reset") << "/forgot" << "stored@b.de" << "Request a code and use it to set a new password.";
    }

    void pageTexts()
    {
        QFETCH(QString, location);
        QFETCH(QString, email);
        QFETCH(QString, intro);
        AccountScreenFixture t;
        t.start(signedOut(QStringLiteral("Dein Profil"), QStringLiteral("stored@b.de")), location);
        t.shots(location.startsWith("/verify") ? QStringLiteral("verify") : QStringLiteral("forgot"));
        QCOMPARE(t.field("recovery-email")->text(), email);
        // The address is filled in already, so the keyboard starts in the code field, in each row
        // of the table.
        QCOMPARE(t.window().focusWidget(), t.field("recovery-code"));
        QCOMPARE(t.find<ThemedLabel>("recovery-intro")->text(), intro);
        QCOMPARE(t.find<ThemedLabel>("recovery-code-counter")->text(), QStringLiteral("0/6"));
        // Compares presence with the page: the button to confirm later belongs to /verify and must
        // be missing on /forgot.
        QCOMPARE(t.window().findChild<QPushButton *>("recovery-later") != nullptr, location.startsWith("/verify"));
    }

    void languageChangeKeepsTheNoticeAndTheFields()
    {
        AccountScreenFixture t;
        t.service.on("POST", "/v1/auth/resend-code", Reply::json(200, QByteArray("{}")));
        t.start(signedOut(), "/verify?email=a%40b.de");
        // QPointer turns null when the screen is deleted, so a new screen at the same memory
        // address cannot pass for the old one in the comparison after the switch.
        QPointer<RecoveryScreen> screen = t.window().findChild<RecoveryScreen *>();
        // Two digits of six: neither asking for a new code nor the change of language may clear an
        // unfinished entry.
        t.type("recovery-code", "12");
        t.click("recovery-send-code");
        QVERIFY(QTest::qWaitFor([&] { return screen->notice().has_value(); }));
        QCOMPARE(*screen->notice(), QStringLiteral("A new code is on its way."));

        t.switchLanguage("de");
        QCOMPARE(t.window().findChild<RecoveryScreen *>(), screen.data());
        // The notice was set in English and now reads German, so it follows the language instead
        // of keeping the words it was first shown with.
        QCOMPARE(*screen->notice(), QStringLiteral("Ein neuer Code ist unterwegs."));
        QCOMPARE(t.find<ThemedLabel>("account-title")->text(), QStringLiteral("E-Mail bestätigen"));
        QCOMPARE(t.find<QPushButton>("recovery-primary")->text(), QStringLiteral("Bestätigen"));
        QCOMPARE(t.find<QPushButton>("recovery-later")->text(), QStringLiteral("Später bestätigen"));
        QCOMPARE(t.field("recovery-code")->accessibleName(), QStringLiteral("Code aus der E-Mail"));
        QCOMPARE(t.field("recovery-code")->text(), QStringLiteral("12"));
        QCOMPARE(t.field("recovery-email")->text(), QStringLiteral("a@b.de"));
    }

    void leavingWhileARequestRunsDropsItsAnswer()
    {
        AccountScreenFixture t;
        // Shared with the held reply: the service keeps its answer back until this turns true,
        // which lets the test place the refusal after the page's end.
        auto answer = std::make_shared<bool>(false);
        t.service.on("POST", "/v1/auth/verify-email",
                       FakeAgentService::Reply::heldJson(400, QByteArray(R"({"error":"Der Code ist falsch oder abgelaufen."})"), answer));
        t.start(signedOut(), "/verify?email=a%40b.de");
        t.type("recovery-code", "123456");
        t.click("recovery-primary");
        QPointer<RecoveryScreen> screen = t.window().findChild<RecoveryScreen *>();
        // Back stays open while busy.
        t.click("account-back");
        QCOMPARE(t.location(), QStringLiteral("/login"));
        // Null means the screen is deleted, not just hidden, before the answer is let go.
        QVERIFY(QTest::qWaitFor([&] { return screen.isNull(); }));
        // The request must have reached the service, or there would be no late answer and the test
        // would pass without trying its case.
        QVERIFY(QTest::qWaitFor([&] { return t.service.requestsTo("POST", "/v1/auth/verify-email").size() == 1; }));
        // The answer arrives after the page is gone and changes nothing.
        *answer = true;
        // With no connection open the exchange is over. The wait of zero then lets queued events
        // run, so a late reaction would happen before the last comparison.
        QVERIFY(QTest::qWaitFor([&] { return t.service.openConnections() == 0; }));
        QTest::qWait(0);
        QCOMPARE(t.location(), QStringLiteral("/login"));
    }
};

HALVO_TEST(RecoveryScreenTest)
#include "RecoveryScreenTest.moc"
