// Repeating and reporting chat messages: what a replay does for each kind of
// message, which answers can be reported, and both actions on the chat page
// against the fake service.
#include "chat_flows/ChatFlowSupport.h"
#include "application/rules/ChatReplay.h"
#include "features/chat/ComposerField.h"
#include "support/TestRegistry.h"

#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Checks replaying and reporting first as plain rules, then as buttons on the chat page. The rule
// tests hand built messages to decideReplay() and isReportable(); describe() turns the replay
// variant into one string, so a row can state its kind and its content together. The page tests
// register the service's answer where one is needed, open the chat, press a button under a bubble
// and then watch the requests received, the message bar and isSending(). Held answers let a test
// look at the page while a request is still running.
QString describe(const MessageReplay &replay)
{
    if (const auto *chat = std::get_if<ChatReplay>(&replay))
        return QStringLiteral("chat:") + chat->text;
    if (const auto *task = std::get_if<TaskReplay>(&replay))
        return QStringLiteral("task:") + task->taskId;
    if (const auto *routine = std::get_if<RoutineReplay>(&replay))
        return QStringLiteral("routine:") + routine->routineId;
    // Reached by every alternative not matched above, so a new kind of replay would read as
    // "blocked" here until it gets a branch of its own.
    return QStringLiteral("blocked");
}

// Sets pending together with failed and keeps the id, so a row built on a service id can be
// refused only for its state, not for its id.
Message failed(Message message)
{
    Message::Data d = message.data();
    d.pending = true;
    d.failed = true;
    return Message(std::move(d));
}

// The context event is what turns an ordinary message into a marker; id and sender stay as they
// were.
Message marker(Message message)
{
    Message::Data d = message.data();
    d.contextEvent = QJsonObject{{"mode", "compact"}};
    return Message(std::move(d));
}

// The {} is filled with the message id by the tests. QString::replace() changes the string in
// place, so they work on a copy of this constant.
const QString reportPath = QStringLiteral("/v1/conversations/c1/messages/{}/report");

} // namespace

class ChatReplayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFlow> f;

