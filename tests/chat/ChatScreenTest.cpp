// The chat page against the fake service: what its first frame asks for,
// commands, the memory note, sending with a draft typed meanwhile, leaving
// while requests run, and the side panel's widths.
#include "application/WorkspaceController.h"
#include "application/TurnOperations.h"
#include "application/rules/ComposerRules.h"
#include "chat_flows/ChatFlowSupport.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/ChatComposer.h"
#include "features/chat/ChatNotes.h"
#include "features/chat/ChatScreen.h"
#include "features/chat/ChatSidePanel.h"
#include "features/chat/ComposerField.h"
#include "features/chat/FullScreenComposer.h"
#include "features/chat/messages/ChatWidgets.h"
#include "markdown/MarkdownMessage.h"
#include "support/LanguageScope.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace halvo;
using namespace halvo::test;

namespace {

// These routes carry the ids a1 and c1. A test that builds its own workspace keeps both ids,
// because requests for another agent or conversation would miss the answers registered here and
// the request counts would stay at zero.
const QString toolGroupsPath = QStringLiteral("/v1/agents/a1/tool-groups");
const QString contextPath = QStringLiteral("/v1/conversations/c1/context");
const QString memoriesPath = QStringLiteral("/v1/agents/a1/memories");

// An answer whose body waits until `open` is set: the first `before` chunks
// go out at once, the rest once the gate opens.
Reply gated(std::shared_ptr<bool> open, QList<QByteArray> before, QList<QByteArray> after,
            const QByteArray &type = "application/json")
{
    // The reply carries no fixed body. Its source hands the body over piece by piece, and so a
    // test can hold a request open for as long as it needs.
    Reply reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), type));
    // The lists sit behind shared pointers, so copies of the source draw from the same ones. A
    // chunk that was handed out is gone for good: a gated reply serves one request, and a second
    // one would find what the first left over.
    auto queue = std::make_shared<QList<QByteArray>>(std::move(before));
    auto rest = std::make_shared<QList<QByteArray>>(std::move(after));
    // The order of the checks matters. What is left of `before` goes out whatever the gate says;
    // then an empty `rest` ends the body, also while the gate is shut; only after that does the
    // gate decide between an empty chunk, meaning nothing yet, and the next real one.
    reply.source = [open, queue, rest]() -> std::optional<FakeAgentService::Chunk> {
        if (!queue->isEmpty())
            return FakeAgentService::Chunk{queue->takeFirst(), 0};
        if (rest->isEmpty())
            return std::nullopt;
        // The flag is read through its pointer on every call, so a test opens the gate at any
        // later moment by writing true to it.
        if (!*open)
            return FakeAgentService::Chunk{{}, 1};
        return FakeAgentService::Chunk{rest->takeFirst(), 0};
    };
    return reply;
}

QJsonObject toolGroupsAnswer()
{
    // Exactly one group comes back, so the tests can wait for `toolGroups()` to reach size 1 as
    // the sign that the answer was taken in.
    return QJsonDocument::fromJson(R"({"groups": [
        {"id": "web.search", "label": "Web search", "keywords": ["web"], "status": "AVAILABLE"}]})")
        .object();
}

} // namespace

// Qt Test runs the private slots one by one, and a slot with a `_data` partner once for each of
// its rows. A test registers the service's answers, opens the page, works the widgets by object
// name and then checks the widgets, the saved workspace and the requests the service saw. QTRY
// checks keep the event loop turning until they hold, while plain ones look at that moment.
class ChatScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFlow> f;

    // Reads the inline field, also while the full-screen composer is open, so a check on it there
    // shows that the two agree. The page must be open, as the field is used without a null check.
    QString draft() const { return f->s->find<QPlainTextEdit>(QStringLiteral("message-input"))->toPlainText(); }

