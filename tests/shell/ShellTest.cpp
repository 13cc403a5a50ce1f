/*
 * Drives the app shell through a router, in narrow and wide windows, and checks the parts around
 * the page: bottom bar, sidebar, chat rail and badges. Most tests build a RouterHarness, go to a
 * location and read the shell's widgets back. Those that need service answers, custom screens or a
 * saved account use a ScreenFixture instead. The layout turns at 900 pixels, so 600 stands for the
 * narrow form and 1200 or 1280 for the desktop form. Values that may settle later are polled with
 * QTRY macros; a plain QCOMPARE or QVERIFY demands that the state is right as soon as the call
 * before it returns.
 */
#include "app/AppShell.h"
#include "application/TurnOperations.h"
#include "app/BottomNavigationBar.h"
#include "app/BranchStack.h"
#include "navigation/NavigationChoices.h"
#include "app/RouteErrorPage.h"
#include "app/SlimChatList.h"
#include "desktop/DesktopSidebar.h"
#include "desktop/NavBadgeIcon.h"
#include "desktop/NavTile.h"
#include "features/chats/ChatsScreen.h"
#include "design/WhatsNew.h"
#include "router/RouterFixture.h"
#include "support/QuietWhatsNew.h"
#include "controller/TurnSupport.h"
#include "design/ThemedLabel.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Sets only the id, agent and status. Every approval belongs to agent a1, so a badge of 3 can only
// come from counting approvals, not the agents that have some.
Approval approval(const QString &id, ApprovalStatus status)
{
    Approval a;
    a.id = id;
    a.agentId = QStringLiteral("a1");
    a.status = status;
    return a;
}

// Object names in the order findChildren meets the buttons, so comparing the list checks the order
// of the entries as well as their presence. The search is recursive: another button placed
// anywhere inside the bar would show up here and fail the comparison.
QStringList bottomBarKeys(AppShell *shell)
{
    QStringList keys;
    for (auto *button : shell->bottomBar()->findChildren<QAbstractButton *>())
        keys << button->objectName();
    return keys;
}

