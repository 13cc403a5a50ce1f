/*
 * Checks how the layer around the pages reacts to the application state, the connection and
 * incoming links. LayerFixture joins a signed-in controller, a router and the layer on a fake
 * service and a hand-driven clock. The tests push from one side, by a state change, a clock step,
 * a link or a changed answer of the service, and look at the other: the router's location, the
 * banner, or how many times the agents were read. Time passes only by clock.advance, but network
 * answers still need the event loop.
 */
#include "app/AppShell.h"
#include "app/ConnectionBanner.h"
#include "app/IncomingLink.h"
#include "app/Router.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include "BuildSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;
using Reply = FakeAgentService::Reply;

namespace {

// A signed-in controller on the fake service, a router and the layer around it.
struct LayerFixture {
    // Declared first and so destroyed last: the controller, the context and the layer are given
    // pointers or references into it.
    ControllerFixture f;
    WorkspaceController *controller = nullptr;
    std::unique_ptr<QWidget> window;
    Router *router = nullptr;
    IncomingLink *layer = nullptr;

    // The order matters: the session and the routes are in place before the controller is built,
    // and the router stands on the start page before the layer comes up.
    explicit LayerFixture(const QString &start = QStringLiteral("/tasks"))
    {
        Workspace::Data data;
        data.onboardingCompleted = true;
        data.agents = {makeAgent(QStringLiteral("a1"))};
        f.store(f.signedIn(data));
        serveAccount();
        controller = &f.build();
        window = std::make_unique<QWidget>();
        AppContext context;
        context.workspace = controller;
        context.connection = &f.connection;
        context.service = f.runtime;
        context.clock = &f.clock;
        router = new Router(std::move(context), Screens());
        router->go(start);
        layer = new IncomingLink(controller, &f.connection, router, f.clock, window.get());
        // Drops the requests made during set-up, so refreshes() counts from zero and the layer's
        // own first refresh is number 1.
        f.service.clearRequests();
    }

    // Clears the routes first, so it also brings the service back after failService(). Its agent
    // has the id of the stored one, a1, and so a refresh does not take away the chat the tests
    // open.
    void serveAccount()
    {
        f.service.clearRoutes();
        f.service.on("GET", "/v1/agents",
                     Reply::json(200, QByteArray(R"({"agents":[{"id":"a1","name":"Emma","instructions":"","avatar":"emma",)"
                                                 R"("conversationId":"c1"}]})")));
        f.service.on("GET", "/v1/conversations/c1/messages", Reply::json(200, QByteArray(R"({"messages":[]})")));
        f.service.on("GET", "/v1/tasks", Reply::json(200, QByteArray(R"({"tasks":[]})")));
        f.service.on("GET", "/v1/approvals", Reply::json(200, QByteArray(R"({"approvals":[]})")));
        f.service.on("GET", "/v1/auth/me",
                     Reply::json(200, QByteArray(R"({"id":"u1","email":"ada@example.com","name":"Ada","onboardingCompleted":true})")));
    }
    // The agents and the account answer 503; the other routes are gone until serveAccount() sets
    // them again.
    void failService()
    {
        f.service.clearRoutes();
        f.service.on("GET", "/v1/agents", Reply::json(503, QByteArray(R"({"error":"down"})")));
        f.service.on("GET", "/v1/auth/me", Reply::json(503, QByteArray(R"({"error":"down"})")));
    }
    // Refreshes that reached the service: each one reads the agents once.
    int refreshes() const { return int(f.service.requestsTo("GET", "/v1/agents").size()); }
    // Runs what is queued (a refresh starts from the event loop) and waits
    // for a running refresh to end, however long the sockets take; a refresh
    // asked for while one runs is dropped.
    void settleRefreshes()
    {
        // The first pass lets a queued refresh begin; without it refreshing() could still be false
        // and the loop would be left out. Inside the loop the wait sleeps until something happens.
        // The last pass delivers what the end of the refresh has queued.
        QCoreApplication::processEvents();
        while (controller->refreshing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    // Compares for equality and not for "at least", so one refresh too many fails as well as a
    // missing one.
    bool refreshed(int count)
    {
        settleRefreshes();
        return refreshes() == count;
    }
    QString location() const { return router->currentLocation(); }
};

} // namespace

class IncomingLinkTest : public QObject {
    Q_OBJECT
private slots:
    void refreshesOnlyInForeground();
    void returnsToListAfterLongAbsence_data();
    void returnsToListAfterLongAbsence();
    void bannerFollowsConnection();
    void sessionExpiredBannerSignsInAgain();
    void pushedLinks_data();
    void pushedLinks();
    void pushNotificationOpensChat_data();
    void pushNotificationOpensChat();
};

void IncomingLinkTest::refreshesOnlyInForeground()
{
    LayerFixture t;
    // One refresh right after the layer comes up, also when the window is
    // activated only after it.
    QVERIFY(t.refreshed(1));
    t.settleRefreshes();
    // Activating a layer that is already in front must not ask for a second refresh.
    t.layer->setApplicationState(Qt::ApplicationActive);
    t.settleRefreshes();
    QCOMPARE(t.refreshes(), 1);
    // 29 seconds are not enough and the count stays at 1; one more second makes 30 and brings the
    // second refresh.
    t.f.clock.advance(29s);
    QVERIFY(t.refreshed(1));
    t.f.clock.advance(1s);
    QVERIFY(t.refreshed(2));

    // In the background nothing refreshes, however long.
    t.layer->setApplicationState(Qt::ApplicationInactive);
    QVERIFY(!t.layer->refreshTimerRunning());
    // In front, 120 seconds would have brought four more refreshes.
    t.f.clock.advance(120s);
    t.settleRefreshes();
    QCOMPARE(t.refreshes(), 2);

    // Back in front: one refresh at once, then every 30 seconds again.
    t.layer->setApplicationState(Qt::ApplicationActive);
    QVERIFY(t.refreshed(3));
    // The 30 seconds count from the return to the front, not from the last refresh before the
    // absence.
    t.f.clock.advance(30s);
    QVERIFY(t.refreshed(4));
}

void IncomingLinkTest::returnsToListAfterLongAbsence_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<int>>("awaySteps"); // seconds between background states
    QTest::addColumn<QString>("expected");

