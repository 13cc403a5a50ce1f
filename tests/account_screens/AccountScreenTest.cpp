/*
 * Drives the account pages as a user would, typing into fields and clicking buttons in a window,
 * and checks the texts shown, the page reached, the requests sent and what was saved. A test
 * scripts the fake service and the fake browser sign-in first, then calls start() with a stored
 * workspace and a location. Replies arrive on later turns of the event loop, so results of a
 * request are awaited with qWaitFor, while effects of the click itself are checked at once.
 * Several tests also follow a secret through requests, saved files and the log to show where it
 * may appear.
 */
#include "account_screens/AccountScreenFixture.h"
#include "application/SettingsOperations.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/account/AccountScreen.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

QByteArray session(bool onboarded, const QString &token = QStringLiteral("tok-new"))
{
    // Both values go in with a single arg() call, so a token that happened to contain "%2" would
    // not be filled in a second time. %2 stands without quotes to become a JSON boolean.
    return QStringLiteral(R"({"token":"%1","user":{"id":"u1","name":"Ada","email":"ada@example.com","onboardingCompleted":%2}})")
        .arg(token, onboarded ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// The account's reads after a sign-in; the account states its onboarding.
void serveAccount(AccountScreenFixture &t, bool onboarded)
{
    // The empty account comes first and the profile reply after it. Pass the same `onboarded` here
    // as to session(), so that the login reply and the profile agree.
    t.serveEmptyAccount();
    t.service.on("GET", "/v1/auth/me",
                   Reply::json(200, QStringLiteral(R"({"id":"u1","email":"ada@example.com","name":"Ada","onboardingCompleted":%1})")
                                        .arg(onboarded ? QStringLiteral("true") : QStringLiteral("false"))
                                        .toUtf8()));
}

// Returns an empty string for a label that is missing as well as for one that is hidden. This lets
// the validation test compare the name, repeat and consent lines on the sign-in page too, where ""
// simply means that nothing is shown. Visibility is judged relative to the window, not to the
// screen.
QString shown(const AccountScreenFixture &t, const QString &name)
{
    auto *label = t.window().findChild<ThemedLabel *>(name);
    return label && label->isVisibleTo(&t.window()) ? label->text() : QString();
}

} // namespace

class AccountScreenTest : public EnglishTest {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // The handler set in legalLinksOpenInTheBrowser captures a local variable by reference.
        // Removing it here, and not at the end of that test, also covers a failed QCOMPARE, which
        // returns early and would leave the handler pointing at a dead list.
        PlatformChannels::instance().unregisterHandler(channels::urlOpener);
        EnglishTest::cleanup();
    }

    void validationOnSubmit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("consent");
        // The error lines of name, e-mail, password, repeat and consent ("" for none).
        QTest::addColumn<QStringList>("errors");

        const QString noMail = QStringLiteral("Please enter a valid e-mail.");
        const QString noPassword = QStringLiteral("Please enter your password.");
        // Twelve is the shortest password a registration accepts; the row using left(11) tests the
        // value just below it.
        const QString twelve(12, QLatin1Char('x'));
        QTest::newRow("sign-in, empty") << "en" << false << "" << "" << "" << "" << false
                                        << QStringList{"", noMail, noPassword, "", ""};
        // The minimum length holds for registration only, so a single character passes here. The
        // blanks around the address are accepted as well, because it is trimmed before the check.
        QTest::newRow("sign-in, one-character password passes") << "en" << false << "" << " ada@example.com " << "x"
                                                                << "" << false << QStringList{"", "", "", "", ""};
        QTest::newRow("no dot after the at sign") << "en" << false << "" << "ada@example" << "x" << "" << false
                                                  << QStringList{"", noMail, "", "", ""};
        QTest::newRow("blank inside the address") << "en" << false << "" << "ada lovelace@example.com" << "x" << ""
                                                  << false << QStringList{"", noMail, "", "", ""};
        QTest::newRow("two at signs") << "en" << false << "" << "ada@@example.com" << "x" << "" << false
                                      << QStringList{"", noMail, "", "", ""};
        QTest::newRow("German texts") << "de" << false << "" << "ada" << "" << "" << false
                                      << QStringList{"", "Bitte eine gültige E-Mail eingeben.",
                                                     "Bitte dein Passwort eingeben.", "", ""};
        QTest::newRow("registration, consent missing only")
            << "en" << true << "Ada" << "ada@example.com" << twelve << twelve << false
            << QStringList{"", "", "", "", "Please confirm the terms, privacy policy and your age."};
        QTest::newRow("registration, 11 characters") << "en" << true << "Ada" << "ada@example.com" << twelve.left(11)
                                                     << twelve.left(11) << true
                                                     << QStringList{"", "", "Use at least 12 characters.", "", ""};
        // The repeat differs by one trailing blank. It must count as a mismatch, since passwords
        // are compared untrimmed.
        QTest::newRow("registration, repeat differs")
            << "en" << true << "Ada" << "ada@example.com" << twelve << twelve + " " << true
            << QStringList{"", "", "", "The passwords do not match.", ""};
        // Three blanks count as no name, as the name is trimmed before it is checked.
        QTest::newRow("registration, blank name") << "en" << true << "   " << "ada@example.com" << twelve << twelve
                                                  << true << QStringList{"Please enter your name.", "", "", "", ""};
        // Makes all five lines appear together: "kurz" has 4 characters, and the empty repeat
        // differs from it.
        QTest::newRow("registration, German")
            << "de" << true << "" << "" << "kurz" << "" << false
            << QStringList{"Bitte deinen Namen eingeben.", "Bitte eine gültige E-Mail eingeben.",
                           "Mindestens 12 Zeichen verwenden.", "Die Passwörter stimmen nicht überein.",
                           "Bitte bestätige AGB, Datenschutz und dein Alter."};
        QTest::newRow("registration, all valid") << "en" << true << "Ada" << " ada@example.com " << twelve << twelve
                                                 << true << QStringList{"", "", "", "", ""};
    }

    void validationOnSubmit()
    {
        QFETCH(QString, language);
        QFETCH(bool, registering);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(bool, consent);
        QFETCH(QStringList, errors);
        // Set before the fixture is created, so the page is built in the row's language and not
        // switched to it later.
        applyAppLocale(QLocale(language));
        AccountScreenFixture t;
        // The pattern covers both login and registration. Refusing them keeps a valid form on its
        // page, where the error lines can still be read after the click.
        t.service.on("POST", "/v1/auth/.*", Reply::json(401, QByteArray(R"({"error":"nope"})")));
        t.start(signedOut(), registering ? "/register" : "/login");
        // The name, the repeat and the consent box are filled in for registration only; on the
        // sign-in page the row's values for them go unused.
        if (registering)
            t.type("account-name", name);
        t.type("account-email", email);
        t.type("account-password", password);
        if (registering) {
            t.type("account-repeat", repeat);
            if (consent)
                t.click("account-terms");
        }
        // Nothing is checked while typing.
        QCOMPARE(shown(t, "account-email-error"), QString());

        t.click("account-submit");
        if (QTest::currentDataTag() == QLatin1String("registration, German"))
            t.shots(QStringLiteral("register-errors"));
        QCOMPARE(shown(t, "account-name-error"), errors[0]);
        QCOMPARE(shown(t, "account-email-error"), errors[1]);
        // The password line has two uses: while there is no error it shows the length hint on the
        // registration page and nothing on the sign-in page. An error replaces the hint.
        const QString passwordHint = registering ? tx("12 to 128 characters.", "12 bis 128 Zeichen.") : QString();
        QCOMPARE(shown(t, "account-password-error"), errors[2].isEmpty() ? passwordHint : errors[2]);
        QCOMPARE(shown(t, "account-repeat-error"), errors[3]);
        QCOMPARE(shown(t, "account-terms-error"), errors[4]);

        // A row is valid if its five expected errors join to an empty string, so no separate
        // column is needed.
        const bool valid = errors.join(QString()).isEmpty();
        if (valid) {
            // Any POST ends the wait, and the first one must be the expected route. A request sent
            // to the wrong place therefore fails the comparison instead of running into the
            // timeout.
            QVERIFY(QTest::qWaitFor([&] { return !t.service.requestsTo("POST", ".*").isEmpty(); }));
            QCOMPARE(t.service.requestsTo("POST", ".*").first().path,
                     registering ? QStringLiteral("/v1/auth/register") : QStringLiteral("/v1/auth/login"));
            // The fake service refuses: the page stays and says so.
            auto *screen = t.window().findChild<AccountScreen *>();
            QVERIFY(QTest::qWaitFor([&] { return !screen->isBusy(); }));
        } else {
            // A sign-in would have made the page busy before the click returned.
            QVERIFY(!t.window().findChild<AccountScreen *>()->isBusy());
            QVERIFY(t.find<QPushButton>("account-submit")->isEnabled());
        }
    }

    void registrationSendsWhatWasTypedAndOpensTheConfirmation()
    {
        // Declared before the fixture and so destroyed after it: messages logged while the window
        // and the controller are torn down are still captured.
        LogCapture log;
        AccountScreenFixture t;
        t.service.on("POST", "/v1/auth/register", Reply::json(201, session(false, "tok-registered")));
        // The registration reply carries a token although the user must not end up signed in, so a
        // request to revoke it finds an answer.
        t.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        t.start(signedOut(), "/register");
        // The blanks at both ends show whether the password is trimmed anywhere. With 24
        // characters it meets the minimum length either way.
        const QString password = QStringLiteral("  kein Leerzeichen weg  ");
        t.type("account-name", " Ada ");
        t.type("account-email", " a@b.de ");
        t.type("account-password", password);
        t.type("account-repeat", password);
        t.click("account-terms");
        t.click("account-submit");

        QVERIFY(t.waitForLocation("/verify?email=a%40b.de"));
        const auto registered = t.service.requestsTo("POST", "/v1/auth/register");
        QCOMPARE(registered.size(), 1);
        // Compares the exact bytes: e-mail and name are trimmed, the password keeps its blanks,
        // and the repeat is not sent at all.
        QCOMPARE(registered[0].body,
                 QByteArray(R"({"email":"a@b.de","password":"  kein Leerzeichen weg  ","name":"Ada","acceptTerms":true})"));
        QVERIFY(!registered[0].headers.contains("authorization"));
        // The confirmation page is for the trimmed address; the user is not signed in.
        QCOMPARE(t.field("recovery-email")->text(), QStringLiteral("a@b.de"));
        QCOMPARE(t.controller->value()->apiToken(), std::nullopt);
        // The password went out once, in the request that carries it, and was never saved.
        QCOMPARE(t.requestsCarrying(password.toUtf8()), QStringList{"/v1/auth/register"});
        QVERIFY(!t.savedBytes().contains(password.toUtf8()));
        // Searches for the inner part too, which would reveal a trimmed copy that the search for
        // the full password misses.
        QVERIFY(!t.savedBytes().contains("kein Leerzeichen"));
        QVERIFY(!log.all().contains(QStringLiteral("kein Leerzeichen")));
    }

    void signInLandsWhereTheWorkspaceSays_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<QString>("landing");
        QTest::newRow("onboarded") << true << "/chats";
        QTest::newRow("first agent still to make") << false << "/setup";
    }

    void signInLandsWhereTheWorkspaceSays()
    {
        QFETCH(bool, onboarded);
        QFETCH(QString, landing);
        AccountScreenFixture t;
        serveAccount(t, onboarded);
        t.service.on("POST", "/v1/auth/login", Reply::json(200, session(onboarded)));
        // Starting at "/" leaves the choice of page to the app: a device that has seen the welcome
        // and is signed out must land on the sign-in page.
        t.start(signedOut(QStringLiteral("Dein Profil"), QStringLiteral("ada@example.com")), "/");
        QCOMPARE(t.location(), QStringLiteral("/login"));
        // The stored e-mail is filled in, so the keyboard is in the password
        // field; the password is typed and sent untrimmed.
        QCOMPARE(t.field("account-email")->text(), QStringLiteral("ada@example.com"));
        QCOMPARE(t.window().focusWidget(), t.field("account-password"));
        t.type("account-password", " s ");
        // Return in the password field submits the form, so this path does without the button.
        QTest::keyClick(t.field("account-password"), Qt::Key_Return);

        QVERIFY2(t.waitForLocation(landing), qPrintable(t.location()));
        const auto login = t.service.requestsTo("POST", "/v1/auth/login");
        QCOMPARE(login.size(), 1);
        QCOMPARE(login[0].body, QByteArray(R"({"email":"ada@example.com","password":" s "})"));
        QVERIFY(!login[0].headers.contains("authorization"));
        QCOMPARE(t.controller->value()->apiToken(), std::optional<QString>("tok-new"));
        // The quotation marks belong to the search text. Without them, a lone "s" between blanks
        // could turn up in unrelated requests.
        QCOMPARE(t.requestsCarrying("\" s \""), QStringList{"/v1/auth/login"});
    }

    void refusalsShowInTheErrorLine_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        // This refusal is shown word for word, in German even on an English page.
        QTest::newRow("known service text") << Reply::json(401, QByteArray(R"({"error":"E-Mail oder Passwort stimmt nicht."})"))
                                            << "E-Mail oder Passwort stimmt nicht.";
        // A text the app does not know is not passed on to the user; a general message for status
        // 401 takes its place.
        QTest::newRow("unexplained 401") << Reply::json(401, QByteArray(R"({"error":"whatever"})"))
                                         << "Please sign in again.";
        QTest::newRow("server error") << Reply::json(500, QByteArray("{}"))
                                      << "The server is not reachable. Please check the server address.";
        // Status 200 is not enough: an array where an object is expected is reported like an
        // unreachable server.
        QTest::newRow("answer is no JSON object") << Reply::json(200, QByteArray("[]"))
                                                  << "The server is not reachable. Please check the server address.";
        Reply cut;
        cut.cut = true;
        QTest::newRow("connection cut") << cut << "The server is not reachable. Please check the server address.";
    }

    void refusalsShowInTheErrorLine()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        AccountScreenFixture t;
        t.service.on("POST", "/v1/auth/login", reply);
        t.start(signedOut(), "/login");
        t.type("account-email", "ada@example.com");
        t.type("account-password", "secret");
        t.click("account-submit");
        auto *screen = t.window().findChild<AccountScreen *>();
        // Checked right after the click with no waiting in between. The page has to become busy
        // within the click, or a second click could start another request.
        QVERIFY(screen->isBusy());
        QVERIFY(!t.find<QPushButton>("account-submit")->isEnabled());
        QVERIFY(!t.field("account-email")->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !screen->isBusy(); }));
        QCOMPARE(screen->errorText(), std::optional<QString>(error));
        QCOMPARE(t.location(), QStringLiteral("/login"));
        // What was typed stays, the password too.
        QCOMPARE(t.field("account-email")->text(), QStringLiteral("ada@example.com"));
        // Keeping the password lets the user correct a typing error in the address and submit
        // again.
        QCOMPARE(t.field("account-password")->text(), QStringLiteral("secret"));
        QVERIFY(t.find<QPushButton>("account-submit")->isEnabled());
    }

    void socialSignIn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("error");
        using E = FakeSocialSignIn::Ending;
        QTest::newRow("Google, signed in") << "account-google" << int(E::credential) << "/chats" << "";
        QTest::newRow("Apple, signed in") << "account-apple" << int(E::credential) << "/chats" << "";
        // Cancelling is the user's own choice, so the page stays as it was and shows no error,
        // unlike the failed row below.
        QTest::newRow("cancelled in the browser") << "account-google" << int(E::cancelled) << "/register" << "";
        QTest::newRow("browser sign-in failed") << "account-apple" << int(E::failed) << "/register"
                                                << "Signing in didn't work. Please try again.";
    }

    void socialSignIn()
    {
        QFETCH(QString, button);
        QFETCH(int, ending);
        QFETCH(QString, location);
        QFETCH(QString, error);
        AccountScreenFixture t;
        serveAccount(t, true);
        // Scripted for every row, including those that must not use it. A wrong exchange would
        // then succeed and leave the page, instead of being hidden by a missing reply.
        t.service.on("POST", "/v1/auth/desktop", Reply::json(200, session(true)));
        t.social.ending = FakeSocialSignIn::Ending(ending);
        // The consent box is not needed: the note under the buttons stands for it.
        t.start(signedOut(), "/register");
        t.click(button);
        // The cancelled and failed rows stay on /register, so this wait ends at once for them. The
        // checks below count on the fake sign-in finishing without a pause, which it does while
        // `hold` is false.
        QVERIFY2(t.waitForLocation(location), qPrintable(t.location()));
        QCOMPARE(t.social.calls.size(), 1);
        QCOMPARE(t.social.calls[0].first,
                 button == "account-apple" ? SocialProvider::apple : SocialProvider::google);
        QCOMPARE(t.social.calls[0].second, std::optional<QUrl>(QUrl(t.service.origin())));
        const auto exchanges = t.service.requestsTo("POST", "/v1/auth/desktop");
        if (location == "/chats") {
            QCOMPARE(exchanges.size(), 1);
            // The body holds just the code and the verifier. The "desktop" part of the fake
            // credential is not in it; the request goes to the route of that name.
            QCOMPARE(exchanges[0].body, QByteArray(R"({"code":"code-1","verifier":"verifier-1"})"));
            QVERIFY(!t.savedBytes().contains("verifier-1"));
            return;
        }
        // Without a credential there is nothing to exchange, so the service must not be asked.
        QVERIFY(exchanges.isEmpty());
        auto *screen = t.window().findChild<AccountScreen *>();
        QVERIFY(!screen->isBusy());
        // A missing error and an empty one count as the same here, because the cancelled row
        // expects "".
        QCOMPARE(screen->errorText().value_or(QString()), error);
    }

    void busyPageKeepsToOneRequest()
    {
        AccountScreenFixture t;
        // Has to be set before the click: the fake reads it once when the sign-in starts, and then
        // stays suspended until release().
        t.social.hold = true;
        t.start(signedOut(), "/login");
        t.click("account-google");
        auto *screen = t.window().findChild<AccountScreen *>();
        QVERIFY(screen->isBusy());
        t.shots(QStringLiteral("login-busy"));
        // Apple ignores taps, the other controls are off, and back does not leave the page.
        t.click("account-apple");
        // The Apple button is not in the list of disabled controls below, so the count of started
        // sign-ins is what proves that the second click did nothing.
        QCOMPARE(t.social.calls.size(), 1);
        for (const char *name : {"account-submit", "account-google", "account-forgot", "account-switch", "guest-continue"})
            QVERIFY2(!t.find<QWidget>(name)->isEnabled(), name);
        // Reading the terms and showing the password start no sign-in, so these two stay usable
        // while the page is busy.
        QVERIFY(t.find<QWidget>("legal-terms")->isEnabled());
        QVERIFY(t.find<QWidget>("account-password-visibility")->isEnabled());
        t.click("account-back");
        QCOMPARE(t.location(), QStringLiteral("/login"));
        // The fake looks at `ending` only after it resumes, so the outcome can still be chosen
        // while the sign-in is held.
        t.social.ending = FakeSocialSignIn::Ending::cancelled;
        t.social.release();
        QVERIFY(QTest::qWaitFor([&] { return !screen->isBusy(); }));
        // The same click that was ignored above now leaves the page, so it was the busy state that
        // blocked it.
        t.click("account-back");
        QCOMPARE(t.location(), QStringLiteral("/welcome"));
    }

    void closingThePageWhileSigningInDropsTheAnswer()
    {
        AccountScreenFixture t;
        // Shared between the test and the held reply: the service keeps the answer back until the
        // test sets this to true.
        auto answer = std::make_shared<bool>(false);
        t.service.on("POST", "/v1/auth/login",
                       FakeAgentService::Reply::heldJson(401, QByteArray(R"({"error":"E-Mail oder Passwort stimmt nicht."})"), answer));
        t.start(signedOut(), "/login");
        t.type("account-email", "ada@example.com");
        t.type("account-password", "secret");
        t.click("account-submit");
        // A QPointer turns null when the page is destroyed, which is how the test knows that it is
        // really gone and not just hidden.
        QPointer<AccountScreen> screen = t.window().findChild<AccountScreen *>();
        // The page must not close before the request has arrived, or there would be no outstanding
        // answer to drop.
        QVERIFY(QTest::qWaitFor([&] { return t.service.requestsTo("POST", "/v1/auth/login").size() == 1; }));
        t.router().go("/welcome");
        QVERIFY(QTest::qWaitFor([&] { return screen.isNull(); }));
        // The refusal arrives after the page is gone.
        *answer = true;
        // Queued behind the sign-in: when it is done, the sign-in's ending has run.
        await(SettingsOperations::of(*t.controller).rememberWelcome());
        QCOMPARE(t.location(), QStringLiteral("/welcome"));

        // The same for a browser sign-in that comes back after the page closed.
        t.social.hold = true;
        t.router().go("/login");
        t.click("account-google");
        screen = t.window().findChild<AccountScreen *>();
        t.router().go("/welcome");
        QVERIFY(QTest::qWaitFor([&] { return screen.isNull(); }));
        // A failure is the harder case, since it would normally lead to an error text on a page
        // that no longer exists.
        t.social.ending = FakeSocialSignIn::Ending::failed;
        t.social.release();
        QVERIFY(QTest::qWaitFor([&] { return t.social.finished == 1; }));
        // `finished` goes up just before the fake throws. One more pass through the event loop
        // gives whatever follows the failure a chance to run before the location is checked.
        QTest::qWait(0);
        QCOMPARE(t.location(), QStringLiteral("/welcome"));
    }

    void pageChoices_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QString>("name");
        // The field that has the keyboard when the page opens.
        QTest::addColumn<QString>("focused");
        // "Dein Profil" is the placeholder name and counts as no name: the field stays empty and
        // takes the keyboard.
        QTest::newRow("registration, no name set")
            << "/register" << "Dein Profil" << "Create account"
            << "We'll send you a confirmation code by e-mail. With the code your account is ready right away." << ""
            << "account-name";
        // A real stored name is filled in, so the keyboard goes to the first field still empty,
        // the e-mail.
        QTest::newRow("registration, stored name") << "/register" << "Ada" << "Create account"
                                                   << "We'll send you a confirmation code by e-mail. With the code your "
                                                      "account is ready right away."
                                                   << "Ada" << "account-email";
        QTest::newRow("sign-in") << "/login" << "Ada" << "Sign in" << "Sign in to open your saved workspace." << ""
                                 << "account-email";
        // The query changes just the introduction; title and focus are the same as on the plain
        // sign-in page.
        QTest::newRow("sign-in after registration") << "/login?registered=1" << "Ada" << "Sign in"
                                                    << "Your account is created. Sign in now." << ""
                                                    << "account-email";
    }

    void pageChoices()
    {
        QFETCH(QString, location);
        QFETCH(QString, profileName);
        QFETCH(QString, title);
        QFETCH(QString, intro);
        QFETCH(QString, name);
        QFETCH(QString, focused);
        AccountScreenFixture t;
        t.start(signedOut(profileName), location);
        QCOMPARE(t.window().focusWidget(), t.field(focused));
        // Turns the row's name into one usable in a file name: "registration, no name set" becomes
        // "registration-no-name-set".
        t.shots(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-"));
        QCOMPARE(shown(t, "account-title"), title);
        QCOMPARE(shown(t, "account-intro"), intro);
        // The sign-in page has no name field, so those rows skip the comparison.
        if (auto *field = t.window().findChild<QLineEdit *>("account-name"))
            QCOMPARE(field->text(), name);
    }

    void languageChangeKeepsThePageAndWhatWasTyped()
    {
        AccountScreenFixture t;
        t.start(signedOut(), "/register");
        QPointer<AccountScreen> screen = t.window().findChild<AccountScreen *>();
        // Both entries are invalid and the consent is left out, so that three error lines are
        // showing when the language changes.
        t.type("account-email", "ada@");
        t.type("account-password", "kurz");
        t.click("account-submit");
        QCOMPARE(shown(t, "account-email-error"), QStringLiteral("Please enter a valid e-mail."));

        t.switchLanguage("de");
        // It must be the same object as before: a page built anew would lose its input and its
        // error lines.
        QCOMPARE(t.window().findChild<AccountScreen *>(), screen.data());
        QCOMPARE(shown(t, "account-title"), QStringLiteral("Konto erstellen"));
        QCOMPARE(shown(t, "account-heading"), QStringLiteral("Ein Konto für dein Team."));
        // The error lines change language without another submit, so the page has to remember
        // which errors it shows and not just their texts.
        QCOMPARE(shown(t, "account-email-error"), QStringLiteral("Bitte eine gültige E-Mail eingeben."));
        QCOMPARE(shown(t, "account-password-error"), QStringLiteral("Mindestens 12 Zeichen verwenden."));
        QCOMPARE(shown(t, "account-terms-error"), QStringLiteral("Bitte bestätige AGB, Datenschutz und dein Alter."));
        QCOMPARE(t.find<QPushButton>("account-submit")->text(), QStringLiteral("Registrieren"));
        QCOMPARE(t.find<QPushButton>("legal-terms")->text(), QStringLiteral("AGB"));
        QCOMPARE(t.find<QAbstractButton>("account-password-visibility")->toolTip(),
                 QStringLiteral("Passwort anzeigen"));
        QCOMPARE(t.field("account-email")->accessibleName(), QStringLiteral("E-Mail"));
        // What the user typed stays.
        QCOMPARE(t.field("account-email")->text(), QStringLiteral("ada@"));
        QCOMPARE(t.field("account-password")->text(), QStringLiteral("kurz"));
    }

    void passwordVisibilityAndLimits()
    {
        AccountScreenFixture t;
        t.start(signedOut(), "/register");
        QLineEdit *password = t.field("account-password");
        auto *toggle = t.find<QAbstractButton>("account-password-visibility");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show password"));
        t.click("account-password-visibility");
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide password"));
        // Each password field has its own visibility: showing the first leaves the repeat hidden.
        QCOMPARE(t.field("account-repeat")->echoMode(), QLineEdit::Password);
        // Two characters over the limit: of 130 typed, 128 stay. The fields cut off the excess
        // while typing, so no error line is needed for it.
        t.type("account-password", QString(130, QLatin1Char('p')));
        QCOMPARE(password->text().size(), 128);
        t.type("account-email", QString(260, QLatin1Char('e')));
        QCOMPARE(t.field("account-email")->text().size(), 254);
        t.type("account-name", QString(90, QLatin1Char('n')));
        QCOMPARE(t.field("account-name")->text().size(), 80);
    }

    void linksAndBack_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("landing");
        QTest::newRow("register to sign-in") << "/register" << "account-switch" << "/login";
        QTest::newRow("sign-in to register") << "/login" << "account-switch" << "/register";
        QTest::newRow("forgot password") << "/login" << "account-forgot" << "/forgot";
        // Back leads to a fixed page and not through a history, which is why it works although the
        // test opened this page directly.
        QTest::newRow("back from sign-in") << "/login?registered=1" << "account-back" << "/welcome";
        QTest::newRow("back from registration") << "/register" << "account-back" << "/welcome";
        // Leaving the confirmation for later adds registered=1, which makes the sign-in page say
        // that the account has been created.
        QTest::newRow("confirm later") << "/verify?email=a%40b.de" << "recovery-later" << "/login?registered=1";
        QTest::newRow("back from the confirmation") << "/verify?email=a%40b.de" << "account-back" << "/login";
        QTest::newRow("back from the reset") << "/forgot" << "account-back" << "/login";
    }

    void linksAndBack()
    {
        QFETCH(QString, start);
        QFETCH(QString, button);
        QFETCH(QString, landing);
        AccountScreenFixture t;
        t.start(signedOut(), start);
        t.click(button);
        // Compared without waiting: these clicks send no request first, so the location must have
        // changed by the time click() returns.
        QCOMPARE(t.location(), landing);
    }

    void legalLinksOpenInTheBrowser_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url");
        // The path stays German in either language; the `lang` parameter alone carries the choice.
        QTest::newRow("terms, English") << "en" << "legal-terms" << "/agb?lang=en";
        QTest::newRow("privacy, German") << "de" << "legal-privacy" << "/datenschutz?lang=de";
    }

    void legalLinksOpenInTheBrowser()
    {
        QFETCH(QString, language);
        QFETCH(QString, link);
        QFETCH(QString, url);
        applyAppLocale(QLocale(language));
        // The handler below writes to this list by reference, so the list has to outlive every
        // call to it.
        QStringList opened;
        // Takes the place of the system browser and reports success, so the test can read the
        // address instead of opening it.
        PlatformChannels::instance().registerHandler(
            channels::urlOpener, [&opened](const QString &, const QVariant &argument) -> QCoro::Task<QVariant> {
                opened << argument.toString();
                co_return true;
            });
        AccountScreenFixture t;
        t.start(signedOut(), "/login");
        t.click(link);
        QVERIFY(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
        // The whole list is compared, so opening the page twice would fail. The address is built
        // on the service's own origin.
        QCOMPARE(opened, QStringList{t.service.origin() + url});
    }

    void chatWithoutAccount_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::newRow("signed out: becomes a guest") << false;
        QTest::newRow("already a guest: nothing changes") << true;
    }

    void chatWithoutAccount()
    {
        QFETCH(bool, guest);
        AccountScreenFixture t;
        Workspace::Data data;
        data.guest = guest;
        // A stored guest has onboarding completed as well, so for that row nothing is left that
        // the click would need to save.
        data.onboardingCompleted = guest;
        data.hasSeenWelcome = true;
        const Workspace stored(data);
        t.start(stored, "/login");
        QCOMPARE(t.location(), QStringLiteral("/login"));
        // Taken after start(), so that files written while the app opens do not count as a change
        // made by the click.
        const QByteArray before = t.savedBytes();
        t.click("guest-continue");
        QVERIFY(t.waitForLocation("/chats"));
        QVERIFY(t.controller->value()->guest());
        // Byte-for-byte equality is expected only of an existing guest; becoming one has to be
        // saved.
        if (guest)
            QCOMPARE(t.savedBytes(), before);
    }
};

HALVO_TEST(AccountScreenTest)
#include "AccountScreenTest.moc"
