#include "app/AppShell.h"
#include "application/TurnOperations.h"
#include "app/SlimChatList.h"
#include "controller/TurnSupport.h"
#include "design/AgentAvatar.h"
#include "design/LazyRows.h"
#include "design/Perform.h"
#include "design/RobotPortrait.h"
#include "design/ThemedLabel.h"
#include "features/chats/ChatRows.h"
#include "features/chats/ChatsScreen.h"
#include "features/chats/SwipeActions.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/ManualClock.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// JSON written with single quotes, so that it reads well inside C++ strings.
[[maybe_unused]] QByteArray answerJson(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

const QString noticesPath = QStringLiteral("/v1/notifications");

Agent agent(const QString &id, const QString &name, const QString &role, std::optional<QString> conversation = {},
            int unread = 0)
{
    Agent::Data data;
    data.id = id;
    data.name = name;
    data.role = role;
    data.conversationId = std::move(conversation);
    data.unread = unread;
    return Agent(std::move(data));
}

Message said(const QString &id, const QString &agentId, const QString &text, const QString &iso)
{
    Message::Data data;
    data.id = id;
    data.agentId = agentId;
    data.text = text;
    data.createdAt = *Timestamp::parse(iso);
    return Message(std::move(data));
}

// Three agents: Bea spoke last, Ada before her, Cy never.
Workspace team(const ScreenFixture &s)
{
    Workspace::Data data;
    data.agents = {agent(QStringLiteral("a1"), QStringLiteral("Ada"), QStringLiteral("Research"), QStringLiteral("c1")),
                   agent(QStringLiteral("b2"), QStringLiteral("Bea"), QStringLiteral("Assistant"), {}, 3),
                   agent(QStringLiteral("c3"), QStringLiteral("Cy"), QStringLiteral("Coder"))};
    data.messages = MessageList({said(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("Old news"), QStringLiteral("2024-01-02T10:00:00Z")),
                                 said(QStringLiteral("m2"), QStringLiteral("b2"), QStringLiteral("Fresh\n  news"), QStringLiteral("2024-02-02T10:00:00Z"))});
    return s.account(data);
}

QString noticesJson(int count)
{
    QStringList entries;
    for (int i = 1; i <= count; ++i)
        entries << QString::fromUtf8(answerJson("{'id': 'n%1', 'agentId': 'b2', 'title': 'Notice %1', 'body': 'Body %1'}")).arg(i);
    return QString::fromUtf8(answerJson("{'notifications': [%1]}")).arg(entries.join(u','));
}

ChatsScreen *listOf(ScreenFixture &s) { return s.find<ChatsScreen>(QStringLiteral("chats-screen")); }

} // namespace

