/*
 * Follows a new user from the first start: the three ways off the welcome page, its buttons under
 * keyboard focus, and a sign-in that must outlast a restart. The choices run in the account
 * fixture, while the other two tests build a ProviderScope and a HalvoApp over a ControllerFixture
 * and so pass through the app's root view. In the sign-in test that fixture outlives both starts
 * and carries the folder, the credential store and the fake service from one to the next. The
 * scope has to be there before the app and may go only after it.
 */
#include "account_screens/AccountScreenFixture.h"
#include "app/AppShell.h"
#include "app/HalvoApp.h"
#include "application/Providers.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

class WelcomeAndJourneyTest : public EnglishTest {
    Q_OBJECT
private slots:
    // The guest column is what the saved workspace must say after the click; it also picks the row
    // that takes the picture.
    void welcomeChoices_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("landing");
        QTest::addColumn<bool>("guest");
        QTest::newRow("create account") << "welcome-register" << "/register" << false;
        QTest::newRow("I already have an account") << "welcome-login" << "/login" << false;
        QTest::newRow("start now") << "guest-start" << "/chats" << true;
    }

    void welcomeChoices()
    {
        QFETCH(QString, button);
        QFETCH(QString, landing);
        QFETCH(bool, guest);
        AccountScreenFixture t;
        // An empty workspace has not seen the welcome page, so the start at / is led to /welcome.
        t.start(Workspace(), "/");
        QCOMPARE(t.location(), QStringLiteral("/welcome"));
        if (guest)
            t.shots(QStringLiteral("welcome"));
        t.click(button);
        QVERIFY(t.waitForLocation(landing));
        const Workspace saved = t.saved();
        // Each choice counts as having seen the welcome page, but just the start without an
        // account marks a guest.
        QVERIFY(saved.hasSeenWelcome());
        QCOMPARE(saved.guest(), guest);
        // A new start now skips the welcome page.
        if (!guest) {
            // Without an account /chats now leads to /login and no longer to /welcome. The guest
            // row is left out, as it has already landed on /chats.
            t.router().go("/chats");
            QCOMPARE(t.location(), QStringLiteral("/login"));
        }
    }

    // The keyboard's frame around a welcome button leaves its label whole.
    void focusFrameKeepsTheLabel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("start now") << "guest-start";
        QTest::newRow("create account") << "welcome-register";
        QTest::newRow("I already have an account") << "welcome-login";
    }

    // Gives the button the focus, asks its style how much room is left for the contents, and
    // compares that with the label measured in the button's font.
    void focusFrameKeepsTheLabel()
    {
        QFETCH(QString, button);
        // The real root view, which applies the app's look.
        ControllerFixture f;
        ProviderScope scope(f.dependencies());
        HalvoApp app(scope, f.clock);
        // Language and brightness are fixed, so the computer's own settings do not decide which
        // label is measured or in which look.
        app.setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
        app.setSystemDark([] { return false; });
        app.resize(1000, 700);
        app.show();
        QVERIFY(QTest::qWaitFor([&] { return app.router() && app.router()->currentLocation() == QLatin1String("/welcome"); }));
        auto *shown = app.findChild<QPushButton *>(button);
        QVERIFY(shown);
        // The focus is given with the reason of the Tab key, because the case in question is the
        // keyboard's frame.
        shown->setFocus(Qt::TabFocusReason);
        QVERIFY(shown->hasFocus());
        QApplication::processEvents();
        QStyleOptionButton option;
        // initFrom copies the widget's present state, focus included, so it has to come after
        // setFocus. It knows nothing of button texts, so the label is set by hand.
        option.initFrom(shown);
        option.text = shown->text();
        const QRect contents = shown->style()->subElementRect(QStyle::SE_PushButtonContents, &option, shown);
        const QFontMetrics metrics(shown->font());
        const QString label = shown->text();
        // A label of 120 px in contents of 118 px would fail here, and the message tells both
        // numbers.
        QVERIFY2(metrics.horizontalAdvance(label) <= contents.width(),
                 qPrintable(QStringLiteral("%1 px of label in %2 px").arg(metrics.horizontalAdvance(label)).arg(contents.width())));
        QVERIFY2(metrics.height() <= contents.height(),
                 qPrintable(QStringLiteral("%1 px of line in %2 px").arg(metrics.height()).arg(contents.height())));
        // The variable's value is the beginning of the file name: with /tmp/a- the first row saves
        // /tmp/a-guest-start.png.
        if (!qEnvironmentVariableIsEmpty("HALVO_FOCUS_SHOT"))
            shown->window()->grab().save(qEnvironmentVariable("HALVO_FOCUS_SHOT") + button + QStringLiteral(".png"));
    }

    // The whole road through the real root view, keys and clicks only.
    void signInFromTheWelcomePageAndStaySignedIn()
    {
        ControllerFixture f;
        // The app takes the fake service for its built-in one, so no address has to be entered on
        // the way.
        f.builtInServiceAddress = f.service.origin();
        f.serveEmptyAccount();
        f.service.on("GET", "/v1/auth/me",
                     Reply::json(200, QByteArray(R"({"id":"u1","email":"ada@example.com","name":"Ada","onboardingCompleted":true})")));
        f.service.on("POST", "/v1/auth/login",
                     Reply::json(200, QByteArray(R"({"token":"tok-new","user":{"id":"u1","name":"Ada","email":"ada@example.com","onboardingCompleted":true}})")));
        // The order of the two matters: locals are destroyed in reverse, so the app goes before
        // the scope it was built on, also when a check fails halfway.
        std::unique_ptr<ProviderScope> scope;
        std::unique_ptr<HalvoApp> app;
        // Serves both starts. Before the second one app and scope must be reset, in that order,
        // since assigning a new scope would otherwise destroy the old one under a running app.
        const auto startApp = [&] {
            scope = std::make_unique<ProviderScope>(f.dependencies());
            app = std::make_unique<HalvoApp>(*scope, f.clock);
            app->setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
            app->setSystemDark([] { return false; });
            app->resize(1000, 700);
            app->show();
            QVERIFY(QTest::qWaitFor([&] { return app->gate() == HalvoApp::Gate::loaded; }));
        };
        // Asks app anew at each call, so the same helper works for the second app too.
        const auto location = [&] { return app->router()->currentLocation(); };
        const auto waitForLocation = [&](const QString &where) {
            return QTest::qWaitFor([&] { return location() == where; });
        };

        startApp();
        QCOMPARE(location(), QStringLiteral("/welcome"));
        QTest::mouseClick(app->findChild<QPushButton *>("welcome-login"), Qt::LeftButton);
        QVERIFY(waitForLocation("/login"));

        // The keyboard is in the e-mail field; Return moves on to the password.
        auto *email = app->findChild<QLineEdit *>("account-email");
        QCOMPARE(app->focusWidget(), email);
        // The blanks are typed on purpose: the request below must carry the address without them.
        QTest::keyClicks(email, "  ada@example.com ");
        QTest::keyClick(email, Qt::Key_Return);
        auto *password = app->findChild<QLineEdit *>("account-password");
        QCOMPARE(app->focusWidget(), password);
        QTest::keyClicks(password, "richtig geheim");
        // Return in the password field sends the form, with no click on a button.
        QTest::keyClick(password, Qt::Key_Return);

        QVERIFY(waitForLocation("/chats"));
        QVERIFY(app->router()->shell());
        const auto login = f.service.requestsTo("POST", "/v1/auth/login");
        QCOMPARE(login.size(), 1);
        QCOMPARE(login[0].body, QByteArray(R"({"email":"ada@example.com","password":"richtig geheim"})"));
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::optional<QString>("tok-new"));
        // The password went out in its request only, and into no file; the
        // token lives in the credential store only.
        QCOMPARE(requestsCarryingIn(f.service, "richtig geheim"), QStringList{"/v1/auth/login"});
        QVERIFY(!savedBytesIn(f.folder.path()).contains("richtig geheim"));
        QVERIFY(!savedBytesIn(f.folder.path()).contains("tok-new"));

        // Quit, and start again over the same folder and credential store.
        app.reset();
        scope.reset();
        startApp();
        // Nothing is typed after the second start, so reaching /chats shows that what was stored
        // is enough to stay signed in.
        QVERIFY(waitForLocation("/chats"));
        // The files were just shown not to hold the token, so it has come back from the credential
        // store. The address is the trimmed one.
        QCOMPARE(scope->workspaceProvider().value()->apiToken(), std::optional<QString>("tok-new"));
        QCOMPARE(scope->workspaceProvider().value()->accountEmail(), std::optional<QString>("ada@example.com"));
    }
};

HALVO_TEST(WelcomeAndJourneyTest)
#include "WelcomeAndJourneyTest.moc"