    QTest::newRow("chat, 299 s") << "/chats/chat/a1" << QList<int>{299} << "/chats/chat/a1";
    // The limit includes its own value: 299 seconds keep the chat open, 300 lead back to the list.
    QTest::newRow("chat, 300 s") << "/chats/chat/a1" << QList<int>{300} << "/chats";
    QTest::newRow("tasks, 10 min") << "/tasks" << QList<int>{600} << "/tasks";
    // Inactive, then hidden: the time away counts from the first.
    QTest::newRow("chat, two background states") << "/chats/chat/a1" << QList<int>{200, 100} << "/chats";
}

void IncomingLinkTest::returnsToListAfterLongAbsence()
{
    QFETCH(QString, start);
    QFETCH(QList<int>, awaySteps);
    QFETCH(QString, expected);
    LayerFixture t(start);
    QCOMPARE(t.location(), start);
    const Qt::ApplicationState states[] = {Qt::ApplicationInactive, Qt::ApplicationHidden};
    for (int i = 0; i < awaySteps.size(); ++i) {
        // Steps take turns between inactive and hidden. The state is set before the clock moves,
        // so the whole step counts as time away.
        t.layer->setApplicationState(states[i % 2]);
        t.f.clock.advance(std::chrono::seconds(awaySteps[i]));
    }
    t.layer->setApplicationState(Qt::ApplicationActive);
    QCOMPARE(t.location(), expected);

    // The absence is over: a short one afterwards changes nothing.
    t.router->go(start);
    t.layer->setApplicationState(Qt::ApplicationInactive);
    // If the earlier start were still kept, the 300-second row would now come to 310 seconds and
    // leave the chat.
    t.f.clock.advance(10s);
    t.layer->setApplicationState(Qt::ApplicationActive);
    QCOMPARE(t.location(), start);
}

void IncomingLinkTest::bannerFollowsConnection()
{
    LayerFixture t;
    // A widget counts as visible only when its window is shown, so without this the banner could
    // never pass as visible.
    t.window->show();
    QVERIFY(t.refreshed(1));
    ConnectionBanner *banner = t.layer->banner();
    QVERIFY(!banner->isVisible());

    // A failed refresh: the banner comes up over the page, which keeps its content.
    t.failService();
    // Sets off the regular refresh, which now meets the 503 answers. The banner follows when the
    // reply arrives, hence the check that keeps trying.
    t.f.clock.advance(30s);
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(banner->findChild<QLabel *>("connectionBannerText")->text(),
             tx("The service is not reachable. Saved content stays visible.",
                "Der Dienst ist nicht erreichbar. Gespeicherte Inhalte bleiben sichtbar."));
    // The failed refresh must leave the agents that were loaded before.
    QCOMPARE(t.controller->value()->agents().size(), 1);

    // "Reconnect" refreshes at once; the banner goes with the next success.
    t.serveAccount();
    // Counts anew from here, so the single refresh found below is the one the button started. The
    // routes are restored before the click, or that refresh would fail too.
    t.f.service.clearRequests();
    auto *reconnect = banner->findChild<QPushButton *>("connectionBannerAction");
    QCOMPARE(reconnect->text(), tx("Reconnect", "Erneut verbinden"));
    QTest::mouseClick(reconnect, Qt::LeftButton);
    QTRY_VERIFY(!banner->isVisible());
    QCOMPARE(t.refreshes(), 1);
    QCOMPARE(t.f.connection.value(), ServiceConnection::connected);
}

void IncomingLinkTest::sessionExpiredBannerSignsInAgain()
{
    LayerFixture t;
    t.window->show();
    ConnectionBanner *banner = t.layer->banner();
    t.f.connection.set(ServiceConnection::sessionExpired);
    // The state is set directly and the banner follows within the same call, so nothing has to be
    // waited for.
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->findChild<QLabel *>("connectionBannerText")->text(),
             tx("Your session has expired. Please sign in again.",
                "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an."));
    auto *action = banner->findChild<QPushButton *>("connectionBannerAction");
    QCOMPARE(action->text(), tx("Sign in again", "Erneut anmelden"));
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(t.location(), QStringLiteral("/login"));

