/*
 * Runs the app over a fixture's repository and fake service, then checks its gate, location,
 * language and theme from outside. RootFixture sets the order for most tests: the workspace is
 * stored, the scope and the app are built, the system's languages and dark mode are plugged in,
 * and the window is shown, which lets the load begin. Tests wait for the gate before they use the
 * router, which does not exist after a failed load. Later changes go through the settings
 * operations, the router or clicks on real widgets, and their effects are awaited where they
 * arrive in a later turn of the event loop.
 */
#include "app/AppShell.h"
#include "app/AppScreens.h"
#include "app/BranchStack.h"
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "application/SettingsOperations.h"
#include "design/PromptPreparer.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "desktop/DesktopSidebar.h"
#include "desktop/NavTile.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace halvo;
using namespace halvo::test;

namespace {

// The root over a fixture's repository, with the system's languages and dark
// mode chosen by the test.
struct RootFixture {
    // Declared first and so destroyed last: the scope and the app are built from its dependencies
    // and its clock.
    ControllerFixture f;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<HalvoApp> app;
    // Read through a callback, so a test can replace the list while the app runs and then send the
    // event that announces it.
    QList<QLocale> system{QLocale(QStringLiteral("de"))};
    bool systemDark = false;

    // A test that wants a page of its own adds it here before start(), where the screens are
    // handed to the app.
    Screens screens = appScreens();

    // The two system callbacks are set before show(), because the load starts after the first
    // paint and the language and theme depend on them. They capture this fixture, which therefore
    // has to stay at its address while the app lives.
    void start()
    {
        scope = std::make_unique<ProviderScope>(f.dependencies());
        app = std::make_unique<HalvoApp>(*scope, screens, f.clock);
        app->setSystemLocales([this] { return system; });
        app->setSystemDark([this] { return systemDark; });
        app->resize(1000, 700);
        app->show();
    }
    // Runs the event loop until the gate is reached and gives false when the wait times out, so
    // the result has to be checked.
    bool waitFor(HalvoApp::Gate gate) { return QTest::qWaitFor([&] { return app->gate() == gate; }); }
    // Starts the app over this stored workspace and waits until it is loaded.
    bool load(const Workspace &workspace)
    {
        f.store(workspace);
        start();
        return waitFor(HalvoApp::Gate::loaded);
    }
    ~RootFixture()
    {
        // The app goes first because it was built on the scope. Doing it here, and not leaving it
        // to the members' own order, also keeps the language list, the dark flag and the screens
        // alive until the app is gone, as they are declared after it.
        app.reset();
        scope.reset();
    }
};

// A missing label gives an empty string, so the comparison fails with a readable message instead
// of following a null pointer.
QString labelText(QWidget *root, const char *name)
{
    auto *label = root->findChild<ThemedLabel *>(name);
    return label ? label->text() : QString();
}

} // namespace

class HalvoAppTest : public QObject {
    Q_OBJECT
private slots:
    // The language is shared by the whole process and some tests leave it in English, so each row
    // starts again from German.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }
    void damagedWorkspaceShowsErrorAndTryAgainLoads();
    void firstStartLanguage_data();
    void firstStartLanguage();
    void languageChangeKeepsPages();
    void systemLanguageChange_data();
    void systemLanguageChange();
    void themeFollowsAppearance_data();
    void themeFollowsAppearance();
    void signedInAppSignsOutAndRefinesText();
    void loadWaitsForTheFirstFrame();
    void startPathWaitsForSignIn_data();
    void startPathWaitsForSignIn();
};