// The chat list as the user sees it: rows, search, notices and deleting.
class ChatsScreenTest : public EnglishTest {
    Q_OBJECT
private slots:
    // Newest conversation first; a streamed reply changes its row's preview
    // and moves it up, and no row is built again on the way.
    void rowsFollowTheWorkspace()
    {
        ScreenFixture s;
        s.open(QStringLiteral("/chats"), team(s), 420);
        QTRY_VERIFY(listOf(s));
        ChatsScreen *list = listOf(s);
        QCOMPARE(list->shownIds(), (QStringList{"b2", "a1", "c3"}));
        auto *bea = s.find<ChatRow>(QStringLiteral("chat-row-b2"));
        auto *ada = s.find<ChatRow>(QStringLiteral("chat-row-a1"));
        QCOMPARE(bea->preview(), QStringLiteral("Fresh news"));
        QCOMPARE(bea->time(), QStringLiteral("2/2"));
        QCOMPARE(bea->unread(), 3);
        QCOMPARE(s.find<ChatRow>(QStringLiteral("chat-row-c3"))->preview(), QStringLiteral("Say hello to your agent."));
        // A line parts each row from the one above it; the top row has none.
        QVERIFY(!bea->hasDividerAbove());
        QVERIFY(ada->hasDividerAbove());
        s.shot(QStringLiteral("chats-list"));

        QList<RunStep> steps{step("1", "run", "run-1"), step("2", "token", QStringLiteral("Hel")),
                             step("3", "token", QStringLiteral("lo")),
                             step("4", "done",
                                  json(answerJson("{'message': {'id': 'u-srv', 'createdAt': '2024-05-01T09:00:00Z'}, "
                                                  "'reply': {'id': 'r-srv', 'text': 'Hello there', "
                                                  "'createdAt': '2024-05-01T09:00:05Z'}}")
                                           .constData()))};
        QList<FakeAgentService::Chunk> chunks;
        for (const RunStep &one : steps)
            chunks.append({sse({one})});
        s.service.on("POST", pagePath, Reply::events(chunks));
        const std::optional<QString> failure = failureOf(TurnOperations::of(*s.controller).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(list->shownIds(), (QStringList{"a1", "b2", "c3"}));
        QCOMPARE(s.find<ChatRow>(QStringLiteral("chat-row-a1")), ada);
        QCOMPARE(s.find<ChatRow>(QStringLiteral("chat-row-b2")), bea);
        QCOMPARE(ada->preview(), QStringLiteral("Hello there"));
        QTRY_VERIFY(s.find(QStringLiteral("swipe-a1"))->y() < s.find(QStringLiteral("swipe-b2"))->y());
        QVERIFY(!ada->hasDividerAbove());
        QVERIFY(bea->hasDividerAbove());

        // Another language reaches the rows already made.
        s.switchLanguage("de");
        QCOMPARE(s.find<ChatRow>(QStringLiteral("chat-row-c3"))->preview(), QStringLiteral("Sag deinem Agenten Hallo."));
        QCOMPARE(ada->preview(), QStringLiteral("Hello there"));
        s.switchLanguage("en");

        // A tap opens the chat (its page is not there yet: the error page).
        QTest::mouseClick(s.find(QStringLiteral("swipe-a1")), Qt::LeftButton, {}, QPoint(60, 30));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/chat/a1"));
    }

    // A team of any size costs a screenful of rows; the keyboard still
    // reaches a chat far below, which comes into view, and walks on from it.
    // A resting agent's row or rail entry paints its avatar itself: the same
    // picture as the avatar of its own that a busy agent's holds.
    void rowAvatar_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<AvatarKind>("kind");
        QTest::addColumn<AgentStatus>("status");
        QTest::addColumn<std::optional<AvatarDesign>>("design");
        const AvatarDesign own{AvatarKind::sage, EyeShape::focused, MouthShape::calm, EyeTone::rose, false};
        for (const bool compact : {false, true}) {
            const char *where = compact ? "rail" : "list";
            QTest::addRow("%s: active, the kind's look", where)
                << compact << AvatarKind::emma << AgentStatus::active << std::optional<AvatarDesign>();
            QTest::addRow("%s: paused, a design of its own", where)
                << compact << AvatarKind::atlas << AgentStatus::paused << std::optional<AvatarDesign>(own);
        }
    }
    void rowAvatar()
    {
        QFETCH(bool, compact);
        QFETCH(AvatarKind, kind);
        QFETCH(AgentStatus, status);
        QFETCH(std::optional<AvatarDesign>, design);
        Agent::Data data;
        data.id = QStringLiteral("a1");
        data.name = QStringLiteral("Ada");
        data.avatar = kind;
        data.status = status;
        data.avatarDesign = design;
        const Agent ada(std::move(data));
        ManualClock clock;
        QWidget window;
        window.resize(360, ChatRow::rowHeight);
        ChatRow *row = nullptr;
        CompactChatEntry *entry = nullptr;
        QWidget *item = nullptr;
        if (compact)
            item = entry = new CompactChatEntry(ada, clock, &window);
        else
            item = row = new ChatRow(ada, clock, &window);
        const auto setWorking = [&](bool working) {
            if (row)
                row->setContent({QStringLiteral("Ada"), QString(), QStringLiteral("Hi"), 0, working});
            else
                entry->setAgent(ada, working);
        };
        const auto avatar = [&] { return row ? row->avatar() : entry->avatar(); };
        item->setGeometry(0, 0, compact ? 76 : 360, compact ? CompactChatEntry::entryHeight : ChatRow::rowHeight);
        setWorking(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!avatar());
        const QRect place = row ? row->avatarRect() : entry->avatarRect();
        QCOMPARE(place, compact ? QRect(16, 8, 44, 44) : QRect(16, 12, 54, 54));
        const QImage painted = window.grab(place).toImage();

        // The busy agent's avatar blinks; at rest, in the same place, it shows
        // the robot the row paints.
        setWorking(true);
        AgentAvatar *moving = avatar();
        QVERIFY(moving && moving->isVisible());
        QCOMPARE(moving->geometry(), place);
        QCOMPARE(moving->kind(), kind);
        QCOMPARE(moving->design(), design);
        QCOMPARE(moving->active(), std::optional<bool>(status == AgentStatus::active));
        QTRY_VERIFY(moving->portrait()->isBlinking());
        moving->setAnimate(false);
        QCOMPARE(window.grab(place).toImage(), painted);

        // Done: the row paints the still robot again.
        setWorking(false);
        QVERIFY(!avatar());
        QCOMPARE(window.grab(place).toImage(), painted);
    }