private slots:
    // Runs before each data row as well, so every row starts with a new fake service and its
    // request counts begin at zero.
    void init() { f = std::make_unique<ChatFlow>(); }
    void cleanup() { f.reset(); }

    // Each row gives the whole chat, the message whose replay is asked for, and the text
    // describe() should return. The message has to be repeated in the list where its position
    // matters, because the rule looks at what stands before it.
    void decideReplay_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("expected");

        // The blanks around the text are intended: the expected "chat: Hello " shows that a
        // question is sent again untrimmed.
        const Message hello = question("q1", " Hello ");
        const Message answer = reply("r1", "Hi");
        QTest::newRow("a user's message is sent again as it is")
            << QList<Message>{hello, answer} << hello << "chat: Hello ";
        QTest::newRow("an answer sends the question before it")
            << QList<Message>{hello, answer} << answer << "chat: Hello ";
        // The message right before "r2" is the answer "r1". The rule does not search further back
        // for "q1", so nothing is sent.
        QTest::newRow("the second of two answers is blocked")
            << QList<Message>{hello, answer, reply("r2", "More")} << reply("r2", "More") << "blocked";
        // A question of white space alone counts as blank, although blanks around real text are
        // kept.
        QTest::newRow("a blank question is not asked again")
            << QList<Message>{question("q1", " \n\t"), answer} << answer << "blocked";
        QTest::newRow("the first message of a chat is blocked") << QList<Message>{answer} << answer << "blocked";
        // Without the messages of agent "a2" the chat reads "q1", "r1", so "q1" is still the
        // question right before the answer.
        QTest::newRow("other agents in between do not count")
            << QList<Message>{hello, question("x1", "Other", "a2"), reply("x2", "Other answer", {}, {}, "a2"), answer}
            << answer << "chat: Hello ";
        // "gone" is not in the list, so the agent's last message takes the place of the one before
        // it. That is "q2", since "x1" belongs to agent "a2".
        QTest::newRow("a message no longer listed follows the agent's last message")
            << QList<Message>{answer, question("q2", "Last question"), question("x1", "Other", "a2")}
            << reply("gone", "Gone") << "chat:Last question";
        // The source "chat" has the same result as no source at all.
        QTest::newRow("an answer from the chat source is regenerated")
            << QList<Message>{hello, reply("r1", "Hi", "chat")} << reply("r1", "Hi", "chat") << "chat: Hello ";
        QTest::newRow("a task's answer restarts its task")
            << QList<Message>{hello, reply("r1", "Done", "task", "t9")} << reply("r1", "Done", "task", "t9")
            << "task:t9";
        // "q1" stands right before this answer, yet it is not used as a way out: an answer of a
        // task is never turned into a chat message.
        QTest::newRow("a task's answer without its id is blocked")
            << QList<Message>{hello, reply("r1", "Done", "task")} << reply("r1", "Done", "task") << "blocked";
        QTest::newRow("a routine's answer restarts its routine")
            << QList<Message>{reply("r1", "Morning", "routine", "s1")} << reply("r1", "Morning", "routine", "s1")
            << "routine:s1";
        QTest::newRow("a routine's answer without its id is blocked")
            << QList<Message>{hello, reply("r1", "Morning", "routine")} << reply("r1", "Morning", "routine")
            << "blocked";
        QTest::newRow("an answer of another source is blocked")
            << QList<Message>{hello, reply("r1", "Sent", "approval")} << reply("r1", "Sent", "approval") << "blocked";
    }

    void decideReplay()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(Message, message);
        QFETCH(QString, expected);
        // The halvo:: is needed because inside this class the plain name means the test slot,
        // which hides the function under test.
        const QString described = describe(halvo::decideReplay(message, MessageList(messages)));
        QCOMPARE(described, expected);
    }

    // The first row is an answer that can be reported; the rows expecting false each give one
    // reason against it, such as the sender, the state or the form of the id.
    void reportable_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<bool>("reportable");
        const QString id = serviceId(1);
        QTest::newRow("an answer with a service id") << reply(id, "Hi") << true;
        QTest::newRow("a service id in capitals") << reply(id.toUpper(), "Hi") << true;
        QTest::newRow("the user's own message") << question(id, "Hi") << false;
        QTest::newRow("a failed answer") << failed(reply(id, "Hi")) << false;
        QTest::newRow("a context marker") << marker(reply(id, "")) << false;
        QTest::newRow("an answer still known by its client key") << reply(QStringLiteral("local-17"), "Hi") << false;
        // One character more than the 36 of the form: the id must match as a whole, not just at
        // its start.
        QTest::newRow("an id with more after the form") << reply(id + QStringLiteral("0"), "Hi") << false;
    }

    void reportable()
    {
        QFETCH(Message, message);
        QFETCH(bool, reportable);
        QCOMPARE(isReportable(message), reportable);
    }

    void replayingSendsTheQuestionAgain()
    {
        // The fake streams two events, the start of a run and its end with the reply, so the turn
        // can finish and isSending() can fall back to false.
        f->s->service.on("POST", pagePath,
                         Reply::events({{sse({step("1", "run", "run-1"),
                                              step("2", "done", json(R"({"reply": {"text": "Again"}})"))})}}));
        Workspace::Data data;
        data.messages = {question("q1", "What is new?"), reply("r1", "Nothing.")};
        ChatScreen *page = f->open(data);
        // action() gives null until the bubble and its button exist, so each page test waits for
        // it before the click.
        QTRY_VERIFY(f->action(page, "r1", "message-replay"));
        f->action(page, "r1", "message-replay")->click();
        QTRY_COMPARE(f->s->service.requestsTo("POST", pagePath).size(), 1);
        QCOMPARE(f->s->service.requestsTo("POST", pagePath).first().json().toObject().value("text").toString(),
                 QStringLiteral("What is new?"));
        // The saved workspace is read only after the turn has ended.
        QTRY_VERIFY(!page->isSending());
        int asked = 0;
        // The named copy keeps the workspace alive during the loop; a temporary in the range
        // expression could be gone before the first step.
        const Workspace saved = f->s->saved();
        for (const Message &m : saved.messages())
            asked += m.fromUser() && m.text() == QLatin1String("What is new?");
        // The original question and its repetition: a replay adds a new message and leaves the old
        // one in place.
        QCOMPARE(asked, 2);
    }

    void replayingTheSecondAnswerIsBlocked()
    {
        Workspace::Data data;
        data.messages = {question("q1", "Hi"), reply("r1", "One"), reply("r2", "Two")};
        ChatScreen *page = f->open(data);
        QTRY_VERIFY(f->action(page, "r2", "message-replay"));
        f->action(page, "r2", "message-replay")->click();
        // The message shows that the press has been handled. Without this wait, the check for zero
        // requests could pass merely because it came too early.
        QTRY_VERIFY(f->s->messageBarTexts().contains(
            QStringLiteral("This answer did not come from the chat. It is not repeated as a message.")));
        QVERIFY(!page->isSending());
        QCOMPARE(f->s->service.requestsTo("POST", pagePath).size(), 0);
    }

    void restartingATaskOrRoutine_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("bar");
        // The source id ends up in the path: "t9" gives /v1/tasks/t9/replay, while "s1" is
        // addressed below its agent as /v1/agents/a1/schedules/s1/replay. Both messages are called
        // "r1" so that one test body can press either.
        const Message task = reply("r1", "Report done", "task", "t9");
        const Message routine = reply("r1", "Good morning", "routine", "s1");
        QTest::newRow("task") << task << "/v1/tasks/t9/replay" << 200 << "The task is running again.";
        QTest::newRow("task refused") << task << "/v1/tasks/t9/replay" << 500
                                      << "That didn't work. Your change was not saved. Please try again.";
        QTest::newRow("routine") << routine << "/v1/agents/a1/schedules/s1/replay" << 200
                                 << "The routine is running again.";
    }

    void restartingATaskOrRoutine()
    {
        QFETCH(Message, message);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, bar);
        // The answer stays held until the flag is set, so the checks in between see a restart that
        // is surely still running.
        auto open = std::make_shared<bool>(false);
        f->s->service.on("POST", path, [open, status](const FakeAgentService::Request &) {
            return Reply::heldJson(status, "{}", open);
        });
        Workspace::Data data;
        data.messages = {message};
        ChatScreen *page = f->open(data);
        QTRY_VERIFY(f->action(page, "r1", "message-replay"));
        f->action(page, "r1", "message-replay")->click();
        QTRY_COMPARE(f->s->service.requestsTo("POST", path).size(), 1);
        // While it runs, no replay (and no send) can start.
        QVERIFY(page->isSending());
        QTRY_VERIFY(!f->action(page, "r1", "message-replay")->isEnabled());
        *open = true;
        QTRY_VERIFY(!page->isSending());
        QTRY_VERIFY(f->s->messageBarTexts().contains(bar));
        // Only the task has a refused row, so its success text is the one that must be missing.
        if (status != 200)
            QVERIFY(!f->s->messageBarTexts().contains(QStringLiteral("The task is running again.")));
        // The button must be free again after a refusal as well as after a success.
        QVERIFY(f->action(page, "r1", "message-replay")->isEnabled());
    }

    // With status 200 a "message" in the service's answer is shown as it is, and an empty object
    // brings the app's own thanks. Status 500 brings the error text.
    void reportingAnAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("bar");
        QTest::newRow("the service's words") << 200 << QByteArray(R"({"message": "Thanks, we will look."})")
                                             << "Thanks, we will look.";
        QTest::newRow("our own thanks") << 200 << QByteArray("{}")
                                        << "Thanks for your report. We will review the answer.";
        QTest::newRow("failed") << 500 << QByteArray("{}") << "The report could not be sent. Please try again.";
    }

    void reportingAnAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, bar);
        const QString id = serviceId(7);
        // For serviceId(7) the path is
        // /v1/conversations/c1/messages/00000000-0000-4000-8000-000000000007/report.
        const QString path = QString(reportPath).replace(QStringLiteral("{}"), id);
        f->s->service.on("POST", path, Reply::json(status, answer));
        Workspace::Data data;
        data.messages = {question("q1", "Hi"), reply(id, "Something wrong")};
        ChatScreen *page = f->open(data);
        QTRY_VERIFY(f->action(page, id, "message-report"));
        // The bubble of the user's own question has no report button at all, not just a disabled
        // one.
        QVERIFY(!f->action(page, "q1", "message-report"));
        f->action(page, id, "message-report")->click();
        QTRY_VERIFY(f->s->find("report-dialog"));
        f->s->shot(QStringLiteral("chat-report-dialog"));

        // The report button waits for a reason; a second tap keeps it.
        auto *send = f->s->find<QPushButton>("report-send");
        QVERIFY(!send->isEnabled());
        QVERIFY(f->s->click("report-reason-wrong"));
        QVERIFY(f->s->click("report-reason-wrong"));
        QVERIFY(f->s->find<QPushButton>("report-reason-wrong")->isChecked());
        QVERIFY(send->isEnabled());
        // The note stops at 1000 characters.
        QVERIFY(f->s->type("report-note", QStringLiteral("  ") + QString(1005, u'x')));
        // Two blanks and 1005 letters make 1007 characters; the field keeps the first 1000, which
        // are the two blanks and 998 letters.
        QCOMPARE(f->s->find<ComposerField>("report-note")->toPlainText().size(), 1000);
        QVERIFY(f->s->click("report-send"));

        QTRY_COMPARE(f->s->service.requestsTo("POST", path).size(), 1);
        // The note is trimmed before it is sent, so the two leading blanks go and 998 letters
        // remain.
        QCOMPARE(f->s->service.requestsTo("POST", path).first().json(),
                 QJsonValue(QJsonObject{{"reason", "wrong"}, {"note", QString(998, u'x')}}));
        QTRY_VERIFY(f->s->messageBarTexts().contains(bar));
    }

    void cancellingAReportSendsNothing()
    {
        const QString id = serviceId(8);
        Workspace::Data data;
        data.messages = {question("q1", "Hi"), reply(id, "Fine")};
        ChatScreen *page = f->open(data);
        QTRY_VERIFY(f->action(page, id, "message-report"));
        f->action(page, id, "message-report")->click();
        QTRY_VERIFY(f->s->find("report-dialog"));
        // With a reason chosen the report could be sent, so it is the cancel button alone that
        // prevents it.
        QVERIFY(f->s->click("report-reason-other"));
        QVERIFY(f->s->click("report-cancel"));
        // Waits until the dialog has closed, so that the checks for no request and no message look
        // at the finished cancel.
        QTRY_VERIFY(!f->s->find("report-dialog"));
        QCOMPARE(f->s->service.requestsTo("POST", QString(reportPath).replace(QStringLiteral("{}"), id)).size(), 0);
        QCOMPARE(f->s->messageBarTexts(), QStringList());
    }
};

HALVO_TEST(ChatReplayTest)
#include "ChatReplayTest.moc"