void HalvoAppTest::damagedWorkspaceShowsErrorAndTryAgainLoads()
{
    RootFixture t;
    // Cut off inside the array, so it cannot be parsed.
    const QByteArray damaged = "{\"version\": 1, \"agents\": [";
    // Nothing has been stored yet, and QFile does not create missing folders.
    QDir().mkpath(QFileInfo(t.f.workspacePath()).absolutePath());
    {
        QFile file(t.f.workspacePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    t.start();
    QVERIFY(t.waitFor(HalvoApp::Gate::failed));
    QCOMPARE(labelText(t.app.get(), "loadErrorTitle"), QStringLiteral("Dein Arbeitsbereich konnte nicht geladen werden."));
    QCOMPARE(labelText(t.app.get(), "loadErrorMessage"),
             QStringLiteral("Deine gespeicherten Daten bleiben erhalten. Versuche es bitte erneut."));
    // A router exists only once a workspace is loaded, so there is no page to navigate from here.
    QVERIFY(!t.app->router());

    // "Try again" with the file still damaged fails again and leaves it alone.
    auto *tryAgain = t.app->findChild<QPushButton *>("tryAgain");
    QCOMPARE(tryAgain->text(), QStringLiteral("Erneut versuchen"));
    QSignalSpy gates(t.app.get(), &HalvoApp::gateChanged);
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    // The gate is already at failed when the button is clicked, so waiting for that value would
    // succeed at once. Two changes mean that it has left failed and come to rest again.
    QVERIFY(QTest::qWaitFor([&] { return gates.size() >= 2; }));
    QCOMPARE(t.app->gate(), HalvoApp::Gate::failed);
    // The repository still uses the same path, and the bytes read back below show that the retry
    // neither moved nor rewrote the file.
    QCOMPARE(t.f.repository()->filePath(), t.f.workspacePath());
    {
        QFile file(t.f.workspacePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }

    // Once the file is readable, "Try again" loads it and the redirect picks the page.
    QVERIFY(QFile::remove(t.f.workspacePath()));
    // This is the button found before the first retry, so the error page has to survive a retry
    // that fails.
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    QVERIFY(t.waitFor(HalvoApp::Gate::loaded));
    QVERIFY(t.app->router());
    // No file at all counts as a first start, not as a failure.
    QCOMPARE(t.app->router()->currentLocation(), QStringLiteral("/welcome"));
}

void HalvoAppTest::firstStartLanguage_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");

    // With nothing stored, languages the app does not have are skipped: French is passed over and
    // English is taken. If none is left, as in the next row, the app falls back to German.
    QTest::newRow("French, then English") << QStringList{"fr", "en"} << "" << "en";
    QTest::newRow("French only") << QStringList{"fr"} << "" << "de";
    QTest::newRow("stored German wins") << QStringList{"en"} << "de" << "de";
    QTest::newRow("stored English wins") << QStringList{"de"} << "en" << "en";
}

void HalvoAppTest::firstStartLanguage()
{
    QFETCH(QStringList, system);
    QFETCH(QString, stored);
    QFETCH(QString, language);
    RootFixture t;
    // The fixture starts with German in the list, which would otherwise stand before the row's
    // languages.
    t.system.clear();
    for (const QString &name : system)
        t.system << QLocale(name);
    Workspace::Data data;
    data.language = stored;
    QVERIFY(t.load(Workspace(data)));
    QCOMPARE(appLanguage(), language);
}

// A settings page with a bound title and a text field, pushed over the shell.
class SettingsStandIn : public QWidget {
public:
    // Binds its texts in three ways, so the test can see each of them change in place: a label's
    // text, a placeholder, and a text computed by a function.
    SettingsStandIn(const RouteMatch &, const AppContext &)
    {
        setObjectName(QStringLiteral("settings-page"));
        auto *column = new QVBoxLayout(this);
        auto *title = new ThemedLabel;
        title->setObjectName(QStringLiteral("settings-title"));
        bindText(title, {"Settings", "Einstellungen"});
        auto *name = new QLineEdit;
        name->setObjectName(QStringLiteral("settings-name"));
        bindText(name, {"Your name", "Dein Name"}, TextSlot::placeholder);
        // The function has to run again on a change of language. It gives "Name (de)" at first and
        // "Name (en)" afterwards, which a text computed once would not.
        bindText(name, Text([] { return tx("Name", "Name") + QStringLiteral(" (") + appLanguage() + u')'; }),
                 TextSlot::accessibleName);
        column->addWidget(title);
        column->addWidget(name);
    }
};

// A change of language keeps every page where it is, with what the user typed
// and the pending result of a pushed page; the texts change in place.
void HalvoAppTest::languageChangeKeepsPages()
{
    RootFixture t;
    // Has to come before load(), which passes the screens to the app.
    t.screens.add(routes::settings, screen<SettingsStandIn>());
    Workspace::Data data;
    // A guest with a token who has finished onboarding lands on the chats, so the shell is there
    // for the settings page to be pushed over.
    data.guest = true;
    data.apiToken = QStringLiteral("guest-tok");
    data.onboardingCompleted = true;
    data.language = QStringLiteral("de");
    QVERIFY(t.load(Workspace(data)));
    Router *router = t.app->router();
    QTRY_COMPARE(router->currentLocation(), QStringLiteral("/chats"));
    // The push stays pending until the page is popped, and its state is kept to show that the
    // language change does not complete it.
    auto pushed = start(router->push(QStringLiteral("/profile/settings")));
    // A guarded pointer, so a page that was deleted and built anew shows up as null and not as a
    // dangling address.
    QPointer<QWidget> page = router->currentPage();
    QCOMPARE(page->objectName(), QStringLiteral("settings-page"));
    auto *name = page->findChild<QLineEdit *>(QStringLiteral("settings-name"));
    auto *title = page->findChild<ThemedLabel *>(QStringLiteral("settings-title"));
    QCOMPARE(title->text(), QStringLiteral("Einstellungen"));
    QCOMPARE(name->placeholderText(), QStringLiteral("Dein Name"));
    // The sidebar may appear later than the page, and its account entry is checked after the
    // change.
    QTRY_VERIFY(router->shell()->sidebar());
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Ada"));
    // The chats page lies hidden below the settings page. It is watched as well, since a rebuild
    // of the shell alone would leave the pushed page untouched.
    QPointer<QWidget> shellPage = router->shell()->branch(int(Branch::chats))->top().page.data();

    // Created after the load, so the first choice of language is not counted.
    QSignalSpy languages(t.app.get(), &HalvoApp::languageChanged);
    await(SettingsOperations::of(t.scope->workspaceProvider()).setLanguage(QStringLiteral("en")));
    QCOMPARE(languages.size(), 1);
    // The same router, page and location together show that nothing was rebuilt or navigated, and
    // the pending push shows that its result can still be delivered.
    QCOMPARE(t.app->router(), router);
    QCOMPARE(router->currentPage(), page.data());
    QCOMPARE(router->currentLocation(), QStringLiteral("/profile/settings"));
    QVERIFY(router->canPop());
    QVERIFY(!pushed->done);
    QVERIFY(shellPage);
    QCOMPARE(name->text(), QStringLiteral("Ada"));
    QCOMPARE(title->text(), QStringLiteral("Settings"));
    QCOMPARE(name->placeholderText(), QStringLiteral("Your name"));
    QCOMPARE(name->accessibleName(), QStringLiteral("Name (en)"));
    // The shell below re-chose its entries too.
    auto *account = router->shell()->sidebar()->findChild<NavTile *>(QStringLiteral("sidebar-profile"));
    QCOMPARE(account->label(), QStringLiteral("Account"));

    // A change that keeps the language re-applies nothing.
    await(SettingsOperations::of(t.scope->workspaceProvider()).setProfileName(QStringLiteral("Ada")));
    QCOMPARE(languages.size(), 1);

    router->pop(QStringLiteral("done"));
    // Popping hands "done" to the push that was started before the language change, so the link
    // between the two has survived it.
    QTRY_VERIFY(pushed->done);
    QCOMPARE(pushed->value->toString(), QStringLiteral("done"));
}

void HalvoAppTest::systemLanguageChange_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");

    QTest::newRow("follows the system") << "" << "en";
    QTest::newRow("stored language stays") << "de" << "de";
}

void HalvoAppTest::systemLanguageChange()
{
    QFETCH(QString, stored);
    QFETCH(QString, language);
    RootFixture t;
    Workspace::Data data;
    data.language = stored;
    QVERIFY(t.load(Workspace(data)));
    // Both rows start in German, one from the stored language and the other from the system's
    // list, so only the event below can make the difference.
    QCOMPARE(appLanguage(), QStringLiteral("de"));

    // The list is replaced before the event is sent, because the app asks for it while handling
    // the event. The region plays no part in the result: en_GB gives "en".
    t.system = {QLocale(QStringLiteral("en_GB"))};
    QEvent change(QEvent::LocaleChange);
    // sendEvent() delivers before it returns, so the language can be compared without waiting.
    QCoreApplication::sendEvent(t.app.get(), &change);
    QCOMPARE(appLanguage(), language);
}

void HalvoAppTest::themeFollowsAppearance_data()
{
    QTest::addColumn<int>("appearance");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<int>("brightness");

    // A stored appearance of dark or light wins over the system, and the system's mode counts only
    // for the last two rows.
    QTest::newRow("dark on a light system") << int(Appearance::dark) << false << int(Brightness::dark);
    QTest::newRow("light on a dark system") << int(Appearance::light) << true << int(Brightness::light);
    QTest::newRow("system, dark") << int(Appearance::system) << true << int(Brightness::dark);
    QTest::newRow("system, light") << int(Appearance::system) << false << int(Brightness::light);
}

void HalvoAppTest::themeFollowsAppearance()
{
    QFETCH(int, appearance);
    QFETCH(bool, systemDark);
    QFETCH(int, brightness);
    RootFixture t;
    // Set before the load, so the first theme is already chosen with it.
    t.systemDark = systemDark;
    Workspace::Data data;
    data.appearance = Appearance(appearance);
    QVERIFY(t.load(Workspace(data)));
    QCOMPARE(int(t.app->brightness()), brightness);
    // The theme that widgets read is global, so it is checked beside the app's own value.
    QCOMPARE(int(currentTheme().brightness), brightness);

    // Changing the appearance switches the theme while the app runs.
    await(SettingsOperations::of(t.scope->workspaceProvider()).setAppearance(Appearance::dark));
    QCOMPARE(t.app->brightness(), Brightness::dark);
    await(SettingsOperations::of(t.scope->workspaceProvider()).setAppearance(Appearance::light));
    // Going to dark and then to light makes at least one of the two steps a real change, whichever
    // brightness the row started with.
    QCOMPARE(t.app->brightness(), Brightness::light);
}

// The registration and the moc include need only the class declaration, so the remaining tests can
// be defined below them.
HALVO_TEST(HalvoAppTest)
#include "HalvoAppTest.moc"

// The app as a signed-in user finds it: text fields refine through the service
// of the workspace, and the sidebar's Sign out really signs out.
void HalvoAppTest::signedInAppSignsOutAndRefinesText()
{
    RootFixture t;
    // The replies are set up before the app starts, since a signed-in workspace may ask the
    // service as soon as it is loaded.
    t.f.serveEmptyAccount(QStringLiteral("de"));
    t.f.service.on(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"),
                   FakeAgentService::Reply::json(200, QByteArray(R"({"id":"u1","email":"ada@example.com","onboardingCompleted":true})")));
    t.f.service.on(QStringLiteral("POST"), QStringLiteral("/v1/prompts/prepare"),
                   FakeAgentService::Reply::json(200, QJsonObject{{QStringLiteral("text"), QStringLiteral("Besser.")}}));
    t.f.service.on(QStringLiteral("POST"), QStringLiteral("/v1/auth/revoke"), FakeAgentService::Reply::json(200, QJsonObject{}));
    Workspace::Data data;
    data.onboardingCompleted = true;
    QVERIFY(t.load(t.f.signedIn(data)));

    const PromptPreparer preparer = promptPreparerFor(t.app->router());
    // The fake service's reply comes back as the refined text, so the preparer found through the
    // router really reaches the workspace's service.
    QCOMPARE(await(preparer(QStringLiteral("gut"), QStringLiteral("chat"), 100, std::nullopt)), QStringLiteral("Besser."));

    // The sign-out tile belongs to the sidebar, which may not be there yet when the gate reaches
    // loaded.
    QTRY_VERIFY(t.app->findChild<DesktopSidebar *>());
    auto *tile = t.app->findChild<NavTile *>(QStringLiteral("sidebar-sign-out"));
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    // The click only starts the sign-out. The request to the service and the loss of the local
    // token are awaited separately, as one could happen without the other.
    QTRY_VERIFY(!t.f.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/auth/revoke")).isEmpty());
    QTRY_VERIFY(!t.scope->workspaceProvider().value()->apiToken());
}

// The window shows the loading page before anything is read: the load starts
// once the app has been painted.
void HalvoAppTest::loadWaitsForTheFirstFrame()
{
    // Built by hand because start() shows the window at once, and this test needs the time before
    // that. The fixture's own members are used so that waitFor() and the destructor still work.
    RootFixture t;
    t.f.store(Workspace());
    int reads = 0;
    ControllerDependencies dependencies = t.f.dependencies();
    // Wraps the factory so that each request for the repository is counted. The original is copied
    // into the lambda before the assignment replaces it, so the wrapper does not call itself.
    dependencies.repository = [&reads, inner = dependencies.repository] {
        ++reads;
        return inner();
    };
    t.scope = std::make_unique<ProviderScope>(dependencies);
    t.app = std::make_unique<HalvoApp>(*t.scope, t.f.clock);
    // What the app posted or timed for the next turns has run.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    // A load started by a posted event or a zero timer would have shown up by now, so it is the
    // painting that the app waits for.
    QCOMPARE(reads, 0);
    QCOMPARE(t.app->gate(), HalvoApp::Gate::loading);
    t.app->show();
    QVERIFY(t.waitFor(HalvoApp::Gate::loaded));
    // Exactly one read: later paints must not start the load again.
    QCOMPARE(reads, 1);
}

void HalvoAppTest::startPathWaitsForSignIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("returning");
    QTest::addColumn<QString>("beforeSignIn");
    QTest::addColumn<QString>("afterSignIn");
    // The path is held back behind the page that the state of the workspace calls for: /welcome
    // for an empty one, /login for one that has been signed in before.
    QTest::newRow("first start") << "/approvals" << false << "/welcome" << "/approvals";
    QTest::newRow("session over") << "/tasks" << true << "/login" << "/tasks";
    // A way-in page is shown as it is and leaves nothing behind.
    QTest::newRow("account page") << "/login" << false << "/login" << "/chats";
}

// A path handed over at start while nobody is signed in is not lost on the
// way in: it opens once the person has signed in.
void HalvoAppTest::startPathWaitsForSignIn()
{
    QFETCH(QString, path);
    QFETCH(bool, returning);
    QFETCH(QString, beforeSignIn);
    QFETCH(QString, afterSignIn);
    RootFixture t;
    t.f.serveEmptyAccount(QStringLiteral("de"));
    t.f.service.on(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"),
                   FakeAgentService::Reply::json(200, QByteArray(R"({"id":"u1","email":"ada@example.com","onboardingCompleted":true})")));
    t.f.service.on(QStringLiteral("POST"), QStringLiteral("/v1/auth/login"),
                   FakeAgentService::Reply::json(200, QByteArray(R"({"token":"tok-new","user":{"id":"u1","name":"Ada","email":"ada@example.com","onboardingCompleted":true}})")));
    Workspace::Data data;
    if (returning) {
        // Someone who was signed in before: everything in the workspace is kept except the token.
        data = t.f.signedIn().data();
        data.apiToken.reset();
    }
    t.f.store(Workspace(data));
    // The sign-in below has to reach the fake service, so the address is set before start()
    // collects the dependencies.
    t.f.builtInServiceAddress = t.f.service.origin();
    t.start();
    // Handed over before the load has been waited for, so the app has to keep the path until it
    // knows whether anyone is signed in.
    t.app->openLink(path);
    QVERIFY(t.waitFor(HalvoApp::Gate::loaded));
    QTRY_COMPARE(t.app->router()->currentLocation(), beforeSignIn);

    // Signing in on the sign-in page, which goes on to the chats by itself.
    if (beforeSignIn != QLatin1String("/login"))
        t.app->router()->go(QStringLiteral("/login"));
    // In the first row the test has just moved from /welcome to /login by itself, and the held
    // path has to survive that step too.
    QTRY_VERIFY(t.app->findChild<QLineEdit *>(QStringLiteral("account-password")));
    t.app->findChild<QLineEdit *>(QStringLiteral("account-email"))->setText(QStringLiteral("ada@example.com"));
    t.app->findChild<QLineEdit *>(QStringLiteral("account-password"))->setText(QStringLiteral("geheim"));
    t.app->findChild<QAbstractButton *>(QStringLiteral("account-submit"))->click();
    QTRY_VERIFY(!t.f.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/auth/login")).isEmpty());
    // Two targets compete here: the sign-in page's own step to the chats and the held path. The
    // path wins when there is one, while the row that started on /login ends at /chats.
    QTRY_COMPARE(t.app->router()->currentLocation(), afterSignIn);
    // The path was opened once: the person's own steps are theirs again.
    t.app->router()->go(QStringLiteral("/calendar"));
    // A path that was still held would pull the person back to it, for example from /calendar to
    // /approvals.
    QCOMPARE(t.app->router()->currentLocation(), QStringLiteral("/calendar"));
}