    // A busy agent's avatar follows its agent: another design reaches it, a
    // robot of another kind replaces it.
    void busyAvatarFollowsTheAgent()
    {
        Agent::Data data;
        data.id = QStringLiteral("a1");
        data.avatar = AvatarKind::emma;
        ManualClock clock;
        QWidget window;
        auto *row = new ChatRow(Agent(data), clock, &window);
        row->setContent({QStringLiteral("Ada"), QString(), QString(), 0, true});
        AgentAvatar *moving = row->avatar();
        QVERIFY(moving);
        const AvatarDesign own{AvatarKind::emma, EyeShape::round, MouthShape::surprised, EyeTone::mint, true};
        data.avatarDesign = own;
        data.status = AgentStatus::paused;
        row->setAgent(Agent(data));
        QCOMPARE(row->avatar(), moving);
        QCOMPARE(moving->design(), std::optional<AvatarDesign>(own));
        QCOMPARE(moving->active(), std::optional<bool>(false));
        data.avatar = AvatarKind::nova;
        data.avatarDesign.reset();
        row->setAgent(Agent(data));
        QVERIFY(row->avatar());
        QCOMPARE(row->avatar()->kind(), AvatarKind::nova);
        QVERIFY(row->avatar()->animate());
    }

    void aLongListMakesOnlyTheRowsInView()
    {
        ScreenFixture s;
        Workspace::Data data;
        for (int i = 0; i < 2000; ++i)
            data.agents << agent(QStringLiteral("a%1").arg(i), QStringLiteral("Agent %1").arg(i), QStringLiteral("Research"));
        s.open(QStringLiteral("/chats"), s.account(data), 420);
        QTRY_VERIFY(listOf(s));
        ChatsScreen *list = listOf(s);
        QCOMPARE(list->shownIds().size(), 2000);
        auto *rows = s.find<LazyRows>(QStringLiteral("chats-list"));
        QVERIFY(rows->liveCount() <= rows->viewport()->height() / ChatRow::rowHeight + 2);

        list->focusChat(QStringLiteral("a1500"));
        QCOMPARE(list->focusedChatId(), QStringLiteral("a1500"));
        QWidget *far = s.find(QStringLiteral("swipe-a1500"));
        QVERIFY(far && far->isVisible());
        QVERIFY(rows->viewport()->rect().contains(QRect(far->pos(), far->size())));
        QCOMPARE(s.find<ChatRow>(QStringLiteral("chat-row-a1500"))->name(), QStringLiteral("Agent 1500"));
        QTest::keyClick(far, Qt::Key_Down);
        QCOMPARE(list->focusedChatId(), QStringLiteral("a1501"));
        QVERIFY(rows->liveCount() <= rows->viewport()->height() / ChatRow::rowHeight + 3);
    }

