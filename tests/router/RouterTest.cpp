/*
 * Drives a real Router and checks the location it settles on, the page it shows and the result a
 * pushed page hands back. Most tests build a RouterHarness, navigate with go(), push(), replace()
 * or pop(), and read the outcome at once; where a deletion, a resize or a push result arrives
 * through the event loop, they wait with the QTRY macros. RecordedPage keeps the route match it
 * was built from, so a test can see what reached the page. Some tests change the workspace or the
 * connection state instead and expect the router to move without a navigation call.
 */
#include "app/AppShell.h"
#include "app/ChatsBranchRoot.h"
#include "navigation/NavigationChoices.h"
#include "app/RouteErrorPage.h"
#include "app/Router.h"
#include "controller/FrameAccess.h"
#include "design/DesktopEmptyDetail.h"
#include "design/Navigation.h"
#include "router/RouterFixture.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Without a token the user counts as signed out. hasSeenWelcome is what leads this user to /login;
// a default Workspace ends up on /welcome in newGuestLeavesWelcome().
Workspace signedOutWorkspace()
{
    Workspace::Data data;
    data.hasSeenWelcome = true;
    return Workspace(data);
}

// The page a location shows, looking through the chats branch root.
QWidget *shownPage(Router *router)
{
    // At /chats the current page is a ChatsBranchRoot that holds the actual page, so casting it
    // straight to RecordedPage would fail. Other pages are returned as they are, and no page gives
    // null.
    QWidget *page = router->currentPage();
    if (auto *root = dynamic_cast<ChatsBranchRoot *>(page))
        return root->shown();
    return page;
}

} // namespace