    // Being signed out is not a disturbance: the banner goes, although there is no connection
    // either.
    t.f.connection.set(ServiceConnection::signedOut);
    QVERIFY(!banner->isVisible());
}

void IncomingLinkTest::pushedLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("location");

    // Taken from the build settings, so the web rows hold for whatever host the build is made for.
    const QString host = QString::fromUtf8(build::chatLinkHost);
    QTest::newRow("app link") << "halvo://chat/a1" << true << "/chats/chat/a1";
    QTest::newRow("web link") << "https://" + host + "/chat/a1" << true << "/chats/chat/a1";
    // Handled and opened are two things: a link to the app's own host is taken even when it leads
    // to no chat, and the page then stays. "/tasks" is where the fixture starts, so in this table
    // it means that nothing moved.
    QTest::newRow("web link, no chat") << "https://" + host + "/pricing" << true << "/tasks";
    // The same address as the row that opens the chat, but over plain http: it is taken without
    // being followed.
    QTest::newRow("plain web link") << "http://" + host + "/chat/a1" << true << "/tasks";
    // The underscore makes the id invalid, so the link is taken but opens nothing.
    QTest::newRow("app link, bad id") << "halvo://chat/a_1" << true << "/tasks";
    QTest::newRow("mail link") << "mailto:ada@example.com" << false << "/tasks";
    QTest::newRow("plain path") << "/approvals" << false << "/tasks";
}

void IncomingLinkTest::pushedLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, handled);
    QFETCH(QString, location);
    LayerFixture t;
    QCOMPARE(t.layer->handleLink(link), handled);
    QCOMPARE(t.location(), location);
}

void IncomingLinkTest::pushNotificationOpensChat_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QString>("location");

    QTest::newRow("chat link") << "push.open" << QVariant(QStringLiteral("halvo://chat/a1")) << "/chats/chat/a1";
    // A number is no link, and an argument that is not text must be passed over without a failure.
    QTest::newRow("not a text") << "push.open" << QVariant(42) << "/tasks";
    QTest::newRow("no link") << "push.open" << QVariant() << "/tasks";
    // Carries a link that would open the chat, so this row shows that the method name is checked
    // as well.
    QTest::newRow("other method") << "push.token" << QVariant(QStringLiteral("halvo://chat/a1")) << "/tasks";
}

void IncomingLinkTest::pushNotificationOpensChat()
{
    QFETCH(QString, method);
    QFETCH(QVariant, argument);
    QFETCH(QString, location);
    LayerFixture t;
    // The device side gets an invalid variant back in each row, whether or not a chat was opened,
    // so the location alone tells what happened.
    QVERIFY(!t.layer->handleDeviceCall(method, argument).isValid());
    QCOMPARE(t.location(), location);
}

HALVO_TEST(IncomingLinkTest)
#include "IncomingLinkTest.moc"