    void search()
    {
        ScreenFixture s;
        s.open(QStringLiteral("/chats"), team(s), 420);
        QTRY_VERIFY(listOf(s));
        QVERIFY(!s.find(QStringLiteral("chats-search")));
        QVERIFY(s.click(QStringLiteral("chats-search-toggle")));
        QCOMPARE(s.find(QStringLiteral("chats-search-toggle"))->toolTip(), QStringLiteral("Close search"));
        QVERIFY(s.type(QStringLiteral("chats-search"), QStringLiteral("ass")));
        QCOMPARE(listOf(s)->shownIds(), QStringList{"b2"});
        s.find<QLineEdit>(QStringLiteral("chats-search"))->clear();
        QVERIFY(s.type(QStringLiteral("chats-search"), QStringLiteral("zzz")));
        QVERIFY(s.find(QStringLiteral("chats-empty")));
        QVERIFY(!s.find(QStringLiteral("chats-empty-add")));
        s.shot(QStringLiteral("chats-nobody"));
        // Closing the search clears it.
        QVERIFY(s.click(QStringLiteral("chats-search-toggle")));
        QCOMPARE(listOf(s)->shownIds().size(), 3);
        QVERIFY(!s.find(QStringLiteral("chats-empty")));
    }

    // Three of four notices show; opening one posts {} and opens its chat,
    // and the fourth moves up.
    void openNotice()
    {
        ScreenFixture s;
        s.service.on("GET", noticesPath, Reply::json(200, noticesJson(4).toUtf8()));
        s.service.on("POST", QStringLiteral("/v1/notifications/n2"), Reply::json(200, QByteArray(answerJson("{'agentId': 'b2'}"))));
        s.open(QStringLiteral("/chats"), team(s), 420);
        QTRY_VERIFY(s.find(QStringLiteral("notice-n1")));
        QVERIFY(s.find(QStringLiteral("notice-n3")));
        QVERIFY(!s.find(QStringLiteral("notice-n4")));
        s.shot(QStringLiteral("chats-notices"));
        QVERIFY(s.click(QStringLiteral("notice-n2")));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/chat/b2"));
        const auto posts = s.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/notifications/.*"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().body, QByteArray("{}"));
        QCOMPARE(posts.first().header("authorization"), QByteArray("Bearer tok-1"));
        s.router().pop();
        QTRY_VERIFY(s.find(QStringLiteral("notice-n4")));
        QVERIFY(!s.find(QStringLiteral("notice-n2")));
    }

