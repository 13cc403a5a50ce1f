// The account's main roads through the real root view, by clicks and keys:
// the settings page changes the language and the chat's text size, the
// password changes, the account is deleted and the device lands signed out,
// and a guest leaves guest mode.
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "design/FormRows.h"
#include "design/ThemedLabel.h"
#include "features/chat/ComposerField.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// The app's root over a fixture's folder and fake service, in a window of
// phone width, with German as the system's language.
struct AccountRoot {
    // The scope and the app are built over this fixture, so it is declared first and, as members
    // go in reverse order, destroyed last.
    ControllerFixture f;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<HalvoApp> app;

    // Call this after the service's answers are set, as the app may begin to ask as soon as it
    // runs. The workspace is stored before the providers are built, so that they find it on their
    // first load. The result is false if the app is not ready in time, which is why callers wrap
    // it in QVERIFY.
    bool start(const Workspace &workspace)
    {
        f.store(workspace);
        scope = std::make_unique<ProviderScope>(f.dependencies());
        app = std::make_unique<HalvoApp>(*scope, f.clock);
        // Locale and brightness are fixed here so that the result does not depend on the machine.
        // The locale matches the "de" that init() sets for the texts.
        app->setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("de"))}; });
        app->setSystemDark([] { return false; });
        // 700 is below the 900 pixels at which the profile branch changes to its desktop page, so
        // the tests meet the list and its "profile-" rows.
        app->resize(700, 900);
        app->show();
        // Both conditions are needed: location() and the clicks go through the router, and the
        // gate tells that the stored workspace is in. qWaitFor keeps the event loop turning
        // meanwhile and gives up after five seconds by default.
        return QTest::qWaitFor([&] { return app->gate() == HalvoApp::Gate::loaded && app->router(); });
    }
    // The app was given a reference to the scope, so it has to go before the scope does.
    ~AccountRoot()
    {
        app.reset();
        scope.reset();
    }

    // The answers describe the same agent "a1" with conversation "c1" that account() stores, so
    // that a load from the service agrees with the saved workspace. Keep the ids in both places
    // equal.
    void serveAccount()
    {
        f.service.on("GET", "/v1/agents",
                     Reply::json(200, QByteArray(R"({"agents":[{"id":"a1","name":"Emma","instructions":"","avatar":"emma",)"
                                                 R"("conversationId":"c1"}]})")));
        f.service.on("GET", "/v1/conversations/c1/messages", Reply::json(200, QByteArray(R"({"messages":[]})")));
        f.service.on("GET", "/v1/tasks", Reply::json(200, QByteArray(R"({"tasks":[]})")));
        f.service.on("GET", "/v1/approvals", Reply::json(200, QByteArray(R"({"approvals":[]})")));
        f.service.on("GET", "/v1/auth/me",
                     Reply::json(200, QByteArray(R"({"id":"u1","email":"ada@example.com","name":"Ada","onboardingCompleted":true})")));
        f.service.on("PATCH", "/v1/auth/me", Reply::json(200, QJsonObject{}));
        f.service.on("GET", "/v1/usage/tokens", Reply::json(200, QByteArray(R"({"used":10,"limit":100})")));
        f.service.on("POST", "/v1/auth/revoke", Reply::json(200, QJsonObject{}));
    }

    // Onboarding is marked as done so that the app opens on its main pages, where "nav-profile"
    // can be clicked.
    Workspace account() const
    {
        Workspace::Data data;
        data.onboardingCompleted = true;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
        return f.signedIn(data);
    }

    // The string is empty while there is no router, so QTRY_COMPARE can poll this at any moment.
    QString location() const { return app->router() ? app->router()->currentLocation() : QString(); }

    // Several pages may hold a widget of the same name, so the first one that is not hidden inside
    // the app wins. The result is null when none is shown, and callers that dereference it at once
    // must have waited for it before.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        for (T *widget : app->findChildren<T *>(name))
            if (widget->isVisibleTo(app.get()))
                return widget;
        return nullptr;
    }
    // Waits for the widget to show, then clicks it where it is drawn.
    bool click(const QString &name)
    {
        if (!QTest::qWaitFor([&] { return find(name) != nullptr; }))
            return false;
        // Pending layout work is done first, so that the centre computed below belongs to the
        // final geometry. The widget is then looked up again, as these events may have replaced
        // it.
        QApplication::processEvents();
        QWidget *widget = find(name);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        return true;
    }
    // The keys are added to what the field already holds, as nothing is cleared first. The name
    // must belong to a QLineEdit, or the wait runs out and the result is false.
    bool type(const QString &name, const QString &text)
    {
        if (!QTest::qWaitFor([&] { return find<QLineEdit>(name) != nullptr; }))
            return false;
        QLineEdit *field = find<QLineEdit>(name);
        field->setFocus();
        QTest::keyClicks(field, text);
        return true;
    }
};

} // namespace