private slots:
    // Runs before every test function and every data row, so the exact request counts below start
    // from a fresh fixture.
    void init() { f = std::make_unique<ChatFlow>(); }
    // Runs after a failed test too. Without it the assignment in `init` would build the next
    // fixture while the old one still lived, since the new object is made before the old one is
    // deleted.
    void cleanup() { f.reset(); }

    void firstFrameLoadsToolsContextAndMarksRead()
    {
        // The answers are registered before the page opens, because opening it is what sends these
        // requests.
        f->s->service.on("GET", toolGroupsPath, Reply::json(200, toolGroupsAnswer()));
        f->s->service.on("GET", contextPath, Reply::json(200, QJsonObject{{"mode", "compact"}}));
        Workspace::Data data;
        // The chat starts with 3 unread replies, so the wait for 0 below can be met only by the
        // page marking it read.
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"), 3)};
        ChatScreen *page = f->open(data);

        QTRY_COMPARE(page->toolGroups().size(), 1);
        QTRY_COMPARE(page->contextMode(), QStringLiteral("compact"));
        QTRY_COMPARE(f->s->saved().agent(QStringLiteral("a1"))->unread(), 0);
        // Counted after the waits above, when both answers have arrived: more than one here means
        // that the page asked twice while it opened.
        QCOMPARE(f->s->service.requestsTo("GET", toolGroupsPath).size(), 1);
        QCOMPARE(f->s->service.requestsTo("GET", contextPath).size(), 1);
        QCOMPARE(f->s->controller->openChatAgentId(), std::optional<QString>(QStringLiteral("a1")));
        QVERIFY(f->s->find(QStringLiteral("tools-menu")));
        f->s->shot(QStringLiteral("chat-narrow"));

        // Leaving the page lets the chat's replies count as unread again.
        f->s->router().go(QStringLiteral("/chats"));
        // The page may outlive the change of route for a moment, so its removal is waited for
        // before the controller's open chat is looked at.
        QTRY_VERIFY(!f->s->window().findChild<ChatScreen *>());
        QCOMPARE(f->s->controller->openChatAgentId(), std::nullopt);
    }

    void newestReplyShownAtOneWidth_data()
    {
        // The same check runs in both layouts, as the width a reply gets depends on the window
        // around it.
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1400;
        QTest::newRow("narrow") << 420;
    }

    // Opening a chat sizes its newest reply once, at the width it is shown at
    // (a long reply takes most of a second to lay out at each width); marking
    // the chat read and the tool groups' arrival keep the reply's view.
    void newestReplyShownAtOneWidth()
    {
        QFETCH(int, width);
        // A local class cannot have Q_OBJECT, and this one needs none: `eventFilter` is an
        // ordinary virtual function. It collects each width at which the newest reply was laid
        // out.
        struct WidthSpy : QObject {
            QList<int> widths;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                // The parent's object name picks out the one reply. The prompt's text or any other
                // Markdown view resized on the way is left out of the list.
                if (event->type() == QEvent::Resize && qobject_cast<MarkdownMessage *>(watched) && watched->parent()
                    && watched->parent()->objectName() == QLatin1String("message-newest")) {
                    // Only new widths are kept. A change of height alone, or a second resize to
                    // the same width, does not count as another layout width.
                    const int shown = static_cast<QResizeEvent *>(event)->size().width();
                    if (!widths.contains(shown))
                        widths << shown;
                }
                // False lets the event go on to the widget; true would swallow the resize and
                // change the very thing being measured.
                return false;
            }
        } spy;
        // Installed on the application and before the page opens, since the reply's view does not
        // exist yet and its first resize must not be missed.
        qApp->installEventFilter(&spy);
        f->s->service.on("GET", toolGroupsPath, Reply::json(200, toolGroupsAnswer()));
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"), 3)};
        Message::Data asked = makeMessageAt(QStringLiteral("asked"), QStringLiteral("a1"), QStringLiteral("Tell me all."), true, 1).data();
        // The prompt names a used tool, so it has a chip that the arriving tool groups can
        // relabel. That is the update during which the reply's view has to survive.
        asked.tools = {QStringLiteral("web.search")};
        data.messages = {Message(asked),
                         makeMessageAt(QStringLiteral("newest"), QStringLiteral("a1"),
                                       QStringLiteral("A long answer, one sentence after another. ").repeated(10), false, 2)};
        ChatScreen *page = f->open(data, width);
        // The guarded pointer turns null when the view is deleted, which shows a rebuilt reply
        // even if the new view has the same width.
        QPointer<MarkdownMessage> text = f->s->window().findChild<QWidget *>(QStringLiteral("message-newest"))->findChild<MarkdownMessage *>();
        QTRY_COMPARE(f->s->saved().agent(QStringLiteral("a1"))->unread(), 0);
        // The tool groups arrive: the prompt's chip takes the tool's name.
        QTRY_COMPARE(page->toolGroups().size(), 1);
        const auto *chip = f->s->window().findChild<MessageChip *>(QStringLiteral("used-tool-web.search"));
        QVERIFY(chip);
        QCOMPARE(chip->label(), QStringLiteral("Web search"));
        // Runs the pending `deleteLater` calls now. A replaced view might otherwise still be
        // alive, and the check of the pointer below would pass by luck.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Recording stops before the final checks, and before the spy goes out of scope at the end
        // of the function.
        qApp->removeEventFilter(&spy);
        QVERIFY(text);
        // Exactly one: two widths mean that the reply was laid out twice, and none means that the
        // spy never saw it.
        QCOMPARE(spy.widths.size(), 1);
    }

    // Typing goes to the composer as soon as a chat opens; no button of the
    // header takes the focus (and shows its ring).
    void openingFocusesTheComposer()
    {
        f->open();
        auto *field = f->s->find<QPlainTextEdit>(QStringLiteral("message-input"));
        QVERIFY(field);
        // Focus is waited for, as it may arrive only after the window has become active.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // The keys go to whichever widget has the focus, not to the field by name, so the draft
        // below proves where a user's typing would land.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi"));
        QCOMPARE(draft(), QStringLiteral("Hi"));
    }

    void noToolGroupsForChatAgentsOrGuests_data()
    {
        QTest::addColumn<bool>("chatAgent");
        QTest::addColumn<bool>("guest");
        // Each row meets one of the two conditions alone, so either of them has to be enough to
        // stop the request.
        QTest::newRow("chat agent") << true << false;
        QTest::newRow("guest") << false << true;
    }
    void noToolGroupsForChatAgentsOrGuests()
    {
        QFETCH(bool, chatAgent);
        QFETCH(bool, guest);
        // The route would answer if it were asked, so a count of 0 below is the page's own choice.
        f->s->service.on("GET", toolGroupsPath, Reply::json(200, toolGroupsAnswer()));
        f->s->service.on("GET", contextPath, Reply::json(200, QJsonObject{{"mode", "full"}}));
        Workspace::Data data;
        Agent::Data agent = makeAgent(QStringLiteral("a1"), QStringLiteral("c1")).data();
        if (chatAgent)
            agent.agentType = AgentType::chat;
        data.agents = {Agent(agent)};
        data.guest = guest;
        f->open(data);

        // The loads start side by side: once the context was asked for, a
        // tool-groups request would have been sent too.
        QTRY_COMPARE(f->s->service.requestsTo("GET", contextPath).size(), 1);
        // One more turn of the event loop handles whatever is already queued, which gives an
        // unwanted request its chance to show up in the count.
        QCoreApplication::processEvents();
        QCOMPARE(f->s->service.requestsTo("GET", toolGroupsPath).size(), 0);
        QVERIFY(!f->s->find(QStringLiteral("tools-menu")));
        // The chat menu tells the rows apart: an agent of type chat keeps it, a guest does not
        // have it.
        QCOMPARE(bool(f->s->find(QStringLiteral("chat-menu"))), !guest);
        // Guests have no commands: a slash offers nothing.
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/")));
        QCOMPARE(bool(f->s->find(QStringLiteral("command-help"))), !guest);
    }

    void memoryCommandRemembersTheArgument()
    {
        f->s->service.on("POST", memoriesPath, Reply::json(201, QJsonObject{{"id", "m1"}}));
        f->open();
        // Two spaces before the argument and one after it, while the body checked below is plain
        // `text`: the argument is trimmed on both sides before it is sent.
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/memory  text ")));
        QVERIFY(f->s->find(QStringLiteral("command-memory")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));

        QTRY_COMPARE(f->s->service.requestsTo("POST", memoriesPath).size(), 1);
        QCOMPARE(f->s->service.requestsTo("POST", memoriesPath).first().json(), QJsonValue(QJsonObject{{"content", "text"}}));
        QCOMPARE(draft(), QString());
        // A command is never sent to the agent as a message.
        QCOMPARE(f->s->service.requestsTo("POST", pagePath).size(), 0);
    }

    // A row of the command menu runs its command, with the draft's argument
    // when the draft names that very command.
    void commandMenuRunsTheCommand_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonValue>("body");
        // An undefined body marks a row whose request body is not compared. `/mem` is only the
        // beginning of the name, so the row lists with a GET, while the next row has an argument
        // and posts it.
        QTest::newRow("prefix lists") << "/mem" << "GET" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("argument remembers") << "/memory buy milk" << "POST"
                                            << QJsonValue(QJsonObject{{"content", "buy milk"}});
    }
    void commandMenuRunsTheCommand()
    {
        QFETCH(QString, typed);
        QFETCH(QString, method);
        QFETCH(QJsonValue, body);
        // Both methods are answered in every row, so running the wrong one shows as a missing
        // request of the expected method and not as a failed call.
        f->s->service.on("GET", memoriesPath, Reply::json(200, QJsonObject{{"memories", QJsonArray()}}));
        f->s->service.on("POST", memoriesPath, Reply::json(201, QJsonObject{}));
        f->open();
        QVERIFY(f->s->type(QStringLiteral("message-input"), typed));
        // The menu's row is clicked instead of the send button, so this goes through the menu's
        // own way of running a command.
        QVERIFY(f->s->click(QStringLiteral("command-memory")));
        QTRY_COMPARE(f->s->service.requestsTo(method, memoriesPath).size(), 1);
        if (!body.isUndefined())
            QCOMPARE(f->s->service.requestsTo(method, memoriesPath).first().json(), body);
        QCOMPARE(draft(), QString());
        // Emptying the draft has to close the menu as well. This is looked at without waiting, so
        // it must already be true once the request went out.
        QVERIFY(!f->s->find(QStringLiteral("chat-suggestions")));
    }

    void compactAndClearChangeTheContext()
    {
        // The service answers with the action it was sent as the new mode. `contextMode()` can
        // therefore become `compact` or `clear` only if the request named that action and the page
        // took over the answer.
        f->s->service.on("POST", contextPath, [](const FakeAgentService::Request &request) {
            return Reply::json(200, QJsonObject{{"mode", request.json().toObject().value("action")}});
        });
        ChatScreen *page = f->open();
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/compact")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_COMPARE(page->contextMode(), QStringLiteral("compact"));
        QCOMPARE(f->s->service.requestsTo("POST", contextPath).first().json(),
                 QJsonValue(QJsonObject{{"action", "compact"}}));
        QTRY_VERIFY(f->s->messageBarTexts().contains(QStringLiteral("The chat context was compressed.")));

        // Resetting asks first; Cancel changes nothing.
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/clear")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(f->s->find(QStringLiteral("dialog-cancel")));
        QVERIFY(f->s->click(QStringLiteral("dialog-cancel")));
        // The cancelled dialog must be gone before the command is typed again, or the second part
        // of the test would work on the first dialog.
        QTRY_VERIFY(!f->s->find(QStringLiteral("dialog-cancel")));
        // Still the one POST from `/compact`; the confirmed reset below makes it 2.
        QCOMPARE(f->s->service.requestsTo("POST", contextPath).size(), 1);
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/clear")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(f->s->find(QStringLiteral("dialog-confirm")));
        QVERIFY(f->s->click(QStringLiteral("dialog-confirm")));
        QTRY_COMPARE(page->contextMode(), QStringLiteral("clear"));
        QCOMPARE(f->s->service.requestsTo("POST", contextPath).size(), 2);
    }

    // The help note lists the commands as they were when it was asked for;
    // only the language of their descriptions follows later.
    void helpNoteKeepsTheCommandsOfItsMoment()
    {
        // Sending the patch back as the answer lets `/pause` succeed, so the agent's status really
        // changes while the note is on show.
        f->s->service.on("PATCH", QStringLiteral("/v1/agents/a1"), [](const FakeAgentService::Request &request) {
            return Reply::json(200, request.json());
        });
        f->open();
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/help")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(f->s->find(QStringLiteral("help-note")));
        // The labels are looked up and read again at each call, so the same check can be made
        // before and after the change of language.
        const auto descriptions = [this] {
            QStringList texts;
            for (auto *label : f->s->find(QStringLiteral("help-note"))->findChildren<ThemedLabel *>())
                texts << label->text();
            return texts;
        };
        // The agent is running at this point, so the note offers the pause command and must go on
        // doing so.
        QVERIFY(descriptions().contains(QStringLiteral("Pause agent")));

        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/pause")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        // Waits until the agent is paused. From here a list made afresh would offer to resume it,
        // which is what the last check rules out.
        QTRY_COMPARE(f->s->controller->value()->agent(QStringLiteral("a1"))->status(), AgentStatus::paused);
        applyAppLocale(QLocale(QStringLiteral("de")));
        // The locale is set first and the bound texts are written again after it; in the other
        // order they would be filled in the old language.
        reapplyTexts();
        QVERIFY(descriptions().contains(QStringLiteral("Agent pausieren")));
        QVERIFY(!descriptions().contains(QStringLiteral("Agent fortsetzen")));
    }

    void unknownCommandIsAnsweredByANotice()
    {
        f->open();
        // A lone slash names no command at all, yet it is handled as one: it brings the notice and
        // is not posted as a message.
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(f->s->messageBarTexts().contains(QStringLiteral("Unknown command. /help shows all commands.")));
        QCOMPARE(f->s->service.requestsTo("POST", pagePath).size(), 0);
    }

    void atMostThreeTools()
    {
        f->s->service.on("GET", toolGroupsPath, Reply::json(200, QJsonDocument::fromJson(R"({"groups": [
            {"id": "t1", "label": "One", "status": "AVAILABLE"}, {"id": "t2", "label": "Two", "status": "AVAILABLE"},
            {"id": "t3", "label": "Three", "status": "AVAILABLE"},
            {"id": "t4", "label": "Four", "status": "AVAILABLE"}]})").object()));
        ChatScreen *page = f->open();
        QTRY_COMPARE(page->toolGroups().size(), 4);
        for (const char *id : {"t1", "t2", "t3", "t4"}) {
            // The menu is opened anew for every pick. The fourth round works the same way as the
            // others, so the limit shows in the result and not in a missing row.
            QVERIFY(f->s->click(QStringLiteral("tools-menu")));
            QVERIFY(f->s->click(QStringLiteral("tool-pill-") + QString::fromLatin1(id)));
        }
        // The fourth pick is dropped and does not push out an earlier one: t1, t2 and t3 stay in
        // the order they were chosen.
        QCOMPARE(page->pickedTools(), (QStringList{"t1", "t2", "t3"}));
        QTRY_VERIFY(f->s->messageBarTexts().contains(QStringLiteral("At most 3 tools per message.")));
        // A chosen tool leaves with the send; the blank draft says so itself.
        f->s->service.on("POST", pagePath,
                      Reply::events({{sse({step("1", "run", "run-1"),
                                           step("2", "done", json(R"({"reply": {"text": "Done"}})"))})}}));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_COMPARE(f->s->service.requestsTo("POST", pagePath).size(), 1);
        // The picks belong to one message, so they are cleared after the send and do not reach the
        // next one.
        QTRY_VERIFY(page->pickedTools().isEmpty());
    }

    void consentIsAskedOnce()
    {
        f->s->service.on("POST", pagePath,
                      Reply::events({{sse({step("1", "run", "run-1"),
                                           step("2", "done", json(R"({"reply": {"text": "Done"}})"))})}}));
        // The last argument opens the page without the consent having been given, so the first
        // send has to stop and ask.
        ChatScreen *page = f->open({}, 600, false);
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("Hi")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(f->s->find(QStringLiteral("ai-consent")));
        f->s->shot(QStringLiteral("chat-consent"));
        QVERIFY(f->s->click(QStringLiteral("ai-consent-decline")));
        QTRY_VERIFY(!f->s->find(QStringLiteral("ai-consent")));
        // Declining costs the user nothing: the draft is still there to be sent later, and the
        // refusal is not saved as consent.
        QCOMPARE(draft(), QStringLiteral("Hi"));
        QVERIFY(!f->s->saved().aiConsent());

        // A refusal is not final, so the next try asks again.
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(f->s->find(QStringLiteral("ai-consent")));
        QVERIFY(f->s->click(QStringLiteral("ai-consent-agree")));
        // Agreeing sends the waiting draft by itself, without another click on the send button.
        QTRY_COMPARE(f->s->service.requestsTo("POST", pagePath).size(), 1);
        QTRY_VERIFY(!page->isSending());
        QVERIFY(f->s->saved().aiConsent());
        QCOMPARE(draft(), QString());

        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("Again")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        // Looked at right after the click, and the second request below then confirms that the
        // message went straight out.
        QVERIFY(!f->s->find(QStringLiteral("ai-consent")));
        QTRY_COMPARE(f->s->service.requestsTo("POST", pagePath).size(), 2);
    }

    void fullScreenComposerSharesTheDraft()
    {
        f->s->service.on("POST", pagePath,
                      Reply::events({{sse({step("1", "run", "run-1"),
                                           step("2", "done", json(R"({"reply": {"text": "Done"}})"))})}}));
        ChatScreen *page = f->open();
        QWidget *field = f->s->find(QStringLiteral("message-input"));
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("one")));
        for (const char *line : {"two", "three"}) {
            // Return puts a line break into the draft and does not send it, as the count of 0
            // further down confirms.
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(f->s->type(QStringLiteral("message-input"), QString::fromLatin1(line)));
        }
        // Three lines are not yet enough for the full-screen button; the fourth one brings it.
        QVERIFY(!f->s->find(QStringLiteral("composer-fullscreen")));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("four")));
        QVERIFY(f->s->find(QStringLiteral("composer-fullscreen")));

        QVERIFY(f->s->click(QStringLiteral("composer-fullscreen")));
        QTRY_VERIFY(f->s->find(QStringLiteral("fullscreen-input")));
        // The character lands behind `four`, so the full-screen field opens with the draft in it
        // and the cursor at its end.
        QVERIFY(f->s->type(QStringLiteral("fullscreen-input"), QStringLiteral("!")));
        QCOMPARE(draft(), QStringLiteral("one\ntwo\nthree\nfour!"));
        f->s->shot(QStringLiteral("chat-fullscreen"));
        QVERIFY(f->s->click(QStringLiteral("composer-collapse")));
        QTRY_VERIFY(!f->s->find(QStringLiteral("fullscreen-input")));
        // Collapsing only closes the large field. The draft stays as it is and nothing is sent.
        QCOMPARE(f->s->service.requestsTo("POST", pagePath).size(), 0);

        QVERIFY(f->s->click(QStringLiteral("composer-fullscreen")));
        QTRY_VERIFY(f->s->find(QStringLiteral("fullscreen-send")));
        QVERIFY(f->s->click(QStringLiteral("fullscreen-send")));
        QTRY_COMPARE(f->s->service.requestsTo("POST", pagePath).size(), 1);
        QTRY_VERIFY(!page->isSending());
        QCOMPARE(draft(), QString());
    }

    // A failed reply holds ordinary messages back until it is retried; a
    // cancelled one does not, whichever language cancelled it.
    void pendingRepliesLockSending_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("wordsEnabled");
        QTest::newRow("failed") << "The service is offline." << false;
        // The rows differ in the notice alone, so the wording of the notice is what separates a
        // cancelled reply from a failed one, in English and in German.
        QTest::newRow("cancelled") << "Cancelled." << true;
        QTest::newRow("abgebrochen") << "Abgebrochen." << true;
    }
    void pendingRepliesLockSending()
    {
        QFETCH(QString, notice);
        QFETCH(bool, wordsEnabled);
        Workspace::Data data;
        data.messages = {makeMessageAt(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Hi"), true, 1),
                         failedReply(QStringLiteral("r1"), QStringLiteral("a1"), {}, notice)};
        ChatScreen *page = f->open(data);
        page->composer()->setDraft(QStringLiteral("Hello again"));
        QCOMPARE(f->s->find(QStringLiteral("send-message"))->isEnabled(), wordsEnabled);
        page->composer()->setDraft(QStringLiteral("/help"));
        // Commands are not messages to the agent, so they may go even while the failed reply holds
        // words back.
        QVERIFY(f->s->find(QStringLiteral("send-message"))->isEnabled());

        if (wordsEnabled)
            return;
        // Retried, the reply streams in and ends: words may go again.
        f->s->service.on("POST", pagePath,
                      Reply::events({{sse({step("1", "run", "run-1"),
                                           step("2", "done", json(R"({"reply": {"text": "Done"}})"))})}}));
        // The draft was `/help`, for which the button is enabled anyway. An ordinary text makes
        // the wait below depend on the lock having been lifted.
        page->composer()->setDraft(QStringLiteral("Hello again"));
        await(TurnOperations::of(*f->s->controller).retryReplies(QStringLiteral("a1"), QStringLiteral("r1")));
        QTRY_VERIFY(f->s->find(QStringLiteral("send-message"))->isEnabled());
    }

    void memoryNoteShowsEightAndCountsTheRest()
    {
        QStringList entries;
        for (int i = 1; i <= 11; ++i)
            entries << QStringLiteral("fact %1").arg(i);
        QJsonArray memories;
        for (const QString &entry : entries)
            memories.append(QJsonObject{{"content", entry}});
        // An entry whose content is a number and one that is no object at all: `memoryEntries` has
        // to skip both, so 13 array items give the 11 facts.
        memories.append(QJsonObject{{"content", 7}});
        memories.append(QStringLiteral("not an object"));
        QCOMPARE(memoryEntries(QJsonObject{{"memories", memories}}), entries);

        bool opened = false;
        // The note is built directly, without opening a page. The callback stands in for the way
        // to the full memory and only records that it was called.
        auto note = memoryListNote(4, QStringLiteral("Ada"), entries, [&opened] { opened = true; });
        QCOMPARE(note->title(), QStringLiteral("Memory of Ada"));
        // The parent owns the bodies made below and removes them when the test ends.
        QWidget parent;
        QWidget *body = note->body(&parent);
        QStringList items;
        for (auto *label : body->findChildren<ThemedLabel *>(QStringLiteral("memory-item"))) {
            items << label->text();
            // The note card's text: 13.5 px with a line height of 1.45.
            QCOMPARE(label->textStyle().size, 13.5);
            QCOMPARE(label->textStyle().lineHeight, 1.45);
        }
        QCOMPARE(items.size(), 8);
        QCOMPARE(items.first(), QStringLiteral("• fact 1"));
        QCOMPARE(items.last(), QStringLiteral("• fact 8"));
        // 11 entries less the 8 shown leave 3.
        QCOMPARE(body->findChild<ThemedLabel *>(QStringLiteral("memory-more"))->text(),
                 QStringLiteral("… and 3 more."));
        auto *open = body->findChild<QAbstractButton *>(QStringLiteral("memory-open-knowledge"));
        QCOMPARE(open->text(), QStringLiteral("See everything in Knowledge"));
        open->click();
        QVERIFY(opened);

        // With no entries there are no items and no line counting a rest. The callback may stay
        // empty here because nothing clicks the button.
        QWidget *empty = memoryListNote(0, QStringLiteral("Ada"), {}, {})->body(&parent);
        QVERIFY(!empty->findChild<ThemedLabel *>(QStringLiteral("memory-more")));
        QVERIFY(empty->findChildren<ThemedLabel *>(QStringLiteral("memory-item")).isEmpty());
    }

    // Text typed while the reply streams stays in the field after the send.
    void sendKeepsWhatWasTypedMeanwhile()
    {
        auto open = std::make_shared<bool>(false);
        // The first two events go out at once and `done` waits behind the gate, so the page stays
        // in the middle of a send while the next text is typed.
        f->s->service.on("POST", pagePath,
                      gated(open, {sse({step("1", "run", "run-1"), step("2", "token", "Hel")})},
                            {sse({step("3", "done", json(R"({"reply": {"text": "Hello"}})"))})},
                            "text/event-stream"));
        ChatScreen *page = f->open();
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("First question")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(page->isSending());
        QTRY_COMPARE(f->s->service.requestsTo("POST", pagePath).size(), 1);
        QVERIFY(!f->s->find(QStringLiteral("send-message"))->isEnabled());

        // The sent text stays in the field while the reply streams, so the draft is now the first
        // question, a line break and the second text. When the send ends, the first question and
        // the break are taken away.
        QTest::keyClick(f->s->find(QStringLiteral("message-input")), Qt::Key_Return);
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("Second one")));
        *open = true;
        QTRY_VERIFY(!page->isSending());
        QCOMPARE(draft(), QStringLiteral("Second one"));
        const QJsonObject body = f->s->service.requestsTo("POST", pagePath).first().json().toObject();
        // Accepts the text under `message` or, when that is not a string, under `text`, so the
        // check is about what was sent and not about the name of the field.
        QCOMPARE(body.value(u"message").toString(body.value(u"text").toString()), QStringLiteral("First question"));
    }

    // Both composers hold the draft to its limit without splitting a
    // character of two units.
    void composersKeepWholeCharacters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("inline") << QStringLiteral("message-input");
        QTest::newRow("full screen") << QStringLiteral("fullscreen-input");
    }
    void composersKeepWholeCharacters()
    {
        QFETCH(QString, field);
        f->open();
        // One unit short of the limit. The emoji inserted below takes two UTF-16 units, so just
        // half of it would fit, and the field must refuse it whole.
        const QString start(maxDraftLength - 1, QChar(u'x'));
        f->s->find<QPlainTextEdit>(QStringLiteral("message-input"))->setPlainText(start);
        if (field == QStringLiteral("fullscreen-input")) {
            // The button is there because the long text wraps past three lines.
            QVERIFY(f->s->click(QStringLiteral("composer-fullscreen")));
            QTRY_VERIFY(f->s->find(field));
        }
        auto *input = f->s->find<QPlainTextEdit>(field);
        // Setting the text leaves the cursor at the start, while the case of interest is typing at
        // the end.
        input->moveCursor(QTextCursor::End);
        input->insertPlainText(QStringLiteral("\U0001F600"));
        QCOMPARE(input->toPlainText(), start);
        // In the full-screen row this is the second field, which must not have received half a
        // character either.
        QCOMPARE(draft(), start);
    }

    // A send that ends while the full-screen composer is open takes what went
    // out from both fields; the next keystroke there keeps only the rest.
    void sendEndingUnderTheFullScreenComposer()
    {
        auto open = std::make_shared<bool>(false);
        // The reply starts and then waits without a single token, so the send is still running
        // when the large composer opens.
        f->s->service.on("POST", pagePath,
                      gated(open, {sse({step("1", "run", "run-1")})},
                            {sse({step("2", "done", json(R"({"reply": {"text": "Hello"}})"))})},
                            "text/event-stream"));
        ChatScreen *page = f->open();
        QWidget *field = f->s->find(QStringLiteral("message-input"));
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("First question")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(page->isSending());
        QTRY_COMPARE(f->s->service.requestsTo("POST", pagePath).size(), 1);
        // With the question still in the field these make five lines, enough for the full-screen
        // button, and four of them must remain afterwards.
        for (const char *line : {"two", "three", "four", "five"}) {
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(f->s->type(QStringLiteral("message-input"), QString::fromLatin1(line)));
        }
        QVERIFY(f->s->click(QStringLiteral("composer-fullscreen")));
        QTRY_VERIFY(f->s->find(QStringLiteral("fullscreen-input")));

        *open = true;
        QTRY_VERIFY(!page->isSending());
        const auto *full = f->s->find<QPlainTextEdit>(QStringLiteral("fullscreen-input"));
        QCOMPARE(draft(), QStringLiteral("two\nthree\nfour\nfive"));
        QCOMPARE(full->toPlainText(), draft());
        // Typing there carries the large field's whole text into the draft. If that field still
        // held the sent question, this keystroke would bring it back.
        QVERIFY(f->s->type(QStringLiteral("fullscreen-input"), QStringLiteral("!")));
        QCOMPARE(draft(), QStringLiteral("two\nthree\nfour\nfive!"));
        QCOMPARE(full->toPlainText(), draft());
    }

    // The full-screen button is offered once the draft takes more than three
    // lines at the field's width less 52 px.
    void fullScreenOfferMeasuresAtTheFieldWidth()
    {
        QWidget window;
        // The window owns the composer. No layout joins the two, so both are given their size by
        // hand.
        auto *composer = new ChatComposer(QStringLiteral("a1"), &window);
        window.resize(500, 300);
        composer->resize(500, 300);
        ComposerState state;
        state.agentName = QStringLiteral("Ada");
        composer->apply(state);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *field = composer->findChild<ComposerField *>(QStringLiteral("message-input"));
        // The field gets its real width only once the composer is laid out, and every measurement
        // below depends on it.
        QTRY_VERIFY(field->width() > 200);
        const qreal measured = field->width() - 52;
        // Grown word by word until it takes four lines at the measured width.
        QString draft;
        // Ends with the first draft of four lines. Its last `word ` is five characters, so
        // `chop(5)` goes back to three lines, and adding `word` again crosses the border.
        // Measuring instead of fixing a text keeps the test independent of the font.
        while (draftLines(draft, field->font(), measured) < 4)
            draft += QStringLiteral("word ");
        draft.chop(5);
        QCOMPARE(draftLines(draft, field->font(), measured), 3);
        composer->setDraft(draft);
        QVERIFY(!composer->fullScreenOffered());
        composer->setDraft(draft + QStringLiteral("word"));
        QVERIFY(composer->fullScreenOffered());
    }

    // A chosen tool's chip names the tool in the app's language, also after
    // the language changed under it.
    void pickedToolChipsFollowTheLanguage()
    {
        const LanguageScope english("en");
        ChatComposer composer(QStringLiteral("a1"));
        ComposerState state;
        state.agentName = QStringLiteral("Ada");
        state.pickedTools = {QStringLiteral("web.search")};
        composer.apply(state);
        auto *chip = composer.findChild<QWidget *>(QStringLiteral("picked-tool-web.search"));
        QVERIFY(chip);
        // The pointers are kept over the change of language, so the texts have to change in the
        // same widgets; a chip built anew would not help.
        auto *label = chip->findChild<ThemedLabel *>(QStringLiteral("chip-label"));
        auto *remove = chip->findChild<QWidget *>(QStringLiteral("chip-remove"));
        QCOMPARE(label->text(), QStringLiteral("Web search"));
        applyAppLocale(QLocale(QStringLiteral("de")));
        reapplyTexts();
        QCOMPARE(label->text(), QStringLiteral("Websuche"));
        // The button's spoken name contains the tool's name, so it has to be put together again in
        // the new language.
        QCOMPARE(remove->accessibleName(), QStringLiteral("Websuche entfernen"));
    }

    // A send the controller refuses (the file line makes the text too long)
    // keeps draft and attachment for another try.
    void aRefusedSendKeepsDraftAndFiles()
    {
        ChatScreen *page = f->open();
        // Ten units below the limit: the draft alone could be sent, and only the line added for
        // the file takes it over.
        const QString draft(maxDraftLength - 10, QChar(u'x'));
        page->composer()->setDraft(draft);
        const ChatAttachment report{QStringLiteral("uploads/report.pdf"), QStringLiteral("report.pdf"), 100};
        page->addAttachment(report);
        QVERIFY(f->s->find(QStringLiteral("attached-uploads/report.pdf")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        // Any message will do, as long as the user is told something; the wording is not part of
        // this test.
        QTRY_VERIFY(!f->s->messageBarTexts().join(QString()).isEmpty());
        QVERIFY(!page->isSending());
        // The local variable hides the method of the same name, hence `this`.
        QCOMPARE(this->draft(), draft);
        QCOMPARE(page->attached(), QList<ChatAttachment>{report});
        QCOMPARE(f->s->service.requestsTo("POST", pagePath).size(), 0);
    }

    // Answers that arrive after the page was left change nothing and show nothing.
    void leavingWhileRequestsRun()
    {
        auto open = std::make_shared<bool>(false);
        // Nothing goes before the gate, so not a byte of either body is out while the page is
        // open. Both answers share one flag and are released together.
        f->s->service.on("GET", toolGroupsPath, gated(open, {}, {QJsonDocument(toolGroupsAnswer()).toJson()}));
        f->s->service.on("GET", memoriesPath,
                      gated(open, {}, {QByteArray(R"({"memories": [{"content": "late"}]})")}));
        f->open();
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/memory")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        // Both requests must have reached the service before the page is left, or there would be
        // no late answers to test.
        QTRY_COMPARE(f->s->service.requestsTo("GET", memoriesPath).size(), 1);
        QTRY_COMPARE(f->s->service.requestsTo("GET", toolGroupsPath).size(), 1);

        f->s->router().go(QStringLiteral("/chats"));
        QTRY_VERIFY(!f->s->window().findChild<ChatScreen *>());
        *open = true;
        // With no connection open both answers have been finished. The extra turn of the event
        // loop then lets their handlers run before the message bar is checked.
        QTRY_COMPARE(f->s->service.openConnections(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(f->s->messageBarTexts().join(QString()), QString());
    }

    void panelWidths_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("chat");
        QTest::addColumn<int>("panel");
        QTest::newRow("1000") << 1000 << 580 << 420;
        // 860 is the narrowest row for both, 480 for the chat and 380 for the panel. One pixel
        // less gives the whole row to the panel and 0 to the chat. At 880 the panel is still 380
        // and the chat takes the extra 20.
        QTest::newRow("859: panel alone") << 859 << 0 << 859;
        QTest::newRow("860") << 860 << 480 << 380;
        QTest::newRow("880") << 880 << 500 << 380;
        QTest::newRow("1600") << 1600 << 980 << 620;
    }
    void panelWidths()
    {
        QFETCH(int, row);
        QFETCH(int, chat);
        QFETCH(int, panel);
        QCOMPARE(ChatScreen::rowWidths(row).chat, chat);
        QCOMPARE(ChatScreen::rowWidths(row).panel, panel);
    }

    // The note's way to everything shows the memory over the chat, also on a wide window.
    void memoryNoteOpensTheSheetOnEveryWidth()
    {
        f->s->service.on("GET", memoriesPath, Reply::json(200, QByteArray(R"({"memories": [{"content": "Likes tea"}]})")));
        // Wide enough for a side panel, so the sheet that opens is a choice and not a lack of
        // room.
        ChatScreen *page = f->open({}, 1600);
        QVERIFY(f->s->type(QStringLiteral("message-input"), QStringLiteral("/memory")));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(f->s->find(QStringLiteral("memory-open-knowledge")));
        QVERIFY(f->s->click(QStringLiteral("memory-open-knowledge")));
        QTRY_VERIFY(f->s->find(QStringLiteral("close-memory-sheet")));
        QVERIFY(!page->panel());
    }

    void desktopPanelOpensBesideTheChat()
    {
        f->open({}, 1600);
        f->s->shot(QStringLiteral("chat-desktop"));
        QVERIFY(f->s->click(QStringLiteral("chat-panel-memory")));
        auto *panel = f->s->find<ChatSidePanel>(QStringLiteral("chat-side-panel"));
        QVERIFY(panel);
        // The widths are shared out over the row that holds the panel, which may be narrower than
        // the window, so the expected value is worked out from the parent.
        const int row = panel->parentWidget()->width();
        QCOMPARE(panel->width(), ChatScreen::rowWidths(row).panel);
        QCOMPARE(panel->viewKey(), QStringLiteral("panel-memory-a1"));
        // The chat column is shown only where the row leaves it some width; a row too narrow for
        // both has the panel alone.
        QCOMPARE(bool(f->s->find(QStringLiteral("chat-column"))), ChatScreen::rowWidths(row).chat > 0);
        f->s->shot(QStringLiteral("chat-desktop-panel"));
        QVERIFY(f->s->click(QStringLiteral("chat-panel-close")));
        QVERIFY(!f->s->find(QStringLiteral("chat-side-panel")));
        QVERIFY(f->s->find(QStringLiteral("chat-column")));
    }

    // Both composers take the chat text scale, fractions of a pixel kept.
    void composerFollowsTheTextScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("inlinePixels");
        QTest::addColumn<double>("fullScreenPixels");
        // The inline text is 16 px and the full-screen text 17 px, each times the scale: 0.875
        // gives 14 and 14.875, and 1.125 gives 18 and 19.125.
        QTest::newRow("Small") << 0.875 << 14.0 << 14.875;
        QTest::newRow("Default") << 1.0 << 16.0 << 17.0;
        QTest::newRow("Large") << 1.125 << 18.0 << 19.125;
    }
    void composerFollowsTheTextScale()
    {
        QFETCH(double, scale);
        QFETCH(double, inlinePixels);
        QFETCH(double, fullScreenPixels);
        // A QFont holds its size in whole pixels or in points, and its pixel size is -1 when
        // points were set. Fractions therefore have to be read from the points: at 96 dots per
        // inch 14.875 px are 11.15625 points, and times 96 / 72 that is 14.875 again.
        const auto shownPixels = [](const QFont &font) {
            if (font.pixelSize() > 0)
                return qreal(font.pixelSize());
            return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72;
        };
        Workspace::Data data;
        data.chatTextScale = scale;
        ChatScreen *page = f->open(data);
        auto *field = f->s->find<ComposerField>(QStringLiteral("message-input"));
        QCOMPARE(field->textPixelSize(), inlinePixels);
        QVERIFY(qAbs(shownPixels(field->font()) - inlinePixels) < 0.01);
        // The page is the parent, but the composer lives on the stack. It is destroyed at the end
        // of the function, before `cleanup` takes the page down, so it is not deleted twice.
        FullScreenComposer full(page, QStringLiteral("Ada"), QString(), scale, {});
        QVERIFY(qAbs(shownPixels(full.field()->font()) - fullScreenPixels) < 0.01);
    }

    // Both composers space their lines by their own line height, whether a
    // line ends the paragraph or wraps; the inline field grows by as much.
    void composerLinesTakeTheirLineHeight_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("inlineLine");
        QTest::addColumn<double>("fullScreenLine");
        // The line heights follow the text sizes: 16 px times 1.35 is 21.6 and 17 px times 1.4 is
        // 23.8. At 1.125 that becomes 18 times 1.35, or 24.3, and 19.125 times 1.4, or 26.775.
        QTest::newRow("Default") << 1.0 << 21.6 << 23.8;
        QTest::newRow("Large") << 1.125 << 24.3 << 26.775;
    }
    void composerLinesTakeTheirLineHeight()
    {
        QFETCH(double, scale);
        QFETCH(double, inlineLine);
        QFETCH(double, fullScreenLine);
        // The top of the cursor at the start of each line, from the first line's.
        const auto lineTops = [](QPlainTextEdit *field) {
            QList<int> tops;
            for (QTextBlock block = field->document()->firstBlock(); block.isValid(); block = block.next()) {
                // A field that was never shown lays a block out when asked where it is.
                field->cursorRect(QTextCursor(block));
                // A paragraph may wrap into several lines, and each of them is measured.
                // `textStart` counts from the start of the block, so the block's position is added
                // to place the cursor.
                for (int k = 0; k < block.layout()->lineCount(); ++k) {
                    QTextCursor cursor(block);
                    cursor.setPosition(block.position() + block.layout()->lineAt(k).textStart());
                    tops << field->cursorRect(cursor).top();
                }
            }
            return tops;
        };
        const auto spacedBy = [](const QList<int> &tops, double line) {
            for (int k = 1; k < tops.size(); ++k) {
                if (qAbs(tops[k] - tops[0] - k * line) > 1) {
                    qWarning() << "line" << k << "at" << tops[k] - tops[0] << "instead of" << k * line;
                    return false;
                }
            }
            // A single line has no spacing to judge, so it counts as a failure and not as a pass.
            return tops.size() > 1;
        };
        Workspace::Data data;
        data.chatTextScale = scale;
        ChatScreen *page = f->open(data);
        auto *field = f->s->find<ComposerField>(QStringLiteral("message-input"));
        page->composer()->setDraft(QStringLiteral("one"));
        const int oneLine = field->height();
        page->composer()->setDraft(QStringLiteral("one\ntwo\n") + QStringLiteral("wrapping words ").repeated(10));
        const QList<int> tops = lineTops(field);
        // More than three lines prove that the last paragraph wrapped. The upper bound keeps the
        // draft within the lines the field is allowed to grow by, which the height check below
        // relies on.
        QVERIFY(tops.size() > 3 && tops.size() <= maxComposerLines);
        QVERIFY(spacedBy(tops, inlineLine));
        // Each line after the first adds one line height: five lines would make the field 4 times
        // 21.6, or 86.4 px, taller, give or take a pixel.
        QVERIFY(qAbs(field->height() - oneLine - (tops.size() - 1) * inlineLine) <= 1);

        FullScreenComposer full(page, QStringLiteral("Ada"), QStringLiteral("one\ntwo\nthree"), scale, {});
        QVERIFY(spacedBy(lineTops(full.field()), fullScreenLine));
    }

    // For looking at the page: paused, with chips and the command menu, then
    // with tool suggestions, wide and narrow.
    void looks_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 420;
    }
    void looks()
    {
        QFETCH(int, width);
        // The three groups are an available one, one that needs approval and a disconnected one
        // with its fix. All share the keyword `web`, so the draft further down can call up
        // suggestions.
        f->s->service.on("GET", toolGroupsPath, Reply::json(200, QJsonDocument::fromJson(R"({"groups": [
            {"id": "web.search", "label": "Web search", "keywords": ["web"], "status": "AVAILABLE"},
            {"id": "mail.send", "label": "Send e-mail", "keywords": ["web", "mail"], "status": "AVAILABLE",
             "requiresApproval": true},
            {"id": "google.calendar", "label": "Google Calendar", "keywords": ["web"], "status": "DISCONNECTED",
             "fix": "Connect Google"}]})").object()));
        f->s->service.on("PATCH", "/v1/agents/a1",
                      [](const FakeAgentService::Request &request) { return Reply::json(200, request.body); });
        Workspace::Data data;
        Agent::Data agent = makeAgent(QStringLiteral("a1"), QStringLiteral("c1")).data();
        agent.name = QStringLiteral("Ada Lovelace");
        agent.status = AgentStatus::paused;
        data.agents = {Agent(agent)};
        ChatScreen *page = f->open(data, width);
        QTRY_COMPARE(page->toolGroups().size(), 3);
        QVERIFY(f->s->find(QStringLiteral("chat-paused-banner")));
        QVERIFY(!f->s->find(QStringLiteral("chat-call")));
        QVERIFY(!f->s->find(QStringLiteral("message-input"))->isEnabled());
        page->addAttachment({QStringLiteral("uploads/photo.png"), QStringLiteral("photo.png"), 10});
        // The field is disabled while the agent is paused, so the draft is set through the
        // composer and not typed.
        page->composer()->setDraft(QStringLiteral("/"));
        QVERIFY(f->s->find(QStringLiteral("command-memory")));
        // The menu still opens for a paused agent, but the send button stays off.
        QVERIFY(!f->s->find(QStringLiteral("send-message"))->isEnabled());
        f->s->shot(QStringLiteral("chat-paused-commands"));

        // Resuming sends a PATCH, which the handler above returns as it came, and the banner goes
        // once the new status has arrived.
        QVERIFY(f->s->click(QStringLiteral("chat-resume")));
        QTRY_VERIFY(!f->s->find(QStringLiteral("chat-paused-banner")));
        page->composer()->setDraft(QStringLiteral("Look on the web for a train and mail it to me, and please "
                                                  "also think about the return trip on Sunday evening "
                                                  "and a good place to eat near the station."));
        QVERIFY(f->s->find(QStringLiteral("tool-pill-web.search")));
        QVERIFY(f->s->click(QStringLiteral("tool-pill-web.search")));
        QVERIFY(f->s->find(QStringLiteral("picked-tool-web.search")));
        // A picked tool moves from the suggestions to the chips and must not be offered in both
        // places.
        QVERIFY(!f->s->find(QStringLiteral("tool-pill-web.search")));
        f->s->shot(QStringLiteral("chat-tools"));
    }

    void unknownAgentShowsNotFound()
    {
        // The address is opened directly, as no chat in the list leads to an agent that does not
        // exist.
        f->s->open(QStringLiteral("/chats/chat/nobody"));
        QTRY_VERIFY(f->s->find(QStringLiteral("chat-not-found")));
        QVERIFY(!f->s->find(QStringLiteral("message-input")));
        f->s->shot(QStringLiteral("chat-not-found"));
    }
};

// Registers the class with the test runner. The moc include has to follow the class, since the
// code moc writes for Q_OBJECT in a source file needs the full definition above it.
HALVO_TEST(ChatScreenTest)
#include "ChatScreenTest.moc"