    // The notice's id goes into the path encoded, and the agent id of the
    // answer must pass the id rule before the app routes to it.
    void noticeIdsAreChecked_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("location");
        QTest::newRow("safe") << QByteArray(answerJson("{'agentId': 'b2'}")) << "/chats/chat/b2";
        QTest::newRow("path in the agent id") << QByteArray(answerJson("{'agentId': '../approvals'}")) << "/chats";
        QTest::newRow("query in the agent id") << QByteArray(answerJson("{'agentId': 'b2?x=1'}")) << "/chats";
        QTest::newRow("empty agent id") << QByteArray(answerJson("{'agentId': ''}")) << "/chats";
        QTest::newRow("no agent id") << QByteArray(answerJson("{}")) << "/chats";
    }
    void noticeIdsAreChecked()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, location);
        ScreenFixture s;
        s.service.on("GET", noticesPath,
                     Reply::json(200, QByteArray(answerJson("{'notifications': [{'id': '../../v1/account', 'agentId': 'a1', 'title': 'Unsafe'}, "
                   "{'id': 'n#1', 'agentId': 'a1', 'title': 'Odd'}]}"))));
        s.service.on("POST", QStringLiteral("/v1/notifications/.*"), Reply::json(200, answer));
        s.open(QStringLiteral("/chats"), team(s), 420);
        QTRY_VERIFY(s.find(QStringLiteral("notice-n#1")));
        QCOMPARE(listOf(s)->notices().size(), 1);
        QVERIFY(s.click(QStringLiteral("notice-n#1")));
        QTRY_COMPARE(s.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/notifications/.*")).size(), 1);
        QCOMPARE(s.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/notifications/.*")).first().rawPath,
                 QByteArray("/v1/notifications/n%231"));
        if (location != QStringLiteral("/chats")) {
            QTRY_COMPARE(s.location(), location);
            return;
        }
        QTRY_VERIFY(s.find<ThemedLabel>(QStringLiteral("message-bar-text")));
        QCOMPARE(s.find<ThemedLabel>(QStringLiteral("message-bar-text"))->text(), performFailureText());
        QCOMPARE(s.location(), location);
        QVERIFY(s.find(QStringLiteral("notice-n#1")));
    }

    // A failed load says why and loads again after the wait the status asks
    // for, on the screen's clock; a 401 waits for the connection to return.
    void noticeStatus_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection is cut
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("retrySeconds"); // 0: none
        QTest::newRow("429 with a wait") << 429 << QByteArray(answerJson("{'retryAfterSeconds': 5}"))
                                         << "The server is reachable. Syncing pauses briefly because of too many requests."
                                         << 5;
        QTest::newRow("429 without") << 429 << QByteArray("{}")
                                     << "The server is reachable. Syncing pauses briefly because of too many requests."
                                     << 60;
        QTest::newRow("401") << 401 << QByteArray("{}") << "Your session has expired. Please sign in again." << 0;
        QTest::newRow("500") << 500 << QByteArray("{}")
                             << "Notifications could not be loaded right now. Saved chats stay visible." << 30;
        QTest::newRow("no answer") << 0 << QByteArray() << "No network. Saved chats stay visible." << 30;
    }
    void noticeStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(int, retrySeconds);
        ScreenFixture s;
        Reply failing = Reply::json(status ? status : 200, body);
        failing.cut = status == 0;
        s.service.on("GET", noticesPath, failing);
        s.open(QStringLiteral("/chats"), team(s), 420);
        auto loads = [&] { return s.service.requestsTo(QStringLiteral("GET"), noticesPath).size(); };
        QTRY_VERIFY(loads() >= 1);
        QTRY_COMPARE(listOf(s)->statusText(), text);
        // (A cut connection may be tried twice by the network layer.)
        const qsizetype first = loads();
        QVERIFY(s.find(QStringLiteral("chats-status")));
        // The saved chats stay.
        QCOMPARE(listOf(s)->shownIds().size(), 3);
        if (status == 401)
            s.shot(QStringLiteral("chats-status"));

        s.service.on("GET", noticesPath, Reply::json(200, noticesJson(1).toUtf8()));
        if (retrySeconds == 0) {
            // No reload waits on the clock.
            for (const std::chrono::milliseconds wait : s.clock.requestedSleeps())
                QVERIFY(wait != std::chrono::seconds(30) && wait != std::chrono::seconds(60));
            s.connection.set(ServiceConnection::offline);
            s.connection.set(ServiceConnection::connected);
        } else {
            s.clock.advance(std::chrono::seconds(retrySeconds - 1));
            QCOMPARE(loads(), first);
            s.clock.advance(std::chrono::seconds(1));
        }
        QTRY_COMPARE(loads(), first + 1);
        QTRY_VERIFY(s.find(QStringLiteral("notice-n1")));
        QVERIFY(!s.find(QStringLiteral("chats-status")));
    }

    // The rail beside an open chat: deleting asks first; deleting the open
    // chat's agent leads to the list, another agent leaves the chat open.
    void deleteAgent_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("location");
        QTest::newRow("the open chat's agent") << "a1" << "/chats";
        QTest::newRow("another agent") << "b2" << "/chats/chat/a1";
    }
    void deleteAgent()
    {
        QFETCH(QString, agent);
        QFETCH(QString, location);
        ScreenFixture s;
        s.service.on("DELETE", QStringLiteral("/v1/agents/.*"), Reply::json(200, QByteArray("{}")));
        s.open(QStringLiteral("/chats/chat/a1"), team(s), 1280);
        SlimChatList *rail = s.router().shell()->chatRail();
        QVERIFY(rail);
        QTRY_VERIFY(s.find(QStringLiteral("compact-chat-a1")));
        s.shot(QStringLiteral("chats-rail"));
        // Bea's unread replies: a small dot on her face, none on Ada's.
        auto *unread = s.find(QStringLiteral("compact-chat-b2"))->findChild<QWidget *>(QStringLiteral("compact-unread"));
        QVERIFY(unread->isVisible());
        QCOMPARE(unread->size(), QSize(10, 10));
        QVERIFY(!s.find(QStringLiteral("compact-chat-a1"))->findChild<QWidget *>(QStringLiteral("compact-unread"))->isVisible());
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(rail->rail(), &enter);
        QTRY_VERIFY(s.find(QStringLiteral("swipe-") + agent));
        QTRY_COMPARE(rail->railWidth(), SlimChatList::wideWidth);
        auto *list = qobject_cast<ChatsScreen *>(rail->railList());
        QVERIFY(list && list->embedded() && !list->compactRail());
        QCOMPARE(list->selectedId(), std::optional<QString>(QStringLiteral("a1")));
        QVERIFY(s.find<ChatRow>(QStringLiteral("chat-row-a1"))->isSelected());
        s.shot(QStringLiteral("chats-rail-wide"));

        auto *swipe = s.find<SwipeActions>(QStringLiteral("swipe-") + agent);
        for (const char *answer : {"cancel-delete-agent", "confirm-delete-agent"}) {
            swipe->settle(true);
            QTRY_VERIFY(s.find(QStringLiteral("swipe-delete")));
            QVERIFY(s.click(QStringLiteral("swipe-delete")));
            QTRY_VERIFY(s.find(QString::fromLatin1(answer)));
            QCOMPARE(s.find<QAbstractButton>(QStringLiteral("confirm-delete-agent"))->text(), QStringLiteral("Delete"));
            if (QByteArray(answer) == "cancel-delete-agent")
                s.shot(QStringLiteral("chats-delete-dialog"));
            QVERIFY(s.click(QString::fromLatin1(answer)));
            if (QByteArray(answer) == "cancel-delete-agent") {
                QTRY_VERIFY(!s.find(QStringLiteral("confirm-delete-agent")));
                QVERIFY(s.service.requestsTo(QStringLiteral("DELETE"), QStringLiteral(".*")).isEmpty());
                QVERIFY(s.controller->value()->agent(agent));
            }
        }
        QTRY_VERIFY(!s.controller->value()->agent(agent));
        QCOMPARE(s.service.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/") + agent).size(), 1);
        QVERIFY(!s.saved().agent(agent));
        QVERIFY(!s.find(QStringLiteral("swipe-") + agent));
        QCOMPARE(list->shownIds().size(), 2);
        QVERIFY(!list->shownIds().contains(agent));
        QTRY_COMPARE(s.location(), location);
    }

    // A delete that ends while the user has a page pushed over the app
    // leaves the user there: the rail that started it is not shown.
    void deleteEndingUnderAPushedPageStaysThere()
    {
        ScreenFixture s;
        s.service.on("DELETE", QStringLiteral("/v1/agents/.*"), [](const FakeAgentService::Request &) {
            Reply reply = Reply::json(200, QByteArray("{}"));
            reply.headDelayMs = 300;
            return reply;
        });
        s.open(QStringLiteral("/chats/chat/a1"), team(s), 1280);
        QPointer<SlimChatList> rail = s.router().shell()->chatRail();
        QTRY_VERIFY(s.find(QStringLiteral("compact-chat-a1")));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(rail->rail(), &enter);
        QTRY_VERIFY(s.find(QStringLiteral("swipe-a1")));
        s.find<SwipeActions>(QStringLiteral("swipe-a1"))->settle(true);
        QTRY_VERIFY(s.find(QStringLiteral("swipe-delete")));
        QVERIFY(s.click(QStringLiteral("swipe-delete")));
        QTRY_VERIFY(s.find(QStringLiteral("confirm-delete-agent")));
        QVERIFY(s.click(QStringLiteral("confirm-delete-agent")));
        QTRY_COMPARE(s.service.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/a1")).size(), 1);

        auto pushed = start(s.router().push(QStringLiteral("/avatars")));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars"));
        QTRY_VERIFY(!s.controller->value()->agent(QStringLiteral("a1")));
        QVERIFY(rail && !rail->isVisible());
        QVERIFY(s.roundTrip());
        QCOMPARE(s.location(), QStringLiteral("/avatars"));
        QVERIFY(!pushed->done);
    }
};

HALVO_TEST(ChatsScreenTest)
#include "ChatsScreenTest.moc"
