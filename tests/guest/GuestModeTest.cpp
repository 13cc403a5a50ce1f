/*
 * Drives the guest mode of the controller from outside: becoming a guest, getting and renewing the
 * token, sending a turn, refreshing the usage and signing out. Where a test needs a stored
 * workspace or canned routes, it sets them up before it builds the controller. It then awaits an
 * operation and looks at the saved workspace, at the requests the fake service recorded and, for
 * notices, at the live controller value. The helpers share the agent id guest-a, so that the
 * agent, its messages and the lookup of the last reply belong together.
 */
#include "controller/FrameAccess.h"
#include "application/AccountOperations.h"
#include "application/TurnOperations.h"
#include "application/GuestOperations.h"
#include "data/store/WorkspaceRepository.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;


namespace {

// The notice expected when the service answers with status 500 and no error text of its own.
const QString unreachable =
    QStringLiteral("Halvo ist gerade nicht erreichbar. Prüfe deine Internetverbindung und versuche es erneut.");

Agent guestAgent(const QString &id)
{
    Agent::Data data = makeAgent(id, QStringLiteral("local")).data();
    data.agentType = AgentType::chat;
    return Agent(std::move(data));
}

// The agent id is fixed to the one guestWorkspace sets up, so these messages land in the
// conversation lastReply reads. The second sets the order in time.
Message timedMessage(const QString &id, const QString &text, bool fromUser, int second)
{
    return makeMessageAt(id, QStringLiteral("guest-a"), text, fromUser, second);
}

// Without a token this is a guest for whom the first turn still has to fetch one. The service
// address is that of the fake service, so requests of the guest can be recorded there.
Workspace guestWorkspace(const ControllerFixture &f, std::optional<QString> token, QList<Message> messages = {})
{
    Workspace::Data data;
    data.guest = true;
    data.agentServiceUrl = f.service.origin();
    data.apiToken = std::move(token);
    data.hasSeenWelcome = true;
    data.onboardingCompleted = true;
    data.aiConsent = true;
    data.agents = {guestAgent(QStringLiteral("guest-a"))};
    data.messages = std::move(messages);
    return Workspace(std::move(data));
}

// The address is set before build(), so the controller is built with the fake service as its
// built-in one.
WorkspaceController &buildGuest(ControllerFixture &f)
{
    f.builtInServiceAddress = f.service.origin();
    return f.build();
}

// Walks the conversation backwards, so the first message that is not from the user is the newest
// reply. Gives nullopt when there is no reply at all.
std::optional<Message> lastReply(const Workspace &workspace)
{
    const auto conversation = workspace.conversation(QStringLiteral("guest-a"));
    for (auto it = conversation.rbegin(); it != conversation.rend(); ++it)
        if (!it->fromUser())
            return *it;
    return std::nullopt;
}

// QJsonValue reads a missing or wrongly typed part as empty, so a body without messages gives an
// empty list, and an item without text gives an empty string.
QStringList historyTexts(const FakeAgentService::Request &request)
{
    QStringList texts;
    for (const QJsonValue item : request.json().toObject().value("messages").toArray())
        texts << item.toObject().value("text").toString();
    return texts;
}

} // namespace

class GuestModeTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. The expected notices are
    // German, so the locale must not depend on the machine.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void onlyASignedOutWorkspaceBecomesAGuest_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("becomesGuest");
        QTest::newRow("signed out") << "signed out" << true;
        QTest::newRow("e-mail without token") << "e-mail only" << true;
        QTest::newRow("signed in") << "signed in" << false;
        QTest::newRow("already a guest") << "guest" << false;
    }
    void onlyASignedOutWorkspaceBecomesAGuest()
    {
        QFETCH(QString, start);
        QFETCH(bool, becomesGuest);
        ControllerFixture f;
        Workspace::Data data;
        // These three settings have to survive the change to a guest. The service address below is
        // there to be replaced by the built-in one.
        data.appearance = Appearance::dark;
        data.chatTextScale = 1.125;
        data.aiConsent = true;
        data.agentServiceUrl = QStringLiteral("http://127.0.0.1:9");
        if (start == "e-mail only")
            data.accountEmail = QStringLiteral("ada@example.com");
        Workspace before = start == "signed in" ? f.signedIn(data)
                           : start == "guest"   ? guestWorkspace(f, QStringLiteral("g-1"))
                                                : Workspace(data);
        f.store(before);
        f.serveEmptyAccount();
        auto &controller = buildGuest(f);

        await(GuestOperations::of(controller).startGuest());
        const Workspace saved = f.saved();
        // The column becomesGuest says whether the call changes anything. The row that starts as a
        // guest expects false there and must still be a guest afterwards.
        QCOMPARE(saved.guest(), becomesGuest || start == "guest");
        if (!becomesGuest) {
            // A refused start must leave the workspace as it was: same address, same token and no
            // additional agent.
            QCOMPARE(saved.agentServiceUrl(), before.agentServiceUrl());
            QCOMPARE(saved.apiToken(), before.apiToken());
            QCOMPARE(saved.agents().size(), before.agents().size());
            return;
        }
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
        QCOMPARE(saved.agentServiceUrl(), std::optional<QString>(f.service.origin()));
        // The row with an e-mail but no token counts as signed out, and its e-mail must not stay
        // behind in the guest workspace.
        QCOMPARE(saved.accountEmail(), std::nullopt);
        // Starting as a guest saves no token. It is fetched with the first message, as
        // theFirstTurnKeepsItsTokenEvenWhenTheSendFails shows.
        QCOMPARE(saved.apiToken(), std::nullopt);
        QVERIFY(saved.hasSeenWelcome() && saved.onboardingCompleted());
        QCOMPARE(saved.appearance(), Appearance::dark);
        QCOMPARE(saved.chatTextScale(), 1.125);
        QVERIFY(saved.aiConsent());
        QCOMPARE(saved.agents().size(), 1);
        const Agent agent = saved.agents().first();
        QVERIFY(agent.id().startsWith("guest-"));
        QCOMPARE(agent.name(), QStringLiteral("Halvo"));
        QCOMPARE(agent.avatar(), AvatarKind::atlas);
        QCOMPARE(agent.conversationId(), std::optional<QString>("local"));
        QCOMPARE(agent.agentType(), AgentType::chat);
        QCOMPARE(agent.modelName(), QStringLiteral("Serverstandard"));

        // Another chat goes after the first one, under its own id.
        const QString second = await(GuestOperations::of(controller).newGuestChat());
        const auto agents = f.saved().agents();
        QCOMPARE(agents.size(), 2);
        QCOMPARE(agents.first().id(), agent.id());
        QCOMPARE(agents.last().id(), second);
        QVERIFY(second.startsWith("guest-") && second != agent.id());
    }

    void startingAGuestWaitsForTheRunningAnswer()
    {
        ControllerFixture f;
        auto &controller = buildGuest(f);
        // An entry among the live replies is enough to stand for a running answer, so no turn has
        // to be sent and held open.
        FrameAccess::liveReplies(controller).insert(QStringLiteral("r-1"));
        QCOMPARE(failureOf(GuestOperations::of(controller).startGuest()),
                 std::optional<QString>("Bitte die laufende Antwort zuerst stoppen."));
        QVERIFY(!f.saved().guest());
    }

    void theFirstTurnKeepsItsTokenEvenWhenTheSendFails()
    {
        ControllerFixture f;
        f.store(guestWorkspace(f, std::nullopt));
        f.service.on("POST", "/v1/auth/guest", Reply::json(200, QByteArray(R"({"token":"g-secret-1"})")));
        // The token request succeeds and the chat request after it fails. The token must therefore
        // be saved by itself and not together with a successful answer, or the next turn would
        // have to ask for another one.
        f.service.on("POST", "/v1/guest/chat", Reply::json(500, QByteArray("{}")));
        auto &controller = buildGuest(f);

        await(TurnOperations::of(controller).sendMessage("guest-a", "Hallo"));
        const Workspace saved = f.saved();
        QCOMPARE(saved.apiToken(), std::optional<QString>("g-secret-1"));
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::optional<QString>("g-secret-1"));
        const auto reply = lastReply(saved);
        QVERIFY(reply && reply->failed());
        // The file keeps only a few notices; the reply on screen shows it.
        QCOMPARE(lastReply(*controller.value())->notice(), std::optional<QString>(unreachable));
        QCOMPARE(f.service.requestsTo("POST", "/v1/guest/chat").first().header("authorization"),
                 QByteArray("Bearer g-secret-1"));

        // The token is in the credential store only.
        QFile file(f.workspacePath());
        // Searching the raw bytes instead of the parsed workspace finds the token under whatever
        // key it might have been written.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("g-secret-1"));
    }

    void theLatestUsableMessagesBeforeTheQuestionGoAlong()
    {
        ControllerFixture f;
        QList<Message> messages;
        // Messages t0 to t29 stand ten seconds apart, from second 0 to second 290, the even ones
        // from the user.
        for (int i = 0; i < 30; ++i)
            messages << timedMessage(QStringLiteral("m%1").arg(i), QStringLiteral("t%1").arg(i), i % 2 == 0, i * 10);
        // Never sent: a failed reply, a stopped one that is still pending, and a blank one.
        Message::Data failed = timedMessage("f", "kaputt", false, 285).data();
        // Seconds 285 to 287 put the three unusable messages between t28 and t29, among the newest
        // ones. If they were counted before being dropped, a limit of twenty would leave only t13
        // to t29.
        failed.failed = true;
        messages << Message(failed);
        Message::Data stopped = timedMessage("s", "halb", false, 286).data();
        stopped.pending = true;
        stopped.failed = true;
        stopped.notice = Message::cancelledNotice();
        messages << Message(stopped);
        messages << timedMessage("b", " \n ", true, 287);
        f.store(guestWorkspace(f, QStringLiteral("g-1"), messages));
        f.service.on("POST", "/v1/guest/chat", Reply::json(200, QByteArray(R"({"text":"Antwort"})")));
        auto &controller = buildGuest(f);

        await(TurnOperations::of(controller).sendMessage("guest-a", "Neue Frage"));
        const auto request = f.service.requestsTo("POST", "/v1/guest/chat").first();
        QCOMPARE(request.json().toObject().value("text").toString(), QStringLiteral("Neue Frage"));
        QStringList expected;
        // Twenty messages go along, t10 to t29, oldest first. The new question travels in the
        // field text and must not be repeated in this list.
        for (int i = 10; i < 30; ++i)
            expected << QStringLiteral("t%1").arg(i);
        QCOMPARE(historyTexts(request), expected);
        const auto reply = lastReply(f.saved());
        QVERIFY(reply && !reply->pending() && !reply->failed());
        QCOMPARE(reply->text(), QStringLiteral("Antwort"));
    }

    void anExpiredGuestTokenIsRenewedOnce_data()
    {
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<QString>("replyText");
        QTest::addColumn<QString>("notice");
        // Both rows start with a refused send. They differ in what the second send, with the new
        // token, gets back.
        QTest::newRow("second send answers") << 200 << "Hallo zurück" << QString();
        QTest::newRow("second send refused too") << 401 << QString() << "Gastsitzung abgelaufen.";
    }
    void anExpiredGuestTokenIsRenewedOnce()
    {
        QFETCH(int, secondStatus);
        QFETCH(QString, replyText);
        QFETCH(QString, notice);
        ControllerFixture f;
        f.store(guestWorkspace(f, QStringLiteral("g-old")));
        f.service.on("POST", "/v1/auth/guest", Reply::json(200, QByteArray(R"({"token":"g-new"})")));
        // The lasting route is set first and the one-time refusal after it, because the newest
        // matching route wins. The first send uses up the refusal, and the second falls through to
        // the answer of this row.
        f.service.on("POST", "/v1/guest/chat",
                     secondStatus == 200
                         ? Reply::json(200, QByteArray(R"({"text":"Hallo zurück","tokenUsage":{"used":7,"limit":100}})"))
                         : Reply::json(401, QByteArray(R"({"error":"Gastsitzung abgelaufen."})")));
        f.service.on("POST", "/v1/guest/chat", Reply::json(401, QByteArray(R"({"error":"Gastsitzung abgelaufen."})")), 1);
        auto &controller = buildGuest(f);

        await(TurnOperations::of(controller).sendMessage("guest-a", "Hallo"));
        const auto sends = f.service.requestsTo("POST", "/v1/guest/chat");
        // The count also holds for the row where the new token is refused. Renewing again after
        // the second 401 would show up here as a third send.
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends[0].header("authorization"), QByteArray("Bearer g-old"));
        QCOMPARE(sends[1].header("authorization"), QByteArray("Bearer g-new"));
        QCOMPARE(f.service.requestsTo("POST", "/v1/auth/guest").size(), 1);

        const Workspace saved = f.saved();
        // The new token replaces the old one in both rows, even when the send that used it was
        // refused.
        QCOMPARE(saved.apiToken(), std::optional<QString>("g-new"));
        const auto reply = lastReply(saved);
        QVERIFY(reply);
        // An empty notice marks the row that succeeds, so the one column decides both whether the
        // reply failed and which checks follow.
        QCOMPARE(reply->failed(), !notice.isEmpty());
        if (notice.isEmpty()) {
            QCOMPARE(reply->text(), replyText);
            QCOMPARE(GuestUsage::fromJson(*saved.guestUsage())->used, qint64(7));
        } else {
            QCOMPARE(lastReply(*controller.value())->notice(), std::optional<QString>(notice));
        }
    }

    void aRefusedTurnShowsTheServiceTextAndKeepsTheUsage()
    {
        ControllerFixture f;
        f.store(guestWorkspace(f, QStringLiteral("g-1")));
        // The refusal carries the usage beside the error text, and the turn has to use both.
        f.service.on("POST", "/v1/guest/chat",
                     Reply::json(429, QByteArray(R"({"error":"Dein Tageskontingent ist aufgebraucht.",
                         "tokenUsage":{"used":100,"limit":100,"dailyUsed":40,"dailyLimit":40}})")));
        auto &controller = buildGuest(f);

        await(TurnOperations::of(controller).sendMessage("guest-a", "Hallo"));
        const Workspace saved = f.saved();
        const auto reply = lastReply(saved);
        QVERIFY(reply && reply->failed());
        QCOMPARE(lastReply(*controller.value())->notice(),
                 std::optional<QString>("Dein Tageskontingent ist aufgebraucht."));
        // The stored workspace had no usage, so these counts can only come from the body of the
        // refused request.
        QCOMPARE(GuestUsage::fromJson(*saved.guestUsage()), std::optional<GuestUsage>({100, 100, 40, 40}));
        // Unlike the 401 above, a used-up quota is no reason to renew the token, and the service
        // was reached, so the connection still counts as connected.
        QCOMPARE(saved.apiToken(), std::optional<QString>("g-1"));
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
    }

    void usageRefreshesQuietly_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<qint64>("used");
        QTest::newRow("new usage") << Reply::json(200, QByteArray(R"({"used":9,"limit":100})")) << qint64(9);
        // Without a limit GuestUsage::fromJson gives no usage, so the stored count of 1 has to
        // stay and must not become 9.
        QTest::newRow("answer without limit") << Reply::json(200, QByteArray(R"({"used":9})")) << qint64(1);
        QTest::newRow("refused") << Reply::json(503, QByteArray(R"({"error":"Wartung"})")) << qint64(1);
    }
    void usageRefreshesQuietly()
    {
        QFETCH(Reply, reply);
        QFETCH(qint64, used);
        ControllerFixture f;
        Workspace::Data data = guestWorkspace(f, QStringLiteral("g-1")).data();
        // The workspace keeps the usage as JSON, hence toJson. Starting from 1 makes a kept count
        // differ from both the refreshed 9 and an empty 0.
        data.guestUsage = GuestUsage{.used = 1, .limit = 100}.toJson();
        f.store(Workspace(data));
        f.service.on("GET", "/v1/usage/tokens", reply);
        auto &controller = buildGuest(f);

        await(GuestOperations::of(controller).refreshGuestUsage());
        QCOMPARE(f.service.requestsTo("GET", "/v1/usage/tokens").first().header("authorization"),
                 QByteArray("Bearer g-1"));
        QCOMPARE(GuestUsage::fromJson(*f.saved().guestUsage())->used, used);
    }

    void signingOutAGuestDropsTheChatsWithoutParkingThem()
    {
        ControllerFixture f;
        // The chat needs a message, so that there is something that could be parked. With an empty
        // chat, a missing guest.json would prove little.
        f.store(guestWorkspace(f, QStringLiteral("g-1"), {timedMessage("m1", "Hallo", true, 1)}));
        f.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        auto &controller = buildGuest(f);

        await(AccountOperations::of(controller).signOut());
        // The request still carries the token of the guest, so the token has to be read before the
        // workspace is emptied.
        QCOMPARE(f.service.requestsTo("POST", "/v1/auth/revoke").first().header("authorization"),
                 QByteArray("Bearer g-1"));
        const Workspace saved = f.saved();
        QVERIFY(!saved.guest());
        QVERIFY(saved.agents().isEmpty() && saved.messages().isEmpty());
        QCOMPARE(saved.apiToken(), std::nullopt);
        QVERIFY(!QFile::exists(f.folder.filePath("guest.json")));
        QCOMPARE(f.connection.value(), ServiceConnection::signedOut);
    }
};

HALVO_TEST(GuestModeTest)
#include "GuestModeTest.moc"