// Asks for the tiles rather than for all buttons, because the sidebar also holds buttons that are
// no branch entries, such as its toggle.
QStringList sidebarKeys(AppShell *shell)
{
    QStringList keys;
    for (NavTile *tile : shell->sidebar()->tiles())
        keys << tile->objectName();
    return keys;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each test function and again for every data row, also
    // when a check has failed, so what init changes must be undone in cleanup and not at the end
    // of a test.
    void init() { quietWhatsNew(); }
    void cleanup() { restoreWhatsNew(); }

    // Switching branches and crossing the 900-pixel width move pages, never rebuild them.
    void branchStacksSurviveSwitchingAndWidth()
    {
        // The harness starts narrow, which the layout check below confirms. The pages are held in
        // QPointers, which turn null when a widget is destroyed, so a page that was thrown away
        // and built again cannot pass for the old one.
        RouterHarness h;
        h.router->go(QStringLiteral("/chats/chat/a1"));
        QPointer<QWidget> chat = h.router->currentPage();
        h.router->go(QStringLiteral("/profile"));
        QPointer<QWidget> profile = h.router->currentPage();
        AppShell *shell = h.router->shell();
        QVERIFY(!shell->isDesktopLayout());

        // Coming from another branch, the chats entry leads back to the chat left open there, not
        // to the branch's root.
        shell->selectBranch(int(Branch::chats));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats/chat/a1"));
        QCOMPARE(h.router->currentPage(), chat.data());

        h.window->resize(1280, 800);
        // Polled, since the shell may change its layout only once the resize has been processed.
        QTRY_VERIFY(shell->isDesktopLayout());
        QVERIFY(shell->sidebar());
        QVERIFY(shell->chatRail());
        // The same chat widget now sits inside the rail's widget, so it got a new ancestor. Qt
        // hides a widget when its parent changes, which is why its visibility is checked as well
        // as its identity.
        QVERIFY(shell->chatRail()->isAncestorOf(chat));
        QCOMPARE(h.router->currentPage(), chat.data());
        QVERIFY(chat->isVisible());

        shell->selectBranch(int(Branch::profile));
        QCOMPARE(h.router->currentPage(), profile.data());
        // The rail belongs to the chats branch and goes away with it, while the chat page it
        // surrounded must live on.
        QVERIFY(!shell->chatRail());
        QVERIFY(profile->isVisible());

        // The window narrows while the chat is off screen, so the chat page has to survive a
        // layout change that happens in another branch and still be shown when its branch is
        // chosen again.
        h.window->resize(600, 800);
        QTRY_VERIFY(!shell->isDesktopLayout());
        QVERIFY(!shell->sidebar());
        shell->selectBranch(int(Branch::chats));
        QCOMPARE(h.router->currentPage(), chat.data());
        QVERIFY(chat->isVisible());
        QVERIFY(profile); // kept in its branch all along
    }

    // The entry of the branch already shown returns that branch to its root.
    void selectingShownBranchReturnsToRoot()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/chats/chat/a1"));
        QPointer<QWidget> chat = h.router->currentPage();
        h.router->shell()->selectBranch(int(Branch::chats));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats"));
        // The chat page has to be destroyed, not merely hidden. Polling leaves room for a deferred
        // deletion.
        QTRY_VERIFY(!chat);
    }

    // Crosses account and guest with one width on each side of 900. The key lists are in display
    // order, and a guest keeps only the first and the last entry.
    void entriesAndBadge_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("keys");
        const QStringList all{"chats", "tasks", "calendar", "knowledge", "profile"};
        const QStringList guest{"chats", "profile"};
        QTest::newRow("account, bottom bar") << false << 600 << all;
        QTest::newRow("account, sidebar") << false << 1200 << all;
        QTest::newRow("guest, bottom bar") << true << 600 << guest;
        QTest::newRow("guest, sidebar") << true << 1200 << guest;
    }
    void entriesAndBadge()
    {
        QFETCH(bool, guest);
        QFETCH(int, width);
        QFETCH(QStringList, keys);
        Workspace::Data data = guest ? guestWorkspace().data() : accountWorkspace().data();
        // Three of the five are pending (p1, p3 and p5), so the chats badge must read 3; counting
        // approved or rejected ones too would give 5.
        data.approvals = {approval("p1", ApprovalStatus::pending), approval("p2", ApprovalStatus::approved),
                          approval("p3", ApprovalStatus::pending), approval("p4", ApprovalStatus::rejected),
                          approval("p5", ApprovalStatus::pending)};
        RouterHarness h(Workspace(data), width);
        h.router->go(QStringLiteral("/chats"));
        AppShell *shell = h.router->shell();
        QTRY_COMPARE(shell->isDesktopLayout(), width >= 900);

        // The two layouts keep the badge in different widgets: the tile itself in the sidebar, a
        // separate icon in the bottom bar. The found widget is used directly, so the key must have
        // an entry in the current layout; chats and profile have one in all four rows.
        auto badgeOf = [&](const QString &key) {
            if (shell->isDesktopLayout())
                return shell->sidebar()->findChild<NavTile *>(QStringLiteral("sidebar-") + key)->badge();
            return shell->bottomBar()->findChild<NavBadgeIcon *>(QStringLiteral("nav-badge-") + key)->badge();
        };
        // The key "chats" becomes "sidebar-chats" at width 1200 and "nav-chats" at 600.
        QStringList expected;
        for (const QString &key : keys)
            expected << (shell->isDesktopLayout() ? QStringLiteral("sidebar-") : QStringLiteral("nav-")) + key;
        QCOMPARE(shell->isDesktopLayout() ? sidebarKeys(shell) : bottomBarKeys(shell), expected);
        QCOMPARE(badgeOf(QStringLiteral("chats")), 3);
        QCOMPARE(badgeOf(QStringLiteral("profile")), 0);

        // Deciding approvals updates the badge; none pending hides it.
        for (Approval &a : data.approvals)
            a.status = ApprovalStatus::approved;
        // The badge is read right afterwards without waiting, so the new workspace has to reach
        // the shell's entries within this call.
        h.setWorkspace(Workspace(data));
        QCOMPARE(badgeOf(QStringLiteral("chats")), 0);
    }

    // The narrow bottom bar gives way to a chat or agent page.
    void bottomBarHiddenOnDetail_data()
    {
        // Approvals has no entry of its own, so the bottom bar falls back to index 0. The chat and
        // agent pages also select 0, the chats entry, although the bar is hidden there.
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("barShown");
        QTest::addColumn<int>("selected");
        QTest::newRow("chat") << "/chats/chat/a1" << false << 0;
        QTest::newRow("agent profile") << "/chats/agent/a1" << false << 0;
        QTest::newRow("chat list") << "/chats" << true << 0;
        QTest::newRow("tasks") << "/tasks" << true << 1;
        QTest::newRow("approvals highlights the first") << "/approvals" << true << 0;
    }
    void bottomBarHiddenOnDetail()
    {
        QFETCH(QString, location);
        QFETCH(bool, barShown);
        QFETCH(int, selected);
        RouterHarness h;
        h.router->go(location);
        // The cast is unchecked and relies on the narrow layout's bar being a BottomNavigationBar.
        // The bar must exist even while hidden, since its index is read in every row. A widget
        // counts as visible only when its ancestors are, so the rows that expect the bar need the
        // window on screen.
        auto *bar = static_cast<BottomNavigationBar *>(h.router->shell()->bottomBar());
        QCOMPARE(bar->isVisible(), barShown);
        QCOMPARE(bar->selectedIndex(), selected);
    }

    // The collapsed state has three sources in turn: without a choice it follows the branch, and
    // one click on the toggle stores a choice that then overrides the branch everywhere.
    void desktopSidebarSelectionAndCollapse()
    {
        RouterHarness h(accountWorkspace(), 1200);
        h.router->go(QStringLiteral("/chats"));
        AppShell *shell = h.router->shell();
        QTRY_VERIFY(shell->sidebar());
        // Collapsed on the chats branch until the user chooses, open elsewhere.
        QVERIFY(shell->sidebar()->isCollapsed());
        h.router->go(QStringLiteral("/tasks"));
        QVERIFY(!shell->sidebar()->isCollapsed());
        QCOMPARE(shell->sidebar()->selectedIndex(), 1);
        h.router->go(QStringLiteral("/approvals"));
        // Unlike the bottom bar, which falls back to 0 here, the sidebar can show no selection at
        // all.
        QCOMPARE(shell->sidebar()->selectedIndex(), -1);

        // Collapsed tiles carry their label as tooltip; open ones none.
        NavTile *tasks = shell->sidebar()->findChild<NavTile *>(QStringLiteral("sidebar-tasks"));
        QVERIFY(tasks->toolTip().isEmpty());
        QTest::mouseClick(shell->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar-toggle")),
                          Qt::LeftButton);
        // The stored choice is an optional, so "collapsed by choice" differs from "nothing chosen
        // yet", which leaves the branch to decide.
        QCOMPARE(h.router->context().navigation->sidebarCollapsed(), std::optional<bool>(true));
        QVERIFY(shell->sidebar()->isCollapsed());
        QCOMPARE(tasks->toolTip(), tasks->label());
        // The choice now holds on every branch.
        h.router->go(QStringLiteral("/profile"));
        // Without a choice the sidebar would be open on this branch, so finding it collapsed shows
        // that the stored value is used.
        QVERIFY(shell->sidebar()->isCollapsed());

        // The tile was looked up before the collapse and is clicked after it, so the sidebar has
        // to keep its tiles through a change of form instead of building new ones.
        QTest::mouseClick(tasks, Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/tasks"));
    }

    // The second click leaves the location at /calendar, yet it must count, so the counter cannot
    // depend on a change of location. Comparing with the value read beforehand keeps the test
    // independent of where the count starts.
    void selectingCalendarCountsEveryTime()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/chats"));
        const int before = h.router->context().navigation->calendarSelections();
        auto *calendar = h.router->shell()->bottomBar()->findChild<QAbstractButton *>(QStringLiteral("nav-calendar"));
        QTest::mouseClick(calendar, Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/calendar"));
        QTest::mouseClick(calendar, Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/calendar"));
        QCOMPARE(h.router->context().navigation->calendarSelections(), before + 2);
    }

    // The sidebar's Sign out signs out at the service at once; the redirect
    // then leads to the sign-in page without any screen navigating.
    void signOutTileSignsOut()
    {
        ScreenFixture s;
        // The answer must be in place before the click, as signing out sends its request at once.
        s.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        s.open(QStringLiteral("/tasks"), 1200);
        QTRY_VERIFY(s.find(QStringLiteral("sidebar-sign-out")));
        QVERIFY(s.click(QStringLiteral("sidebar-sign-out")));
        QTRY_COMPARE(s.location(), QStringLiteral("/login"));
        const auto revokes = s.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/auth/revoke"));
        QCOMPARE(revokes.size(), 1);
        // The revoke request still carries the token, while the saved workspace has none
        // afterwards. Clearing the token before building the request would break this check.
        QCOMPARE(revokes.first().headers.value(QByteArrayLiteral("authorization")), QByteArrayLiteral("Bearer tok-1"));
        QVERIFY(!s.saved().apiToken());
    }

    // A branch without its screen shows the error page inside the shell: the
    // app bar's title centred with room around it, and the way back to the chats.
    void errorPageLeadsBackToChats()
    {
        // Every branch has its screen in the app: this one leaves the calendar's out.
        ScreenFixture s;
        // Starts from an empty set and adds back only the chats, which the way home at the end
        // needs.
        s.screens = Screens();
        s.screens.add(routes::chats, screen<ChatsScreen>());
        s.open(QStringLiteral("/calendar"), 1200);
        auto *page = qobject_cast<RouteErrorPage *>(s.page());
        QVERIFY(page);
        auto *title = s.find<ThemedLabel>(QStringLiteral("route-error-title"));
        QVERIFY(title);
        QTRY_VERIFY(title->width() > 0);
        QCOMPARE(title->height(), RouteErrorPage::appBarHeight);
        QVERIFY(title->alignment() & Qt::AlignHCenter);
        // Together with the height check this places the title from the page's top edge down over
        // the full height of the app bar.
        QCOMPARE(title->mapTo(page, QPoint()).y(), 0);
        QVERIFY(s.click(QStringLiteral("route-error-home")));
        QCOMPARE(s.location(), QStringLiteral("/chats"));
        QVERIFY(s.router().shell()->sidebar()->selectedIndex() == 0);
    }

    // A streamed token changes one agent's messages only: the redirect does
    // not run for it, the navigation is not set again, and a page of another
    // agent hears of nothing that concerns it.
    void streamedTokensTouchOnlyTheirConversation()
    {
        ScreenFixture s;
        QList<WorkspaceChange> otherAgent;
        // Replaces the agent page with one that records each change touching its own agent. The
        // page is the context of the connection, so recording ends when the page is destroyed.
        s.screens.add(routes::agentProfile, [&otherAgent](const RouteMatch &match, const AppContext &app) {
            auto *page = new RecordedPage(match);
            const QString id = match.parameter(QStringLiteral("id"));
            QObject::connect(app.workspace, &WorkspaceController::changed, page,
                             [&otherAgent, id](const WorkspaceChange &change) {
                                 if (change.touchesAgent(id))
                                     otherAgent.append(change);
                             });
            return page;
        });
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1")), makeAgent(QStringLiteral("b2"))};
        s.open(QStringLiteral("/chats/agent/b2"), s.account(data), 1200);
        // The chat is pushed on top of b2's page, which therefore stays alive and keeps listening.
        // The push is finished only when the chat is left again, hence the check at the end that
        // it is not done.
        auto pushed = start(s.router().push(QStringLiteral("/chats/chat/a1")));
        QTRY_VERIFY(s.router().shell()->sidebar());

        QList<RunStep> steps{step("1", "run", "run-1")};
        // Twelve tokens follow the run step: i = 0 gives step 2 with the text "w0 ", i = 11 gives
        // step 13 with "w11 ". The closing step's id, 20, stays above them all.
        for (int i = 0; i < 12; ++i)
            steps.append(step(QByteArray::number(i + 2).constData(), "token", QStringLiteral("w%1 ").arg(i)));
        steps.append(step("20", "done", json(R"({"message": {"id": "u-srv", "createdAt": "2024-05-01T09:00:00Z"},
                                                      "reply": {"id": "r-srv", "text": "done",
                                                                "createdAt": "2024-05-01T09:00:05Z"}})")));
        QList<FakeAgentService::Chunk> chunks;
        // One chunk per step, so that the tokens arrive as separate pieces of the stream and not
        // as one block.
        for (const RunStep &one : steps)
            chunks.append({sse({one})});
        s.service.on("POST", pagePath, Reply::events(chunks));

        // The redirect may run for the finished turn (it updates the agent), never for its tokens.
        WorkspaceChange last;
        int redirectsForMessages = 0;
        QObject::connect(&s.router(), &Router::workspaceChanged, [&last](const WorkspaceChange &change) { last = change; });
        // Counts the redirect checks whose latest change concerned messages only; the boolean adds
        // 0 or 1. This works because the connection above has stored the change by the time the
        // check is reported.
        QObject::connect(&s.router(), &Router::redirectChecked, [&] { redirectsForMessages += last.onlyMessages(); });
        // Both spies start after the pages are open, so what opening them caused is not counted.
        QSignalSpy navigation(s.router().shell(), &AppShell::navigationUpdated);
        QSignalSpy changes(s.controller.get(), &WorkspaceController::changed);
        const std::optional<QString> failure = failureOf(TurnOperations::of(*s.controller).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));

        int messageChanges = 0;
        for (const QList<QVariant> &published : std::as_const(changes))
            messageChanges += published.first().value<WorkspaceChange>().onlyMessages() ? 1 : 0;
        // At least one message change per token. The bound is open upwards because a turn may
        // publish others, and it is needed at all because the zero counts below would mean nothing
        // if no tokens had been published.
        QVERIFY(messageChanges >= 12);
        QCOMPARE(redirectsForMessages, 0);
        QCOMPARE(navigation.size(), 0);
        QVERIFY(otherAgent.isEmpty());
        QCOMPARE(s.location(), QStringLiteral("/chats/chat/a1"));
        QVERIFY(!pushed->done);
    }

    // The rail widens only after the pointer rests on it, and narrows at once.
    void railWidensAfterHover()
    {
        RouterHarness h(accountWorkspace(), 1200);
        h.router->go(QStringLiteral("/chats/chat/a1"));
        SlimChatList *rail = h.router->shell()->chatRail();
        QVERIFY(rail);
        QCOMPARE(rail->selectedId(), std::optional<QString>(QStringLiteral("a1")));
        QCOMPARE(rail->railWidth(), SlimChatList::narrowWidth);

        // Leaving before the delay cancels the widening.
        rail->setHoverDelay(std::chrono::milliseconds(60));
        // The events are sent by hand and handled before sendEvent returns, so the state can be
        // read at once and the real pointer plays no part.
        QEvent enter(QEvent::Enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(rail->rail(), &enter);
        QCoreApplication::sendEvent(rail->rail(), &leave);
        // The leave comes well within the 60 milliseconds. Besides not being wide yet, the rail
        // must have no widening pending, or it would open later with the pointer gone.
        QVERIFY(!rail->isWidenPending());
        QVERIFY(!rail->isExpanded());
        QCOMPARE(rail->railWidth(), SlimChatList::narrowWidth);

        QCoreApplication::sendEvent(rail->rail(), &enter);
        QVERIFY(rail->isWidenPending());
        QVERIFY(!rail->isExpanded());
        QTRY_VERIFY(rail->isExpanded());
        // The expanded flag can turn before the width has reached its end, so the width is polled
        // on its own, here and when narrowing.
        QTRY_COMPARE(rail->railWidth(), SlimChatList::wideWidth);
        // Widened, it casts its shadow on the page to its right.
        QVERIFY(rail->railShadow()->isVisible());
        QCOMPARE(rail->railShadow()->x(), SlimChatList::wideWidth);
        QCoreApplication::sendEvent(rail->rail(), &leave);
        QVERIFY(!rail->isExpanded());
        QTRY_COMPARE(rail->railWidth(), SlimChatList::narrowWidth);
        QVERIFY(!rail->railShadow()->isVisible());

        // Opening another chat marks it in the rail without building the rail again.
        h.router->go(QStringLiteral("/chats/chat/b2"));
        QCOMPARE(h.router->shell()->chatRail(), rail);
        QCOMPARE(rail->selectedId(), std::optional<QString>(QStringLiteral("b2")));
    }

    // The what's-new check belongs to account users.
    void whatsNewCheckedForAccountsOnly_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<int>("checks");
        QTest::newRow("account") << false << 1;
        QTest::newRow("guest without e-mail") << true << 0;
    }
    void whatsNewCheckedForAccountsOnly()
    {
        QFETCH(bool, guest);
        QFETCH(int, checks);
        int asked = 0;
        // Counts how often the installed version is asked for, which stands for the check having
        // run.
        setInstalledVersionSource([&asked]() -> QCoro::Task<QString> {
            ++asked;
            co_return QStringLiteral("0.0.1");
        });
        RouterHarness h(guest ? guestWorkspace() : accountWorkspace());
        h.router->go(QStringLiteral("/chats"));
        // For an account the count must stay at 1 after this, so handing over a workspace again
        // may not repeat the check.
        h.setWorkspace(h.workspace); // a second shell build in the same run
        // Two rounds, so that work queued during the first still gets its turn. The guest row
        // expects nothing to happen and so has no event to wait for.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(asked, checks);
    }
};

HALVO_TEST(ShellTest)
#include "ShellTest.moc"