// Each test builds its own AccountRoot, so no saved workspace, recorded request or window passes
// from one test to the next.
class AccountFlowsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each test function, also after a failed check
    // has left it early. The language therefore returns to what it was even then.
    void init() { _language.emplace("de"); }
    void cleanup() { _language.reset(); }

    // From the account item to the settings: the app speaks English at once,
    // and the chat's text is larger when the user returns to it.
    void settingsChangeLanguageAndChatTextSize()
    {
        AccountRoot t;
        t.serveAccount();
        QVERIFY(t.start(t.account()));
        QVERIFY(t.click(QStringLiteral("nav-profile")));
        QTRY_COMPARE(t.location(), QStringLiteral("/profile"));
        QVERIFY(t.click(QStringLiteral("profile-language")));
        QTRY_COMPARE(t.location(), QStringLiteral("/profile/settings"));
        // The German title shows that the page did start in German, without which the change to
        // English below would prove little.
        QCOMPARE(t.find<ThemedLabel>(QStringLiteral("settings-language-title"))->text(), QStringLiteral("Sprache"));
        QVERIFY(t.click(QStringLiteral("language-en")));
        // The page stays and speaks English at once.
        QTRY_COMPARE(t.find<ThemedLabel>(QStringLiteral("settings-language-title"))->text(), QStringLiteral("Language"));
        QVERIFY(t.find<ChoiceRow>(QStringLiteral("language-en"))->isChosen());
        QVERIFY(t.click(QStringLiteral("chat-text-size-1.125")));
        // Saving may finish after the click, so this waits. The language was chosen earlier and is
        // read from the saved workspace next to it: the second choice must not undo the first.
        QTRY_COMPARE(t.f.saved().chatTextScale(), 1.125);
        QCOMPARE(t.f.saved().language(), QStringLiteral("en"));
        QVERIFY(t.click(QStringLiteral("settings-back")));
        QTRY_COMPARE(t.location(), QStringLiteral("/profile"));
        QVERIFY(t.click(QStringLiteral("nav-chats")));
        QTRY_COMPARE(t.location(), QStringLiteral("/chats"));
        QVERIFY(t.click(QStringLiteral("chat-row-a1")));
        QTRY_VERIFY(t.find<ComposerField>(QStringLiteral("message-input")));
        // The default size is 16 pixels, so a scale of 1.125 gives 18.
        QCOMPARE(t.find<ComposerField>(QStringLiteral("message-input"))->textPixelSize(), 16 * 1.125);
    }

    // The whole way goes by keyboard once the dialog is open: Return in the last field sends the
    // form in place of a click on its button.
    void changePassword()
    {
        AccountRoot t;
        t.serveAccount();
        t.f.service.on("POST", "/v1/account/password", Reply::json(200, QJsonObject{}));
        QVERIFY(t.start(t.account()));
        QVERIFY(t.click(QStringLiteral("nav-profile")));
        QVERIFY(t.click(QStringLiteral("profile-change-password")));
        QVERIFY(t.type(QStringLiteral("password-current"), QStringLiteral("old password")));
        // With 14 characters this is longer than the twelve the dialog asks for, so Return is
        // accepted.
        QVERIFY(t.type(QStringLiteral("password-new"), QStringLiteral("a new password")));
        QVERIFY(t.type(QStringLiteral("password-repeat"), QStringLiteral("a new password")));
        QTest::keyClick(t.find<QLineEdit>(QStringLiteral("password-repeat")), Qt::Key_Return);
        QTRY_COMPARE(t.f.service.requestsTo("POST", "/v1/account/password").size(), 1);
        // The repeated password is for the dialog alone and is not part of the body.
        QCOMPARE(t.f.service.requestsTo("POST", "/v1/account/password").first().json().toObject(),
                 (QJsonObject{{QStringLiteral("currentPassword"), QStringLiteral("old password")},
                              {QStringLiteral("newPassword"), QStringLiteral("a new password")}}));
        // The token is still there: a changed password does not sign this device out.
        QVERIFY(t.f.saved().apiToken());
    }

    void deleteAccountLandsSignedOut()
    {
        AccountRoot t;
        t.serveAccount();
        t.f.service.on("DELETE", "/v1/account", Reply::json(200, QJsonObject{}));
        QVERIFY(t.start(t.account()));
        QVERIFY(t.click(QStringLiteral("nav-profile")));
        QVERIFY(t.click(QStringLiteral("profile-delete-account")));
        // Capitals and a trailing space are typed on purpose. The dialog accepts them, and the
        // request below still carries the address in its plain form.
        QVERIFY(t.type(QStringLiteral("delete-account-email"), QStringLiteral("Ada@Example.com ")));
        QVERIFY(t.click(QStringLiteral("delete-account-confirm")));
        QTRY_COMPARE(t.location(), QStringLiteral("/login"));
        // One copy is read after the login page has been reached, so the three checks look at the
        // same state.
        const Workspace saved = t.f.saved();
        QVERIFY(!saved.apiToken());
        QCOMPARE(saved.accountEmail(), std::nullopt);
        QVERIFY(saved.agents().isEmpty());
        QCOMPARE(t.f.service.requestsTo("DELETE", "/v1/account").first().json().toObject(),
                 (QJsonObject{{QStringLiteral("email"), QStringLiteral("ada@example.com")}}));
    }

    void guestLeavesGuestMode()
    {
        AccountRoot t;
        // The guest's workspace below names the same address as its service, so both must be the
        // fake's origin, and this is set before start() builds the app.
        t.f.builtInServiceAddress = t.f.service.origin();
        t.f.service.on("GET", "/v1/usage/tokens",
                       Reply::json(200, QByteArray(R"({"used":1000,"limit":200000,"dailyUsed":1000,"dailyLimit":50000})")));
        t.f.service.on("POST", "/v1/auth/revoke", Reply::json(200, QJsonObject{}));
        Workspace::Data data;
        data.guest = true;
        data.agentServiceUrl = t.f.service.origin();
        data.apiToken = QStringLiteral("guest-tok");
        data.hasSeenWelcome = true;
        data.onboardingCompleted = true;
        data.agents = {makeAgent(QStringLiteral("g1"))};
        // A stored message gives the last check its meaning, as the list must be emptied by
        // leaving and not have been empty from the start.
        data.messages = MessageList({makeMessage(QStringLiteral("m1"), QStringLiteral("g1"), QStringLiteral("Hi"), true)});
        QVERIFY(t.start(Workspace(data)));
        QVERIFY(t.click(QStringLiteral("nav-profile")));
        QVERIFY(t.click(QStringLiteral("guest-leave")));
        QVERIFY(t.click(QStringLiteral("leave-guest-confirm")));
        QTRY_COMPARE(t.location(), QStringLiteral("/login"));
        const Workspace saved = t.f.saved();
        QVERIFY(!saved.guest());
        QVERIFY(saved.messages().isEmpty());
    }

private:
    // The optional lets init() and cleanup() decide when the scope begins and ends, which a plain
    // member would tie to the life of the whole test object.
    std::optional<LanguageScope> _language;
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included below it.
HALVO_TEST(AccountFlowsTest)
#include "AccountFlowsTest.moc"
