// The chat turn: the checks before anything is stored, the streamed reply and
// its saves, and the commit of the finished turn.
#include "TurnSupport.h"
#include "application/TurnOperations.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

QStringList names(const char *prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::fromLatin1(prefix) + QString::number(i);
    return list;
}

} // namespace

class TurnTest : public QObject {
    Q_OBJECT

private slots:
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void commitsTheFinishedTurnWithWhatCameWithIt()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hello "),
                                            step("3", "token", "world"),
                                            step("4", "done", json(R"({
                                                "message": {"id": "u-srv", "createdAt": "2024-05-01T09:00:00Z"},
                                                "reply": {"id": "r-srv", "text": " Hello world ",
                                                          "createdAt": "2024-05-01T09:00:05Z", "files": ["out/a.pdf"]},
                                                "contextMarker": {"id": "ctx-1", "text": "Kontext verdichtet",
                                                                  "contextEvent": {"kind": "compressed"}},
                                                "dreamMemory": "Dreams",
                                                "task": {"title": "Call Bob"},
                                                "approval": {"id": "ap-1", "body": "Draft body", "payload": {"to": "b"}}
                                            })"))})}}));

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("  Hi there  "), {QStringLiteral("web")}));

        const auto requests = s.sent("POST", s.streamPath);
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = requests.first().json().toObject();
        QCOMPARE(body.value(u"text").toString(), QStringLiteral("Hi there"));
        QCOMPARE(body.value(u"tools").toArray(), QJsonArray{QStringLiteral("web")});
        QVERIFY(!body.contains(u"voice"));

        const Workspace w = s.current();
        QCOMPARE(w.messages().size(), 3);
        QCOMPARE(w.messages()[0].id(), QStringLiteral("ctx-1"));
        QVERIFY(w.messages()[0].contextEvent().has_value());

        const Message user = w.messages()[1];
        QCOMPARE(user.id(), QStringLiteral("u-srv"));
        QVERIFY(user.fromUser());
        QCOMPARE(user.text(), QStringLiteral("Hi there"));
        QCOMPARE(user.tools(), QStringList{QStringLiteral("web")});
        QCOMPARE(user.createdAt(), *Timestamp::parse(u"2024-05-01T09:00:00Z"));

        const Message reply = w.messages()[2];
        QCOMPARE(reply.id(), QStringLiteral("r-srv"));
        QCOMPARE(reply.text(), QStringLiteral("Hello world"));
        QVERIFY(!reply.pending() && !reply.streaming() && !reply.failed());
        QCOMPARE(reply.files(), QStringList{QStringLiteral("out/a.pdf")});

        QCOMPARE(w.tasks().size(), 1);
        QCOMPARE(w.tasks()[0].title, QStringLiteral("Call Bob"));
        QCOMPARE(w.tasks()[0].due, QStringLiteral("Heute"));
        QCOMPARE(w.tasks()[0].agentId, QStringLiteral("a1"));
        QVERIFY(!w.tasks()[0].id.isEmpty());

        QCOMPARE(w.approvals().size(), 1);
        const Approval approval = w.approvals()[0];
        QCOMPARE(approval.id, QStringLiteral("ap-1"));
        QCOMPARE(approval.subject, QStringLiteral("Entwurf"));
        QCOMPARE(approval.recipient, QString());
        QCOMPARE(approval.status, ApprovalStatus::pending);
        QCOMPARE(approval.executionStatus, QStringLiteral("not_started"));
        QCOMPARE(approval.payload.value(u"to").toString(), QStringLiteral("b"));

        QCOMPARE(w.agent(QStringLiteral("a1"))->dreamMemory(), QStringLiteral("Dreams"));
        QCOMPARE(w.agent(QStringLiteral("a1"))->unread(), 1);
        QCOMPARE(s.onDisk().toJson(), w.toJson());
    }

    // Each token is saved before the stream reads on, and nothing is shown
    // that is not already in the file.
    void everyTokenIsOnDiskBeforeTheNextIsRead()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hel"),
                                            step("3", "token", "lo"), step("4", "token", " wor"),
                                            step("5", "token", "ld"),
                                            step("6", "done", json(R"({"reply": {"text": "Hello world"}})"))})}}));

        QStringList streamed;
        int publishedOffDisk = 0;
        int streamedAfterStreamEnded = 0;
        connect(&s.controller(), &WorkspaceController::changed, this, [&] {
            if (s.controller().state() != WorkspaceController::State::data)
                return;
            if (s.onDisk().toJson() != s.current().toJson())
                ++publishedOffDisk;
            const auto reply = s.lastReply();
            if (reply && reply->streaming()) {
                streamed << reply->text();
                if (!AgentRuntime::isLive(reply->id()))
                    ++streamedAfterStreamEnded;
            }
        });

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));

        QCOMPARE(streamed, (QStringList{"Hel", "Hello", "Hello wor", "Hello world"}));
        QCOMPARE(publishedOffDisk, 0);
        QCOMPARE(streamedAfterStreamEnded, 0);
        QCOMPARE(s.lastReply()->text(), QStringLiteral("Hello world"));
        QVERIFY(!s.lastReply()->pending());
    }

    void refusesBeforeStoringAnything_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("error");
        enum { plain, noEmail, noToken, paused, noConversation, openReply };
        const QString check = QStringLiteral("Nachricht prüfen.");
        const QString unavailable = QStringLiteral("Der Agent ist nicht verfügbar oder pausiert.");
        QTest::newRow("empty") << "" << "a1" << int(plain) << check;
        QTest::newRow("blanks") << " \n\t " << "a1" << int(plain) << check;
        QTest::newRow("1501 characters") << QString(1501, u'x') << "a1" << int(plain) << check;
        QTest::newRow("not signed in") << "Hi" << "a1" << int(noEmail) << "Bitte zuerst anmelden.";
        QTest::newRow("token missing") << "Hi" << "a1" << int(noToken) << "Bitte erneut anmelden.";
        QTest::newRow("agent paused") << "Hi" << "a1" << int(paused) << unavailable;
        QTest::newRow("agent without conversation") << "Hi" << "a1" << int(noConversation) << unavailable;
        QTest::newRow("unknown agent") << "Hi" << "zz" << int(plain) << unavailable;
        QTest::newRow("failed reply still open")
            << "Hi" << "a1" << int(openReply) << "Die letzte Antwort wird noch vorbereitet.";
    }

    void refusesBeforeStoringAnything()
    {
        QFETCH(QString, text);
        QFETCH(QString, agent);
        QFETCH(int, setup);
        QFETCH(QString, error);
        ChatSetup s;
        QList<Message> messages{makeMessage(QStringLiteral("u0"), QStringLiteral("a1"), QStringLiteral("Earlier"), true)};
        if (setup == 5)
            messages << failedReply(QStringLiteral("r0"), QStringLiteral("a1"), QString(),
                                    QStringLiteral("Zu viele Anfragen."));
        s.build(messages, {}, [setup](Workspace::Data &d) {
            if (setup == 1)
                d.accountEmail.reset();
            if (setup == 2)
                d.apiToken.reset();
            Agent::Data a = d.agents[0].data();
            if (setup == 3)
                a.status = AgentStatus::paused;
            if (setup == 4)
                a.conversationId.reset();
            d.agents[0] = Agent(std::move(a));
        });
        const QByteArray before = s.onDisk().toJson();

        QCOMPARE(failureOf(TurnOperations::of(s.controller()).sendMessage(agent, text)), std::optional<QString>(error));
        QCOMPARE(s.onDisk().toJson(), before);
        QCOMPARE(s.current().toJson(), before);
        QVERIFY(s.sent("POST", s.streamPath).isEmpty());
    }

    void sendsWhenAllowed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("openNotice");
        QTest::newRow("1500 characters") << QString(1500, u'x') << QString();
        QTest::newRow("beside a reply cancelled in English") << "Hi" << "Cancelled.";
        QTest::newRow("beside a reply cancelled in German") << "Hi" << "Abgebrochen.";
    }

    void sendsWhenAllowed()
    {
        QFETCH(QString, text);
        QFETCH(QString, openNotice);
        ChatSetup s;
        QList<Message> messages;
        if (!openNotice.isEmpty())
            messages << failedReply(QStringLiteral("r0"), QStringLiteral("a1"), QString(), openNotice);
        s.build(messages);
        s.f.service.on("POST", s.streamPath, Reply::json(200, QByteArray(R"({"reply": {"text": "ok"}})")));

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), text));

        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
        QCOMPARE(s.lastReply()->text(), QStringLiteral("ok"));
        if (!openNotice.isEmpty())
            QCOMPARE(s.message(QStringLiteral("r0"))->notice(), std::optional<QString>(openNotice));
    }

    void storesThePicksAndSendsTheFilteredLists()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath, Reply::json(200, QByteArray(R"({"reply": {"text": "ok"}})")));

        const QStringList attachments = names("uploads/p", 5);
        QStringList files = names("uploads/f", 20);
        files.prepend(attachments[1]);
        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Look"), names("tool", 5), attachments,
                                         files));

        std::optional<Message> user;
        for (const Message &m : s.current().messages())
            if (m.fromUser())
                user = m;
        QVERIFY(user);
        QCOMPARE(user->tools(), names("tool", 3));
        QCOMPARE(user->attachments(), attachments.mid(0, 3));
        QCOMPARE(user->files(), files.mid(0, 13));

        const QJsonObject body = s.sent("POST", s.streamPath).first().json().toObject();
        QCOMPARE(body.value(u"tools").toArray().size(), 3);
        QCOMPARE(body.value(u"attachments").toArray().size(), 3);
        // The picture among the files goes as an attachment only.
        QJsonArray expectedFiles;
        for (const QString &file : names("uploads/f", 10))
            expectedFiles.append(file);
        QCOMPARE(body.value(u"files").toArray(), expectedFiles);
    }

    void asksForASpokenReplyOnlyDuringACall()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath, Reply::json(200, QByteArray(R"({"reply": {"text": "ok"}})")));

        VoiceCallHandle call = s.controller().markVoiceCall(QStringLiteral("a1"));
        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("One")));
        call.reset();
        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Two")));

        const auto requests = s.sent("POST", s.streamPath);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].json().toObject().value(u"voice"), QJsonValue(true));
        QVERIFY(!requests[1].json().toObject().contains(u"voice"));
    }

    // The chat page's hold: replies of an open chat are read as they come;
    // once the hold is gone they count again. A chat opened meanwhile keeps
    // its own hold when an older one goes.
    void openChatHoldKeepsRepliesRead()
    {
        ChatSetup s;
        s.build({}, {}, [](Workspace::Data &d) {
            d.agents[0] = makeAgent(QStringLiteral("a1"), QStringLiteral("c1"), 2);
        });
        s.f.service.on("POST", s.streamPath, Reply::json(200, QByteArray(R"({"reply": {"text": "ok"}})")));
        const auto unread = [&s] { return s.current().agent(QStringLiteral("a1"))->unread(); };

        std::optional<OpenChatHandle> open = s.controller().markChatOpen(QStringLiteral("a1"));
        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("One")));
        QCOMPARE(unread(), 2);

        open.reset();
        QCOMPARE(s.controller().openChatAgentId(), std::nullopt);
        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Two")));
        QCOMPARE(unread(), 3);

        OpenChatHandle older = s.controller().markChatOpen(QStringLiteral("a2"));
        const OpenChatHandle newer = s.controller().markChatOpen(QStringLiteral("a1"));
        older.reset();
        QCOMPARE(s.controller().openChatAgentId(), std::optional<QString>(QStringLiteral("a1")));
        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Three")));
        QCOMPARE(unread(), 3);
    }

    void countsUnreadAndPlacesResearch_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("research");
        const QByteArray reply = R"({"reply": {"text": "ok"}})";
        const QByteArray queued = R"({"queued": true, "message": {"id": "u-srv"}})";
        QTest::newRow("reply, chat closed") << reply << false << 3 << false;
        QTest::newRow("reply, chat open") << reply << true << 2 << false;
        QTest::newRow("research, chat closed") << queued << false << 2 << true;
    }

    void countsUnreadAndPlacesResearch()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, chatOpen);
        QFETCH(int, unread);
        QFETCH(bool, research);
        ChatSetup s;
        s.build({}, {}, [](Workspace::Data &d) {
            d.agents[0] = makeAgent(QStringLiteral("a1"), QStringLiteral("c1"), 2);
        });
        s.f.service.on("POST", s.streamPath, Reply::json(200, answer));
        OpenChatHandle open;
        if (chatOpen)
            open = s.controller().markChatOpen(QStringLiteral("a1"));

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));

        QCOMPARE(s.current().agent(QStringLiteral("a1"))->unread(), unread);
        const Message reply = *s.lastReply();
        QCOMPARE(reply.pending(), research);
        if (research) {
            QCOMPARE(reply.source(), std::optional<QString>(QStringLiteral("research")));
            QCOMPARE(reply.notice(), std::optional<QString>(QStringLiteral("Recherche läuft im Hintergrund …")));
            QCOMPARE(reply.text(), QString());
            QVERIFY(!reply.failed());
            QVERIFY(s.message(QStringLiteral("u-srv")).has_value());
        }
    }

    // A refresh may bring the service's copies in while the turn runs; the
    // commit keeps one of each.
    void commitKeepsOneCopyOfWhatARefreshBroughtIn()
    {
        ChatSetup s;
        Message::Data copy = makeMessage(QStringLiteral("r-srv"), QStringLiteral("a1"), QStringLiteral("Hello"), false).data();
        Message::Data marker = makeMessage(QStringLiteral("ctx-1"), QStringLiteral("a1"), QStringLiteral("Kontext"), false).data();
        marker.contextEvent = QJsonObject{{QStringLiteral("kind"), QStringLiteral("new")}};
        s.build({Message(copy), Message(marker)}, {}, [](Workspace::Data &d) {
            AgentTask task;
            task.id = QStringLiteral("t-1");
            task.agentId = QStringLiteral("a1");
            task.title = QStringLiteral("Old");
            task.due = QStringLiteral("Heute");
            d.tasks = {task};
        });
        s.f.service.on("POST", s.streamPath,
                       Reply::json(200, QByteArray(R"({"reply": {"id": "r-srv", "text": "Hello"},
                                                        "contextMarker": {"id": "ctx-1", "text": "Kontext"},
                                                        "task": {"id": "t-1", "title": "New", "due": "Morgen"}})")));

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));

        QStringList ids;
        for (const Message &m : s.current().messages())
            ids << m.id();
        QCOMPARE(ids.count(QStringLiteral("r-srv")), 1);
        QCOMPARE(ids.count(QStringLiteral("ctx-1")), 1);
        QCOMPARE(ids.size(), 3);
        QVERIFY(!s.message(QStringLiteral("r-srv"))->pending());
        QCOMPARE(s.current().tasks().size(), 1);
        QCOMPARE(s.current().tasks()[0].title, QStringLiteral("New"));
        QCOMPARE(s.current().tasks()[0].due, QStringLiteral("Morgen"));
    }

    void cancelledTurnMarksTheReplyCancelled()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath, Reply::json(200, QByteArray(R"({"cancelled": true})")));

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));

        const Message reply = *s.lastReply();
        QVERIFY(reply.pending() && reply.failed() && reply.isCancelled());
    }
};

HALVO_TEST(TurnTest)
#include "TurnTest.moc"
