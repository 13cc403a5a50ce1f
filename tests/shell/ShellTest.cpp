#include "app/AppShell.h"
#include "app/BottomNavigationBar.h"
#include "app/BranchStack.h"
#include "app/CalendarShown.h"
#include "app/SlimChatList.h"
#include "desktop/DesktopSidebar.h"
#include "desktop/NavBadgeIcon.h"
#include "desktop/NavTile.h"
#include "features/whats_new/WhatsNew.h"
#include "router/RouterFixture.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

Approval approval(const QString &id, ApprovalStatus status)
{
    Approval a;
    a.id = id;
    a.agentId = QStringLiteral("a1");
    a.status = status;
    return a;
}

QStringList bottomBarKeys(AppShell *shell)
{
    QStringList keys;
    for (auto *button : shell->bottomBar()->findChildren<QAbstractButton *>())
        keys << button->objectName();
    return keys;
}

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
    void init()
    {
        sidebarCollapsedChoice().set(std::nullopt);
        // The what's-new check must not open sheets in these tests.
        setInstalledVersionSource([]() -> QCoro::Task<QString> { co_return QStringLiteral("0.0.1"); });
        resetWhatsNewRun();
    }
    void cleanup() { setInstalledVersionSource({}); }

    // Switching branches and crossing the 900-pixel width move pages, never rebuild them.
    void branchStacksSurviveSwitchingAndWidth()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/chats/chat/a1"));
        QPointer<QWidget> chat = h.router->currentPage();
        h.router->go(QStringLiteral("/profile"));
        QPointer<QWidget> profile = h.router->currentPage();
        AppShell *shell = h.router->shell();
        QVERIFY(!shell->isDesktopLayout());

        shell->selectBranch(int(Branch::chats));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/chats/chat/a1"));
        QCOMPARE(h.router->currentPage(), chat.data());

        h.window->resize(1280, 800);
        QTRY_VERIFY(shell->isDesktopLayout());
        QVERIFY(shell->sidebar());
        QVERIFY(shell->chatRail());
        QVERIFY(shell->chatRail()->isAncestorOf(chat));
        QCOMPARE(h.router->currentPage(), chat.data());
        QVERIFY(chat->isVisible());

        shell->selectBranch(int(Branch::profile));
        QCOMPARE(h.router->currentPage(), profile.data());
        QVERIFY(!shell->chatRail());
        QVERIFY(profile->isVisible());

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
        QTRY_VERIFY(!chat);
    }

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
        data.approvals = {approval("p1", ApprovalStatus::pending), approval("p2", ApprovalStatus::approved),
                          approval("p3", ApprovalStatus::pending), approval("p4", ApprovalStatus::rejected),
                          approval("p5", ApprovalStatus::pending)};
        RouterHarness h(Workspace(data), width);
        h.router->go(QStringLiteral("/chats"));
        AppShell *shell = h.router->shell();
        QTRY_COMPARE(shell->isDesktopLayout(), width >= 900);

        auto badgeOf = [&](const QString &key) {
            if (shell->isDesktopLayout())
                return shell->sidebar()->findChild<NavTile *>(QStringLiteral("sidebar-") + key)->badge();
            return shell->bottomBar()->findChild<NavBadgeIcon *>(QStringLiteral("nav-badge-") + key)->badge();
        };
        QStringList expected;
        for (const QString &key : keys)
            expected << (shell->isDesktopLayout() ? QStringLiteral("sidebar-") : QStringLiteral("nav-")) + key;
        QCOMPARE(shell->isDesktopLayout() ? sidebarKeys(shell) : bottomBarKeys(shell), expected);
        QCOMPARE(badgeOf(QStringLiteral("chats")), 3);
        QCOMPARE(badgeOf(QStringLiteral("profile")), 0);

        // Deciding approvals updates the badge; none pending hides it.
        for (Approval &a : data.approvals)
            a.status = ApprovalStatus::approved;
        h.setWorkspace(Workspace(data));
        QCOMPARE(badgeOf(QStringLiteral("chats")), 0);
    }

    // The narrow bottom bar gives way to a chat or agent page.
    void bottomBarHiddenOnDetail_data()
    {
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
        auto *bar = static_cast<BottomNavigationBar *>(h.router->shell()->bottomBar());
        QCOMPARE(bar->isVisible(), barShown);
        QCOMPARE(bar->selectedIndex(), selected);
    }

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
        QCOMPARE(shell->sidebar()->selectedIndex(), -1);

        // Collapsed tiles carry their label as tooltip; open ones none.
        NavTile *tasks = shell->sidebar()->findChild<NavTile *>(QStringLiteral("sidebar-tasks"));
        QVERIFY(tasks->toolTip().isEmpty());
        QTest::mouseClick(shell->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar-toggle")),
                          Qt::LeftButton);
        QCOMPARE(sidebarCollapsedChoice().value(), std::optional<bool>(true));
        QVERIFY(shell->sidebar()->isCollapsed());
        QCOMPARE(tasks->toolTip(), tasks->label());
        // The choice now holds on every branch.
        h.router->go(QStringLiteral("/profile"));
        QVERIFY(shell->sidebar()->isCollapsed());

        QTest::mouseClick(tasks, Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/tasks"));
    }

    void selectingCalendarCountsEveryTime()
    {
        RouterHarness h;
        h.router->go(QStringLiteral("/chats"));
        const int before = calendarShown().value();
        auto *calendar = h.router->shell()->bottomBar()->findChild<QAbstractButton *>(QStringLiteral("nav-calendar"));
        QTest::mouseClick(calendar, Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/calendar"));
        QTest::mouseClick(calendar, Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/calendar"));
        QCOMPARE(calendarShown().value(), before + 2);
    }

    void signOutTileRunsSignOut()
    {
        RouterHarness h(accountWorkspace(), 1200);
        h.router->go(QStringLiteral("/tasks"));
        int calls = 0;
        AppShell::setSignOutAction([&calls](WorkspaceController *) { ++calls; });
        QTRY_VERIFY(h.router->shell()->sidebar());
        QTest::mouseClick(h.router->shell()->sidebar()->findChild<NavTile *>(QStringLiteral("sidebar-sign-out")),
                          Qt::LeftButton);
        AppShell::setSignOutAction({});
        QCOMPARE(calls, 1);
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
        QEvent enter(QEvent::Enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(rail->rail(), &enter);
        QCoreApplication::sendEvent(rail->rail(), &leave);
        QVERIFY(!rail->isWidenPending());
        QVERIFY(!rail->isExpanded());
        QCOMPARE(rail->railWidth(), SlimChatList::narrowWidth);

        QCoreApplication::sendEvent(rail->rail(), &enter);
        QVERIFY(rail->isWidenPending());
        QVERIFY(!rail->isExpanded());
        QTRY_VERIFY(rail->isExpanded());
        QTRY_COMPARE(rail->railWidth(), SlimChatList::wideWidth);
        QCoreApplication::sendEvent(rail->rail(), &leave);
        QVERIFY(!rail->isExpanded());
        QTRY_COMPARE(rail->railWidth(), SlimChatList::narrowWidth);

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
        setInstalledVersionSource([&asked]() -> QCoro::Task<QString> {
            ++asked;
            co_return QStringLiteral("0.0.1");
        });
        RouterHarness h(guest ? guestWorkspace() : accountWorkspace());
        h.router->go(QStringLiteral("/chats"));
        h.setWorkspace(h.workspace); // a second shell build in the same run
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(asked, checks);
    }
};

HALVO_TEST(ShellTest)
#include "ShellTest.moc"