class RouterTest : public QObject {
    Q_OBJECT
private slots:
    // Where a location leads and what its page is built from.
    void routeTable_data()
    {
        // QTest turns the char literals in the rows into QString for these columns. An empty
        // queryKey means that routeTable() checks no query value.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expectedLocation");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("queryKey");
        QTest::addColumn<QString>("queryValue");

        QTest::newRow("start page") << true << "/" << "/chats" << routes::chats << "" << "" << "";
        QTest::newRow("trailing slash") << true << "/tasks/" << "/tasks" << routes::tasks << "" << "" << "";
        // Short links are rewritten to their full place in the chats branch, and the id survives
        // the move: /chat/abc ends at /chats/chat/abc with id abc.
        QTest::newRow("chat link") << true << "/chat/abc" << "/chats/chat/abc" << routes::chat << "abc" << "" << "";
        QTest::newRow("agent link") << true << "/agent/a1" << "/chats/agent/a1" << routes::agentProfile << "a1" << ""
                                    << "";
        QTest::newRow("new agent") << true << "/agents/new" << "/chats/new" << routes::createAgent << "" << "" << "";
        QTest::newRow("settings") << true << "/settings" << "/profile/settings" << routes::settings << "" << "" << "";
        // The location keeps its escaped form while the page gets the decoded id: a%20b in one, a
        // b in the other.
        QTest::newRow("encoded chat id") << true << "/chats/chat/a%20b" << "/chats/chat/a%20b" << routes::chat
                                         << "a b" << "" << "";
        QTest::newRow("workspace of a run")
            << true << "/workspaces/a1?runId=r1&tab=executions" << "/workspaces/a1?runId=r1&tab=executions"
            << routes::workspaceFiles << "a1" << "runId" << "r1";
        QTest::newRow("reply usage") << true << "/usage/run-7" << "/usage/run-7" << routes::responseUsage << "run-7"
                                     << "" << "";
        QTest::newRow("avatar editor") << true << "/avatars/p1/edit?agent=a1&pick=true"
                                       << "/avatars/p1/edit?agent=a1&pick=true" << routes::avatarEdit << "p1" << "pick"
                                       << "true";
        QTest::newRow("new avatar") << true << "/avatars/new?agent=a1" << "/avatars/new?agent=a1" << routes::avatarNew
                                    << "" << "agent" << "a1";
        // This row and the next stay where they asked to go although the user is signed out,
        // unlike the chat link in the last row.
        QTest::newRow("registered sign-in") << false << "/login?registered=1" << "/login?registered=1" << routes::login
                                            << "" << "registered" << "1";
        QTest::newRow("e-mail confirmation") << false << "/verify?email=a%40b.c" << "/verify?email=a%40b.c"
                                             << routes::verify << "" << "email" << "a@b.c";
        QTest::newRow("signed out is sent to sign-in") << false << "/chats/chat/a1" << "/login" << routes::login << ""
                                                       << "" << "";
    }
    void routeTable()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QString, expectedLocation);
        QFETCH(QString, route);
        QFETCH(QString, id);
        QFETCH(QString, queryKey);
        QFETCH(QString, queryValue);

        RouterHarness h(signedIn ? accountWorkspace() : signedOutWorkspace());
        // The spy starts before go(), so it counts the whole navigation. A redirect such as / to
        // /chats must still report a single change.
        QSignalSpy changes(h.router, &Router::locationChanged);
        h.router->go(location);

        QCOMPARE(h.router->currentLocation(), expectedLocation);
        QCOMPARE(changes.size(), 1);
        // RecordedPage has no Q_OBJECT, so qobject_cast can't be used on it; dynamic_cast gives
        // null for a wrong or absent page.
        auto *page = dynamic_cast<RecordedPage *>(shownPage(h.router));
        QVERIFY(page);
        QCOMPARE(page->match.name, route);
        QCOMPARE(page->match.parameter(QStringLiteral("id")), id);
        if (!queryKey.isEmpty())
            QCOMPARE(page->match.queryValue(queryKey), std::optional<QString>(queryValue));
    }

    void unknownPathShowsErrorPageWhoseButtonGoesToChats()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/nowhere"));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/nowhere"));
        auto *error = dynamic_cast<RouteErrorPage *>(h.router->currentPage());
        QVERIFY(error);
        auto *home = error->findChild<QPushButton *>(QStringLiteral("route-error-home"));
        QVERIFY(home);
        // The click is delivered directly, so the router has already moved when the next line
        // runs. Neither error nor home is used after this, as leaving the page may delete them.
        QTest::mouseClick(home, Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats"));
        QVERIFY(dynamic_cast<RecordedPage *>(shownPage(h.router)));
    }

    // Screens that have not landed yet lead to the error page, never to a stand-in.
    void routeWithoutScreenShowsErrorPage()
    {
        RouterHarness h(accountWorkspace(), 600, false);
        h.router->go(QStringLiteral("/tasks"));
        QVERIFY(dynamic_cast<RouteErrorPage *>(h.router->currentPage()));
        h.router->go(QStringLiteral("/chats"));
        QVERIFY(dynamic_cast<RouteErrorPage *>(shownPage(h.router)));
    }

    // A builder gets its route and the router's context, with the app's
    // defaults filled in where the context left a field empty.
    void builderReceivesRouteAndContext()
    {
        auto navigation = std::make_shared<NavigationChoices>();
        AppContext context;
        // Only navigation is set; service, clock and channels stay empty so that the checks at the
        // end can tell whether the router filled them in.
        context.navigation = navigation;
        std::optional<RouteMatch> seenMatch;
        const AppContext *seenContext = nullptr;
        Screens screens;
        screens.add(routes::workspaceFiles, [&](const RouteMatch &match, const AppContext &app) -> QWidget * {
            seenMatch = match;
            // Keeping the address, not a copy, lets the test check that the builder gets the
            // router's own context. The pointer is valid only while the router lives.
            seenContext = &app;
            return new RecordedPage(match);
        });
        // Declared after everything the builder captures by reference, so the window and the
        // router it owns are destroyed first.
        QWidget window;
        auto *router = new Router(context, screens, &window);
        Workspace::Data data = accountWorkspace().data();
        router->setWorkspaceReader([data] { return Workspace(data); });
        router->go(QStringLiteral("/workspaces/a1?runId=r%201&tab=executions"));

        // A recorded page proves that the builder ran, so seenMatch holds a value below.
        QVERIFY(dynamic_cast<RecordedPage *>(router->currentPage()));
        QCOMPARE(seenMatch->parameter(QStringLiteral("id")), QStringLiteral("a1"));
        QCOMPARE(seenMatch->queryValue(QStringLiteral("runId")), std::optional<QString>(QStringLiteral("r 1")));
        QCOMPARE(seenContext, &router->context());
        QCOMPARE(seenContext->navigation, navigation);
        QVERIFY(seenContext->service);
        QVERIFY(seenContext->clock);
        QVERIFY(seenContext->channels);
    }

    // On a wide window the chat list stands in the rail, so /chats shows the
    // empty detail; narrowing shows the list without rebuilding either.
    void chatsRootFollowsWidth()
    {
        RouterHarness h(accountWorkspace(), 1200);
        h.router->go(QStringLiteral("/chats"));
        auto *root = dynamic_cast<ChatsBranchRoot *>(h.router->currentPage());
        QVERIFY(root);
        QVERIFY(dynamic_cast<DesktopEmptyDetail *>(root->shown()));
        // QPointer turns null if the widget is deleted, so the last comparison fails if the empty
        // detail was rebuilt instead of kept.
        QPointer<QWidget> empty = root->shown();

        h.window->resize(700, 800);
        // The resize may reach the branch root only through the event loop, hence the waiting
        // checks.
        QTRY_VERIFY(dynamic_cast<RecordedPage *>(root->shown()));
        h.window->resize(1200, 800);
        QTRY_COMPARE(root->shown(), empty.data());
    }

    void redirectRerunsWhenWorkspaceChanges()
    {
        ControllerFixture fixture;
        Workspace::Data data;
        data.onboardingCompleted = true;
        fixture.store(fixture.signedIn(data));
        fixture.serveEmptyAccount();
        auto &controller = fixture.build();
        Workspace::Data onboarded = controller.value()->data();
        onboarded.onboardingCompleted = true;
        await(FrameAccess::store(controller, Workspace(onboarded)));

        AppContext context;
        context.workspace = &controller;
        context.connection = &fixture.connection;
        // With both pointers set, the harness installs neither its workspace reader nor its expiry
        // test, so the nullopt start value is never read. Being declared last, the harness is
        // destroyed before the controller and the connection it points to.
        RouterHarness h(std::nullopt, 600, true, context);
        h.router->go(QStringLiteral("/tasks"));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/tasks"));

        // Signed out (the e-mail stays known): no screen navigates, the router moves.
        Workspace::Data signedOut = controller.value()->data();
        signedOut.apiToken.reset();
        await(FrameAccess::store(controller, Workspace(signedOut)));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/login"));
        QVERIFY(!h.router->shell());
    }

    void redirectRerunsWhenConnectionChanges()
    {
        ServiceConnectionController connection;
        AppContext context;
        context.connection = &connection;
        // Only the connection is given, so the workspace still comes from the harness and keeps
        // its token throughout. The redirect below can therefore come only from the session state.
        RouterHarness h(accountWorkspace(), 600, true, context);
        h.router->go(QStringLiteral("/chats/chat/a1"));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats/chat/a1"));

        connection.set(ServiceConnection::offline);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats/chat/a1"));
        connection.set(ServiceConnection::sessionExpired);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/login"));
    }

    void newGuestLeavesWelcome()
    {
        // The braces matter: RouterHarness h(Workspace()) would declare a function.
        RouterHarness h{Workspace()};
        h.router->go(QStringLiteral("/chats"));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/welcome"));
        // setWorkspace() replaces the value and calls applyChange(), which reruns the redirect
        // without a go().
        h.setWorkspace(guestWorkspace());
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats"));
        QVERIFY(h.router->shell());
    }

    // How a pushed page leaves decides what its pusher gets.
    void pushCompletesWithPageResult_data()
    {
        QTest::addColumn<QString>("how");
        // An invalid QVariant stands for leaving without a result.
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("popped with a result") << "pop" << QVariant(QStringLiteral("preset-1"));
        QTest::newRow("back button") << "back" << QVariant();
        QTest::newRow("navigated away") << "go" << QVariant();
        // The replacement takes over the pending push: the first page's leaving completes nothing,
        // and the later pop delivers preset-2 to the original pusher.
        QTest::newRow("replaced, then popped") << "replace" << QVariant(QStringLiteral("preset-2"));
        // The window goes with the page pushed, and the app ends before its
        // event loop runs again: the posted completion is dropped with it.
        QTest::newRow("window closed as the app ends") << "teardown" << QVariant();
    }
    void pushCompletesWithPageResult()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        RouterHarness h;
        h.router->go(QStringLiteral("/tasks"));
        QPointer<QWidget> tasks = h.router->currentPage();

        // outcome follows the push: done stays false while the page is open, and value holds the
        // result once it has closed.
        auto outcome = start(h.router->push(QStringLiteral("/avatars?agent=a1&pick=true")));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/avatars?agent=a1&pick=true"));
        QVERIFY(h.router->canPop());
        QVERIFY(!outcome->done);

        if (how == QLatin1String("pop")) {
            h.router->pop(QStringLiteral("preset-1"));
        } else if (how == QLatin1String("back")) {
            backOrChats(h.router->currentPage());
        } else if (how == QLatin1String("go")) {
            h.router->go(QStringLiteral("/profile"));
        } else if (how == QLatin1String("teardown")) {
            // Destroys the window with the router and its pages, so h.router dangles from here on.
            // This branch returns early because the shared checks below would use it.
            h.window.reset();
            // Discards the calls queued on the application object. The event loop isn't run
            // either, so the outcome must already be done on the next line.
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            QVERIFY(outcome->done);
            QCOMPARE(outcome->value.value(), expected);
            return;
        } else {
            h.router->replace(QStringLiteral("/avatars/new?agent=a1&pick=true"));
            QCOMPARE(dynamic_cast<RecordedPage *>(h.router->currentPage())->match.name, QString(routes::avatarNew));
            QVERIFY(!outcome->done);
            h.router->pop(QStringLiteral("preset-2"));
        }
        // In the other cases the completion may be posted, so the event loop has to run before it
        // arrives.
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value.value(), expected);
        if (how != QLatin1String("go")) {
            QCOMPARE(h.router->currentLocation(), QStringLiteral("/tasks"));
            QCOMPARE(h.router->currentPage(), tasks.data());
        }
    }

    void pushWithinBranchPopsBackToSamePage()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/chats/chat/a1"));
        // Held to show that popping returns to the same widget, not to one rebuilt from its
        // location.
        QPointer<QWidget> chat = h.router->currentPage();
        auto outcome = start(h.router->push(QStringLiteral("/chats/agent/a1")));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats/agent/a1"));
        QVERIFY(h.router->shell());

        h.router->pop(true);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value.value(), QVariant(true));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats/chat/a1"));
        QCOMPARE(h.router->currentPage(), chat.data());
    }

    void backOrChatsWithNothingToPopGoesToChats()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/tasks"));
        QVERIFY(!h.router->canPop());
        backOrChats(h.router->currentPage());
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats"));
    }

    // A new chat id gets a fresh chat page; the same id keeps the page.
    void chatPageIsFreshPerId()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/chats/chat/a1"));
        QPointer<QWidget> first = h.router->currentPage();
        h.router->go(QStringLiteral("/chats/chat/a1"));
        QCOMPARE(h.router->currentPage(), first.data());
        h.router->go(QStringLiteral("/chats/chat/b2"));
        QVERIFY(h.router->currentPage() != first.data());
        // The old page may be deleted later than the switch; QTRY runs the event loop until the
        // QPointer turns null.
        QTRY_VERIFY(!first);
    }

    // Pages over the shell cover sidebar and bottom bar; the branch below stays.
    void settingsOpenOverShell()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/profile"));
        QPointer<QWidget> profile = h.router->currentPage();
        h.router->go(QStringLiteral("/settings"));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/profile/settings"));
        QVERIFY(h.router->shell());
        // The shell still exists but is hidden, unlike after signing out, where shell() is null.
        QVERIFY(!h.router->shell()->isVisible());
        // Although go() was used, /profile/settings has /profile beneath it, so pop() has
        // somewhere to return to.
        QVERIFY(h.router->canPop());
        h.router->pop();
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/profile"));
        QCOMPARE(h.router->currentPage(), profile.data());
    }
};

HALVO_TEST(RouterTest)
#include "RouterTest.moc"
