/*
 * Opens a chat list in a test window with made-up messages and checks what the bubbles show and
 * where the list scrolls. Most tests build message data, open it in a fixture, find the parts of a
 * bubble by object name and compare them, then click, scroll or change a message and look again. A
 * change can build a bubble anew, so tests find it again by the message's id or watch it through a
 * guarded pointer. Layout and deletion may wait for the event loop; such checks retry or deliver
 * the waiting events first.
 */
#include "MessageListFixture.h"
#include "application/rules/ChatScrolling.h"
#include "design/RobotPortrait.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/messages/ChatWidgets.h"
#include "features/chat/messages/MessageBubble.h"
#include "features/chat/messages/MessageColumn.h"
#include "design/UsageViews.h"
#include "l10n/Language.h"
#include "markdown/MarkdownMessage.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>

using namespace halvo;
using namespace halvo::test;

namespace {

// Works on a copy of the message's data and writes all four fields each time, so nullopt also
// removes a notice that the message had.
Message withFlags(Message message, bool pending, bool failed, bool streaming, std::optional<QString> notice)
{
    Message::Data data = message.data();
    data.pending = pending;
    data.failed = failed;
    data.streaming = streaming;
    data.notice = std::move(notice);
    return Message(data);
}

// A missing button reads as empty text, so a table row can expect "no button" with an empty cell.
QString stateButtonText(MessageBubble *bubble)
{
    auto *button = bubble->findChild<QPushButton *>(QStringLiteral("message-state-button"));
    return button ? button->text() : QString();
}

QString statusText(MessageBubble *bubble)
{
    auto *label = bubble->findChild<ThemedLabel *>(QStringLiteral("message-status"));
    return label ? label->text() : QString();
}

// The bubble's top on screen, from the list's viewport.
int bubbleTop(ChatMessageList *list, const QString &id)
{
    // A bubble that is not built gives a position no real bubble has, so the comparison fails
    // instead of reading through a null pointer.
    MessageBubble *bubble = list->bubble(id);
    return bubble ? bubble->mapTo(list->column()->viewport(), QPoint(0, 0)).y() : -100000;
}

qreal pixelSize(const QFont &font)
{
    // A font is set in pixels or in points, and pixelSize is -1 when it is points. A point is 1/72
    // inch: at 96 dots per inch, 10.5 points are 10.5 * 96 / 72 = 14 pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72;
}

} // namespace

class ChatMessageListTest : public EnglishTest {
    Q_OBJECT
private slots:
    // Runs before every row of every test. The setting comes first so that it holds for all that
    // is built later, and offsets can be compared right after a jump without waiting for a
    // movement to end.
    void init()
    {
        setReduceMotion(true);
        EnglishTest::init();
    }
    // Runs after a failed test too, so the setting does not stay on for whatever runs next in the
    // same process.
    void cleanup()
    {
        setReduceMotion(false);
        EnglishTest::cleanup();
    }

    void bubbleStates_data()
    {
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("actions");

        // The states travel through the table as int, so the column needs no type known to Qt's
        // meta-type system.
        const int streaming = int(BubbleState::streaming), finished = int(BubbleState::finished),
                  waiting = int(BubbleState::waiting), failed = int(BubbleState::failed);
        QTest::newRow("streaming") << false << true << false << true << QString() << true << streaming << "Stop"
                                   << QString() << false;
        // Failed wins over streaming: the bubble offers "Try again" and shows the error, not the
        // writing mark.
        QTest::newRow("streaming but failed") << false << true << true << true << QString() << true << failed
                                              << "Try again" << "The agent service is not reachable right now."
                                              << false;
        QTest::newRow("finished reply") << false << false << false << false << QString() << true << finished
                                        << QString() << QString() << true;
        QTest::newRow("finished prompt") << true << false << false << false << QString() << true << finished
                                         << QString() << QString() << true;
        // Pending without streaming means waiting. The two waiting rows differ only in signedIn,
        // which turns the button from "Stop" into "Show answer".
        QTest::newRow("waiting, signed in") << false << true << false << false << QString() << true << waiting
                                            << "Stop" << "a1 is writing …" << false;
        QTest::newRow("waiting, no service") << false << true << false << false << QString() << false << waiting
                                             << "Show answer" << "a1 is writing …" << false;
        QTest::newRow("failed without notice") << false << true << true << false << QString() << true << failed
                                               << "Try again" << "The agent service is not reachable right now."
                                               << false;
        // A notice takes the place of the general error text.
        QTest::newRow("cancelled") << false << true << true << false << "Cancelled." << true << failed
                                   << "Try again" << "Cancelled." << false;
    }

    void bubbleStates()
    {
        QFETCH(bool, fromUser);
        QFETCH(bool, pending);
        QFETCH(bool, failed);
        QFETCH(bool, streaming);
        QFETCH(QString, notice);
        QFETCH(bool, signedIn);
        QFETCH(int, state);
        QFETCH(QString, button);
        QFETCH(QString, status);
        QFETCH(bool, actions);

        // An empty notice cell becomes nullopt, not an empty notice, as a failed message without
        // one has to fall back to the general text.
        const Message message = withFlags(makeMessage(QStringLiteral("r1"), QStringLiteral("a1"),
                                                      QStringLiteral("Partial **answer**"), fromUser),
                                          pending, failed, streaming,
                                          notice.isEmpty() ? std::nullopt : std::optional<QString>(notice));
        MessageListFixture f;
        f.open({message}, 600, 700, signedIn);
        MessageBubble *bubble = f.list->bubble(QStringLiteral("r1"));
        QVERIFY(bubble);
        QCOMPARE(int(bubble->state()), state);
        QCOMPARE(stateButtonText(bubble), button);
        QCOMPARE(statusText(bubble), status);
        QCOMPARE(bubble->findChild<QWidget *>(QStringLiteral("message-copy")) != nullptr, actions);
        QCOMPARE(bubble->findChild<QWidget *>(QStringLiteral("message-writing")) != nullptr,
                 state == int(BubbleState::streaming));
        QCOMPARE(bubble->findChild<QWidget *>(QStringLiteral("message-sent")) != nullptr, fromUser);
        // Only these two states are asked for a text view. The check looks for one word, as the
        // content still holds the Markdown marks.
        if (state == int(BubbleState::streaming) || state == int(BubbleState::finished))
            QVERIFY(bubble->textView() && bubble->textView()->content().contains(QStringLiteral("answer")));
    }

    void replayLabelsAndReport_data()
    {
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("replay");
        QTest::addColumn<bool>("report");
        // An id in the form of a UUID. The two reply rows differ only in their id, and the one
        // with the short "r1" gets no report button.
        const QString serverId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        QTest::newRow("reply") << false << QString() << serverId << "Regenerate answer" << true;
        QTest::newRow("device reply") << false << QString() << "r1" << "Regenerate answer" << false;
        QTest::newRow("prompt") << true << QString() << serverId << "Send again" << false;
        QTest::newRow("task") << false << "task" << serverId << "Restart task" << true;
        QTest::newRow("routine") << false << "routine" << serverId << "Restart routine" << true;
    }

    void replayLabelsAndReport()
    {
        QFETCH(bool, fromUser);
        QFETCH(QString, source);
        QFETCH(QString, id);
        QFETCH(QString, replay);
        QFETCH(bool, report);
        Message::Data data = makeMessage(id, QStringLiteral("a1"), QStringLiteral("Text"), fromUser).data();
        // The source is set only when the row names one; otherwise the field stays as makeMessage
        // left it.
        if (!source.isEmpty())
            data.source = source;
        MessageListFixture f;
        f.open({Message(data)});
        MessageBubble *bubble = f.list->bubble(id);
        QVERIFY(bubble);
        auto *replayButton = bubble->findChild<QAbstractButton *>(QStringLiteral("message-replay"));
        QVERIFY(replayButton);
        QCOMPARE(replayButton->toolTip(), replay);
        QVERIFY(replayButton->isEnabled());
        QCOMPARE(bubble->findChild<QWidget *>(QStringLiteral("message-report")) != nullptr, report);
        // The spy has to be connected before the click, as it records only the signals sent after
        // it was made.
        QSignalSpy replays(f.list, &ChatMessageList::replayRequested);
        QTest::mouseClick(replayButton, Qt::LeftButton);
        QCOMPARE(replays.size(), 1);
        QCOMPARE(replays.first().first().toString(), id);

        // While a message is being sent, no replay.
        f.list->setSending(true);
        // Found again, since the change may have built the bubble anew. The button stays in place
        // and is only disabled.
        bubble = f.list->bubble(id);
        QVERIFY(!bubble->findChild<QAbstractButton *>(QStringLiteral("message-replay"))->isEnabled());
    }

    void usageLinkUnderFinishedReplies_data()
    {
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<bool>("withUsage");
        QTest::addColumn<bool>("chatAgent");
        // Qt Test checks each value against its column's type, so the counts below are written as
        // qint64; a plain 3 would be an int and stop the run.
        QTest::addColumn<qint64>("toolCalls");
        QTest::addColumn<QString>("link");

        QTest::newRow("finished reply") << false << false << false << true << false << qint64(1234) << "1,234 tool calls";
        // A count of zero still shows the link. What hides it is missing usage, not a small
        // number.
        QTest::newRow("no tool calls yet") << false << false << false << true << false << qint64(0) << "0 tool calls";
        QTest::newRow("without usage") << false << false << false << false << false << qint64(3) << QString();
        QTest::newRow("chat agent") << false << false << false << true << true << qint64(3) << QString();
        QTest::newRow("streaming") << false << true << true << true << false << qint64(3) << QString();
        QTest::newRow("waiting") << false << true << false << true << false << qint64(3) << QString();
        QTest::newRow("prompt") << true << false << false << true << false << qint64(3) << QString();
    }

    // The usage link sits between the reply's text and its time row, and
    // only under a finished reply with usage of an agent that uses tools.
    void usageLinkUnderFinishedReplies()
    {
        QFETCH(bool, fromUser);
        QFETCH(bool, pending);
        QFETCH(bool, streaming);
        QFETCH(bool, withUsage);
        QFETCH(bool, chatAgent);
        QFETCH(qint64, toolCalls);
        QFETCH(QString, link);

        Message::Data data = makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), QStringLiteral("Done."), fromUser)
                                 .data();
        data.pending = pending;
        data.streaming = streaming;
        if (withUsage) {
            ResponseUsage usage;
            usage.runId = QStringLiteral("run-1");
            usage.agentId = QStringLiteral("a1");
            usage.toolCalls = toolCalls;
            data.usage = usage;
        }
        MessageListFixture f;
        f.open({Message(data)});
        // The agent becomes a chat agent after the list is open, by an edit of the workspace. Only
        // the fields set in Changes differ from the old agent.
        if (chatAgent) {
            f.edit([](const Workspace &workspace) {
                Agent::Changes type;
                type.agentType = AgentType::chat;
                Workspace::Changes changes;
                changes.agents = QList<Agent>{workspace.agents().first().copyWith(type)};
                return workspace.copyWith(changes);
            });
            // Makes sure the edit has arrived before the bubble is looked up, so the missing link
            // is really judged for a chat agent.
            QCOMPARE(f.controller->value()->agents().first().agentType(), AgentType::chat);
        }
        MessageBubble *bubble = f.list->bubble(QStringLiteral("r1"));
        QVERIFY(bubble);
        auto *shown = bubble->findChild<UsageLink *>(QStringLiteral("usage-summary-link"));
        // A missing link counts as empty text; the rows that expect none end here, and the rest of
        // the test is about a link that is shown.
        QCOMPARE(shown ? shown->text() : QString(), link);
        if (!shown)
            return;
        QCOMPARE(shown->accessibleName(), QStringLiteral("Open executions of this answer"));
        auto *summary = bubble->findChild<QWidget *>(QStringLiteral("usage-summary"));
        auto *timeRow = bubble->findChild<QWidget *>(QStringLiteral("message-time-row"));
        QVERIFY(summary && summary->isVisible() && timeRow);
        QVERIFY(bubble->textView()->geometry().bottom() <= summary->geometry().top());
        QVERIFY(summary->geometry().bottom() < timeRow->geometry().top());
        QVERIFY(bubble->frameRect().contains(summary->geometry()));
    }

    // The usage link under a reply shows whole, also when its text changes
    // after the bubble was laid out (the language changed, a count came in):
    // the bubble follows the size its parts ask for.
    void usageLinkShowsWhole_data()
    {
        QTest::addColumn<QString>("language");
        // Three meanings in one column: empty changes nothing, "de" switches the language while
        // the list is open, and any other text is set on the link itself.
        QTest::addColumn<QString>("later");
        QTest::newRow("German from the start") << "de" << QString();
        QTest::newRow("switched to German") << "en" << "de";
        QTest::newRow("a longer text after it is shown") << "de" << "2 Tool-Aufrufe, 1 davon abgebrochen";
    }
    void usageLinkShowsWhole()
    {
        QFETCH(QString, language);
        QFETCH(QString, later);
        const LanguageScope inLanguage(language);
        Message::Data data = makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), QStringLiteral("Ok."), false).data();
        ResponseUsage usage;
        usage.runId = QStringLiteral("run-1");
        usage.agentId = QStringLiteral("a1");
        usage.toolCalls = 2;
        data.usage = usage;
        MessageListFixture f;
        f.open({Message(data)});
        MessageBubble *bubble = f.list->bubble(QStringLiteral("r1"));
        QVERIFY(bubble);
        auto *link = bubble->findChild<UsageLink *>(QStringLiteral("usage-summary-link"));
        QVERIFY(link);
        // The layout arrives through the event loop. Waiting for the link's full width makes sure
        // that the later change meets a bubble already laid out for the old text.
        QTRY_VERIFY(link->isVisible());
        QTRY_COMPARE(link->width(), link->sizeHint().width());
        // An optional lets the second scope begin in the middle of the test and still last to its
        // end. It is destroyed before the first one, so the two scopes stay nested.
        std::optional<LanguageScope> german;
        if (later == QLatin1String("de")) {
            german.emplace("de");
            reapplyTexts();
        } else if (!later.isEmpty()) {
            link->setText(later);
        }
        // A language change may build the bubble anew.
        QTRY_VERIFY(f.list->bubble(QStringLiteral("r1")));
        bubble = f.list->bubble(QStringLiteral("r1"));
        link = bubble->findChild<UsageLink *>(QStringLiteral("usage-summary-link"));
        QVERIFY(link);
        QTRY_VERIFY(link->isVisible() && link->width() >= link->sizeHint().width());
        // A text of more than two characters is one that was set on the link. For the empty cell
        // and for "de" the German count is expected.
        QCOMPARE(link->text(), later.size() > 2 ? later : QStringLiteral("2 Tool-Aufrufe"));
        // The whole text fits in the link's box, to the fraction of a pixel.
        QCOMPARE(QFontMetricsF(link->font()).elidedText(link->text(), Qt::ElideRight, link->width() - 16), link->text());
        // The link lies inside another widget, so its own geometry has a different origin; mapping
        // it gives a rectangle in the bubble's coordinates.
        const QRect shown(link->mapTo(bubble, QPoint(0, 0)), link->size());
        QVERIFY(bubble->frameRect().contains(shown));
    }

    // A reply too long to build at once grows after it is shown: its bubble
    // and its row in the list grow with it to hold the whole text.
    // A reply that ends with the text it streamed keeps the view it streamed
    // into, which then holds what a view built whole holds; one that ends
    // with other text gets a view of its own.
    void finishedReplyKeepsItsStreamedView_data()
    {
        QTest::addColumn<QString>("streamed");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<bool>("kept");
        const QString table
            = QStringLiteral("Rates:\n\n| a | b |\n|---|---|\n| 1 | [x](https://example.com) |\n| 2 | 3 |");
        const QString code = QStringLiteral("Run:\n\n```sh\nmake\nmake test\n```\n\n- done **now**");
        QTest::newRow("a table at its end") << table << table << true;
        QTest::newRow("a code block and a list") << code << code << true;
        // The final text differs from what was streamed, so the view is not kept. The new text is
        // a paragraph after the table, not a change in it.
        QTest::newRow("the end brought more") << table << table + QStringLiteral("\n\nThat is all.") << false;
    }

    void finishedReplyKeepsItsStreamedView()
    {
        QFETCH(QString, streamed);
        QFETCH(QString, finished);
        QFETCH(bool, kept);
        MessageListFixture f;
        const auto streaming = [](const QString &text) {
            return withFlags(makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), text, false), false, false, true,
                             std::nullopt);
        };
        // The first eight characters are there from the start; the loop below brings the rest.
        f.open({streaming(streamed.left(8))});
        MessageBubble *bubble = f.list->bubble(QStringLiteral("r1"));
        QVERIFY(bubble && bubble->textView());
        QCOMPARE(bubble->state(), BubbleState::streaming);
        // A guarded pointer, as the view may be deleted at the end. It then turns null and cannot
        // equal a new view that happens to lie at the same address.
        const QPointer<MarkdownMessage> streamedView = bubble->textView();
        // The rest comes as the stream brings it, in pieces.
        for (qsizetype end = 8; end < streamed.size();) {
            // Lengths 8, 15, 22 and so on, the last cut down to the whole text so that the loop
            // ends exactly there. The pieces break table rows and fences in the middle, as a
            // stream would.
            end = qMin(streamed.size(), end + 7);
            bubble->setMessage(streaming(streamed.left(end)));
        }
        // While it streams, every update goes into the same view.
        QCOMPARE(bubble->textView(), streamedView.data());
        bubble->setMessage(withFlags(makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), finished, false), false,
                                     false, false, std::nullopt));
        QCOMPARE(bubble->state(), BubbleState::finished);
        QVERIFY(bubble->textView());
        QCOMPARE(bubble->textView() == streamedView.data(), kept);
        QVERIFY(bubble->textView()->isVisible());
        QCOMPARE(bubble->textView()->content(), finished);
        // A view built in one go from the finished text is the measure. The comparison is by HTML,
        // which carries formats and tables as well as the words, so leftovers of a half-read table
        // would show.
        const MarkdownMessage whole(finished, chatMessageTextStyle(1.0));
        QCOMPARE(bubble->textView()->document()->toHtml(), whole.document()->toHtml());
        QVERIFY(bubble->findChild<QWidget *>(QStringLiteral("message-copy")));
        QVERIFY(!bubble->findChild<QWidget *>(QStringLiteral("message-writing")));
        // It looks like the reply opened finished.
        MessageListFixture opened;
        opened.open({withFlags(makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), finished, false), false, false,
                               false, std::nullopt)});
        MessageBubble *fresh = opened.list->bubble(QStringLiteral("r1"));
        QVERIFY(fresh);
        // The sizes may still settle, so this comparison retries. Once they agree, position and
        // pixels are compared at once.
        QTRY_COMPARE(bubble->size(), fresh->size());
        QCOMPARE(bubble->textView()->geometry(), fresh->textView()->geometry());
        QCOMPARE(bubble->grab().toImage(), fresh->grab().toImage());
    }

    void longReplyGrowsInItsRow()
    {
        // More than 200,000 characters. The running number makes each paragraph different from the
        // others.
        QString text;
        for (int i = 0; text.size() < 200 * 1024; ++i)
            text += QStringLiteral("Paragraph %1 of a long answer, with a few words more to wrap.\n\n").arg(i);
        MessageListFixture f;
        f.open({makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), text, false)});
        MessageBubble *bubble = f.list->bubble(QStringLiteral("r1"));
        QVERIFY(bubble && bubble->textView());
        // The view is built in steps by the event loop, which the waiting macro keeps running. A
        // minute leaves room for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(bubble->textView()->isComplete(), 60000);
        // Delivers the events that the last step left behind, so the document's height is read
        // after them.
        QCoreApplication::processEvents();
        const int whole = int(bubble->textView()->document()->size().height());
        // Within a few pixels: the view rounds the document's height.
        QTRY_VERIFY(bubble->textView()->height() + 4 >= whole);
        QVERIFY(bubble->height() > bubble->textView()->height());
    }

    // A chat opens at its end, and a newest reply too long to build at once
    // takes it to the end of the whole reply once its view has caught up. A
    // user who scrolled meanwhile is left where they are.
    void longReplyKeepsTheEndItOpenedAt_data()
    {
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("left at the end") << false;
        QTest::newRow("scrolled up meanwhile") << true;
    }
    void longReplyKeepsTheEndItOpenedAt()
    {
        QFETCH(bool, scrolled);
        QString text;
        // The text is made long enough for the view to be still at work when the list has opened.
        // The check for isComplete below confirms it; with a finished view the test would prove
        // nothing.
        for (int i = 0; text.size() < 480 * 1024; ++i)
            text += QStringLiteral("Paragraph %1 of a long answer, with a few words more to wrap.\n\n").arg(i);
        text += QStringLiteral("The last words.");
        QList<Message> messages = sampleChat(6);
        messages << makeMessageAt(QStringLiteral("r1"), QStringLiteral("a1"), text, false, 100);
        MessageListFixture f;
        f.open(messages);
        MessageBubble *bubble = f.list->bubble(QStringLiteral("r1"));
        QVERIFY(bubble && bubble->textView());
        QVERIFY(!bubble->textView()->isComplete());
        int offset = -1;
        if (scrolled) {
            // The offset is read back after scrolling, as the list may not land on the value it
            // was given. It must be smaller than before, or the user would not have left the end.
            const int before = f.list->scrollOffset();
            f.scrollTo(before - 200);
            offset = f.list->scrollOffset();
            QVERIFY(offset < before);
        }
        QTRY_VERIFY_WITH_TIMEOUT(bubble->textView()->isComplete(), 60000);
        QCoreApplication::processEvents();
        if (scrolled) {
            // The reply grew below the place the user looks at, so the offset must stay the same
            // to the pixel.
            QCOMPARE(f.list->scrollOffset(), offset);
            QVERIFY(f.list->isAway());
            return;
        }
        QCOMPARE(f.list->scrollOffset(), f.list->maxScrollOffset());
        QVERIFY(!f.list->isAway());
        // The reply's last line is on screen.
        MarkdownMessage *view = bubble->textView();
        // find gives a null cursor when the words are missing. The cursor's place is then mapped
        // to the list's viewport, because the view itself is far taller than the screen.
        const QTextCursor last = view->document()->find(QStringLiteral("The last words."));
        QVERIFY(!last.isNull());
        const QPoint onScreen = view->mapTo(f.list->column()->viewport(), view->cursorRect(last).center());
        QVERIFY(f.list->column()->viewport()->rect().contains(onScreen));
    }

    void chipsAndCopy()
    {
        Message::Data prompt = makeMessage(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Look"), true).data();
        prompt.tools = {QStringLiteral("web_search")};
        prompt.attachments = {QStringLiteral("uploads/a.png")};
        prompt.files = {QStringLiteral("uploads/deep/Report.PDF")};
        MessageListFixture f;
        f.open({Message(prompt)});
        MessageBubble *bubble = f.list->bubble(QStringLiteral("u1"));
        QVERIFY(bubble->findChild<QWidget *>(QStringLiteral("used-tool-web_search")));
        // Files win over attachments; the chip names the last segment only.
        QVERIFY(!bubble->findChild<QWidget *>(QStringLiteral("message-file-uploads/a.png")));
        auto *chip = bubble->findChild<QAbstractButton *>(QStringLiteral("message-file-uploads/deep/Report.PDF"));
        QVERIFY(chip);
        QCOMPARE(chip->text(), QStringLiteral("Report.PDF"));
        QCOMPARE(chip->toolTip(), QStringLiteral("Open file"));

        QSignalSpy snacks(f.list, &ChatMessageList::snackRequested);
        // One click has two effects: the message's text goes to the clipboard, and the list asks
        // for one short notice.
        QTest::mouseClick(bubble->findChild<QAbstractButton *>(QStringLiteral("message-copy")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Look"));
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().first().toString(), QStringLiteral("Message copied. You can paste it now."));
    }

    // A message naming thousands of tools and files: a bounded number of
    // chips, the last one counting the rest, and the message still lays out.
    void thousandsOfChipsOnOneMessage()
    {
        Message::Data prompt = makeMessage(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Look"), true).data();
        for (int i = 0; i < 5'000; ++i) {
            prompt.tools << QStringLiteral("tool_%1").arg(i);
            prompt.files << QStringLiteral("uploads/f%1.txt").arg(i);
        }
        // One file name of 100,000 letters among the first chips, so that it is really shown and
        // has to be cut.
        prompt.files[1] = QStringLiteral("uploads/") + QString(100'000, u'n');
        MessageListFixture f;
        f.open({Message(prompt)});
        MessageBubble *bubble = f.list->bubble(QStringLiteral("u1"));
        // Fifty tools, fifty files and one counting chip for each make 102. The limit of 200
        // leaves room and still fails if the chips follow the number of files.
        const auto chips = bubble->findChildren<MessageChip *>();
        QVERIFY2(chips.size() < 200, qPrintable(QString::number(chips.size())));
        QVERIFY(bubble->findChild<MessageChip *>(QStringLiteral("used-tool-tool_0")));
        QVERIFY(bubble->findChild<MessageChip *>(QStringLiteral("message-file-uploads/f0.txt")));
        // 5,000 less the fifty that are shown.
        QCOMPARE(bubble->findChild<MessageChip *>(QStringLiteral("used-tools-more"))->label(), QStringLiteral("+4950 more"));
        QCOMPARE(bubble->findChild<MessageChip *>(QStringLiteral("message-files-more"))->label(),
                 QStringLiteral("+4950 more"));
        // The long name is cut, and no chip is wider than the bubble.
        for (MessageChip *chip : chips) {
            QVERIFY(chip->label().size() <= 300);
            QVERIFY(chip->width() <= bubble->width());
        }
        QVERIFY(bubble->height() > 0);
        // Wrapped chips have to stay within a bounded height: one line for each of 5,000 files
        // would be far above this.
        QVERIFY(bubble->height() < 10'000);
    }

    // The "+N more" chip is a button: each click shows the next fifty chips
    // and counts what is left, so every file opens from the bubble, above a
    // prompt and below a reply alike; the last click leaves no such chip.
    void theMoreChipShowsTheNextChips_data()
    {
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<int>("width");
        QTest::newRow("prompt, wide") << true << 1280;
        QTest::newRow("reply, narrow") << false << 420;
    }
    void theMoreChipShowsTheNextChips()
    {
        QFETCH(bool, fromUser);
        QFETCH(int, width);
        Message::Data message =
            makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("Look"), fromUser).data();
        for (int i = 0; i < 5'000; ++i)
            message.files << QStringLiteral("uploads/f%1.txt").arg(i);
        // 120 tools make three steps: 50 chips at first, 100 after one click, and all of them
        // after the second.
        for (int i = 0; i < 120; ++i)
            message.tools << QStringLiteral("tool_%1").arg(i);
        MessageListFixture f;
        f.open({Message(message)}, width);
        QStringList opened;
        // The opener is a coroutine that writes down the path and ends, so the test sees which
        // file was asked for and opens nothing.
        f.list->setFileOpener([&opened](QString, QString path) -> QCoro::Task<void> {
            opened << path;
            co_return;
        });
        MessageBubble *bubble = f.list->bubble(QStringLiteral("m1"));
        // Looks the chip up at each call. A click changes the set of chips, so a pointer from
        // before the click may no longer be valid.
        const auto chip = [&](const QString &name) { return bubble->findChild<MessageChip *>(name); };
        const int before = bubble->height();

        MessageChip *more = chip(QStringLiteral("message-files-more"));
        // The chip must be reachable with the Tab key, and its spoken name must tell how many are
        // left.
        QVERIFY(more->focusPolicy() & Qt::TabFocus);
        QCOMPARE(more->accessibleName(), QStringLiteral("+4950 more"));
        // Counting starts at 0: the first fifty end at f49, and the click brings f50 to f99 and
        // leaves 4,900.
        QVERIFY(!chip(QStringLiteral("message-file-uploads/f50.txt")));
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(chip(QStringLiteral("message-file-uploads/f99.txt")));
        QVERIFY(!chip(QStringLiteral("message-file-uploads/f100.txt")));
        QCOMPARE(chip(QStringLiteral("message-files-more"))->label(), QStringLiteral("+4900 more"));
        // The list measures the taller bubble, and the new chips are placed in it.
        QTRY_VERIFY(bubble->height() > before);
        MessageChip *fiftyFirst = chip(QStringLiteral("message-file-uploads/f50.txt"));
        // Asks whether the chip would show if the bubble does, so the answer does not depend on
        // the window. Its place has to lie within the taller bubble, not at a spot left over from
        // before the layout.
        QVERIFY(fiftyFirst->isVisibleTo(bubble));
        QVERIFY(bubble->rect().contains(fiftyFirst->geometry()));
        QTest::mouseClick(fiftyFirst, Qt::LeftButton);
        QTRY_COMPARE(opened, QStringList{QStringLiteral("uploads/f50.txt")});

        // From the keyboard, the focus goes on to the first chip it brought.
        f.window->activateWindow();
        // Only the active window has a focus widget, so without this wait hasFocus would stay
        // false.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        chip(QStringLiteral("message-files-more"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chip(QStringLiteral("message-files-more")), Qt::Key_Space);
        // The space bar presses the chip just like a click. By now f0 to f99 are shown, so the
        // first new chip is f100.
        QTRY_VERIFY(chip(QStringLiteral("message-file-uploads/f100.txt"))->hasFocus());

        // Tools only name what was used, and only a prompt shows them; their
        // chips take no focus, so it goes on to the next "+N more".
        if (fromUser) {
            // The first step ends at tool_99 with 20 left. The second shows tool_119, the last
            // one, and the counting chip goes.
            chip(QStringLiteral("used-tools-more"))->setFocus(Qt::TabFocusReason);
            QTest::keyClick(chip(QStringLiteral("used-tools-more")), Qt::Key_Space);
            QVERIFY(chip(QStringLiteral("used-tool-tool_99")));
            QCOMPARE(chip(QStringLiteral("used-tools-more"))->label(), QStringLiteral("+20 more"));
            QTRY_VERIFY(chip(QStringLiteral("used-tools-more"))->hasFocus());
            QTest::mouseClick(chip(QStringLiteral("used-tools-more")), Qt::LeftButton);
            QVERIFY(chip(QStringLiteral("used-tool-tool_119")));
            QVERIFY(!chip(QStringLiteral("used-tools-more")));
        } else {
            QVERIFY(!chip(QStringLiteral("used-tools-more")));
        }
        // The picture shows the chip that counts the rest.
        MessageChip *rest = chip(QStringLiteral("message-files-more"));
        // The chip's place in the viewport plus the list's offset is its place in the whole chat;
        // taking off 300 puts it 300 px below the top of the picture.
        f.scrollTo(f.list->column()->offset() + rest->mapTo(f.list->column()->viewport(), QPoint()).y() - 300);
        f.shot(fromUser ? QStringLiteral("messages-more-chips-prompt") : QStringLiteral("messages-more-chips-reply"));
    }

    // A bubble built again after it scrolled out of the list shows as many
    // chips as were opened in it.
    void openedChipsStayOpenAfterScrollingAway()
    {
        Message::Data big =
            makeMessageAt(QStringLiteral("big"), QStringLiteral("a1"), QStringLiteral("Look"), true, -1).data();
        // 200 files: 50 at first, 100 after one click, with 100 left to count.
        for (int i = 0; i < 200; ++i)
            big.files << QStringLiteral("uploads/f%1.txt").arg(i);
        MessageListFixture f;
        f.open(QList<Message>{Message(big)} + sampleChat(40));
        // A chat opens at its end, so the first message has to be scrolled into view before it has
        // a bubble.
        f.scrollTo(0);
        QTRY_VERIFY(f.list->bubble(QStringLiteral("big")));
        const QPointer<MessageBubble> first = f.list->bubble(QStringLiteral("big"));
        QTest::mouseClick(first->findChild<MessageChip *>(QStringLiteral("message-files-more")), Qt::LeftButton);
        QVERIFY(first->findChild<MessageChip *>(QStringLiteral("message-file-uploads/f99.txt")));

        f.scrollTo(f.list->maxScrollOffset());
        // Waits until the old bubble is really deleted. Otherwise the test could find the same
        // bubble again and say nothing about a new one.
        QTRY_VERIFY(!first);
        f.scrollTo(0);
        QTRY_VERIFY(f.list->bubble(QStringLiteral("big")));
        MessageBubble *again = f.list->bubble(QStringLiteral("big"));
        // The old bubble is gone, so the number of opened chips must have been kept somewhere
        // outside it.
        QVERIFY(again->findChild<MessageChip *>(QStringLiteral("message-file-uploads/f99.txt")));
        QCOMPARE(again->findChild<MessageChip *>(QStringLiteral("message-files-more"))->label(),
                 QStringLiteral("+100 more"));
    }

    // A file chip's icon tells pictures the app shows from PDFs and other
    // files; its name shows as it is, whole, "&" included.
    void fileChips()
    {
        // Name and expected icon. Upper and lower case in the ending make no difference; heic, bmp
        // and svg are pictures too but get the icon of other files.
        const QList<std::pair<QString, QString>> files{
            {QStringLiteral("a.png"), QStringLiteral("image")},         {QStringLiteral("b.JPEG"), QStringLiteral("image")},
            {QStringLiteral("c.gif"), QStringLiteral("image")},         {QStringLiteral("d.webp"), QStringLiteral("image")},
            {QStringLiteral("e.heic"), QStringLiteral("description")},  {QStringLiteral("f.bmp"), QStringLiteral("description")},
            {QStringLiteral("g.svg"), QStringLiteral("description")},   {QStringLiteral("h.Pdf"), QStringLiteral("picture_as_pdf")},
            {QStringLiteral("Tom & Jerry.txt"), QStringLiteral("description")},
            {QStringLiteral("report.pdf"), QStringLiteral("picture_as_pdf")},
            {QStringLiteral("Quartalsbericht 2026.xlsx"), QStringLiteral("description")}};
        Message::Data prompt = makeMessage(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Look"), true).data();
        for (const auto &file : files)
            prompt.files << QStringLiteral("uploads/") + file.first;
        MessageListFixture f;
        f.open({Message(prompt)});
        MessageBubble *bubble = f.list->bubble(QStringLiteral("u1"));
        for (const auto &[name, glyph] : files) {
            auto *chip = bubble->findChild<MessageChip *>(QStringLiteral("message-file-uploads/") + name);
            QVERIFY2(chip, qPrintable(name));
            QCOMPARE(chip->glyph(), glyph);
            QCOMPARE(chip->label(), name);
            // With room beside it, the whole name shows.
            QCOMPARE(chip->shownLabel(), name);
            // In a button's text a single "&" marks a shortcut letter and is not shown. No
            // shortcut may come out of the name, so the sign has to be escaped in the text.
            QVERIFY2(QKeySequence::mnemonic(chip->text()).isEmpty(), qPrintable(name));
        }
    }

    // When signed in, the card offers the download, so the sentence naming the file is left out of
    // the text. Signed out there is no download button, and the sentence stays.
    void researchParagraph_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("shown");
        QTest::newRow("signed in, assistant") << true << false;
        QTest::newRow("signed out") << false << true;
    }

    void researchParagraph()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, shown);
        Message::Data data = makeMessage(QStringLiteral("r1"), QStringLiteral("a1"),
                                         QStringLiteral("Intro\n\nFile: `study.pdf`. You find it in the workspace "
                                                        "under Files.\n\nOutro"),
                                         false).data();
        // The report names the same file as the paragraph in the text.
        data.researchReport = ResearchReport{QStringLiteral("study.pdf"), QStringLiteral("Study"), 3, 4000, 2};
        MessageListFixture f;
        f.open({Message(data)}, 600, 700, signedIn);
        MessageBubble *bubble = f.list->bubble(QStringLiteral("r1"));
        QCOMPARE(bubble->textView()->content().contains(QStringLiteral("File: `study.pdf`")), shown);
        QVERIFY(bubble->findChild<QWidget *>(QStringLiteral("research-report-card")));
        QCOMPARE(bubble->findChild<QWidget *>(QStringLiteral("research-report-download")) != nullptr, signedIn);
    }

    void textSizes_data()
    {
        QTest::addColumn<double>("scale");
        // Each size is 14 pixels times the scale: 14 * 0.875 = 12.25 and 14 * 1.125 = 15.75.
        QTest::addColumn<double>("pixels");
        QTest::newRow("Small") << 0.875 << 12.25;
        QTest::newRow("Medium") << 0.9375 << 13.125;
        QTest::newRow("Default") << 1.0 << 14.0;
        QTest::newRow("Large") << 1.125 << 15.75;
    }

    void textSizes()
    {
        QFETCH(double, scale);
        QFETCH(double, pixels);
        QCOMPARE(chatMessageTextStyle(scale).size, pixels);
        QCOMPARE(chatMessageTextStyle(scale).lineHeight, 1.5);
        MessageListFixture f;
        f.open({makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), QStringLiteral("Hello there"), false)}, 600,
               700, true, scale);
        const QTextBlock block = f.list->bubble(QStringLiteral("r1"))->textView()->document()->begin();
        // The size is taken from the laid-out text, not from the style. It may have passed through
        // points on the way, hence the small tolerance.
        QVERIFY(qAbs(pixelSize(block.charFormat().font()) - pixels) < 0.01);
    }

    // The prompts are the offsets at which each of them is reached, in rising order. In up and
    // down, -1 means that there is no prompt to go to.
    void scrollDecisions_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("prompts");
        QTest::addColumn<bool>("away");
        QTest::addColumn<bool>("above");
        QTest::addColumn<bool>("below");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("at the end") << 1000 << 1000 << QList<int>{0, 500, 995} << false << true << false << 500 << -1;
        QTest::newRow("72 px is not away") << 928 << 1000 << QList<int>{0, 500} << false << true << false << 500 << -1;
        // Away begins at more than 72 px from the end: 1000 - 928 = 72 is not away, 1000 - 927 =
        // 73 is.
        QTest::newRow("73 px is away") << 927 << 1000 << QList<int>{0, 500, 990} << true << true << true << 500 << 990;
        // A prompt 8 px off counts as the one being read: from 508, both 500 and 516 are passed
        // over, so up leads to 0 and nothing is below.
        QTest::newRow("within tolerance") << 508 << 1000 << QList<int>{0, 500, 516} << true << true << false << 0
                                          << -1;
        QTest::newRow("at the top") << 0 << 1000 << QList<int>{0, 500} << true << false << true << -1 << 500;
    }

    void scrollDecisions()
    {
        QFETCH(int, offset);
        QFETCH(int, max);
        QFETCH(QList<int>, prompts);
        QFETCH(bool, away);
        QFETCH(bool, above);
        QFETCH(bool, below);
        QFETCH(int, up);
        QFETCH(int, down);
        const auto marks = chatscroll::marks(offset, max, prompts);
        QCOMPARE(marks.away, away);
        QCOMPARE(marks.hasAbove, above);
        QCOMPARE(marks.hasBelow, below);
        // Offsets are never negative, so -1 can stand for an empty result.
        QCOMPARE(chatscroll::promptTarget(offset, prompts, true).value_or(-1), up);
        QCOMPARE(chatscroll::promptTarget(offset, prompts, false).value_or(-1), down);
    }

    void newMessageAtTheEndKeepsTheEnd()
    {
        MessageListFixture f;
        f.open(sampleChat(40));
        QCOMPARE(f.list->scrollOffset(), f.list->maxScrollOffset());
        // The chat must be longer than the window, or its end would be kept without any scrolling.
        QVERIFY(f.list->maxScrollOffset() > 0);
        f.append(makeMessageAt(QStringLiteral("new"), QStringLiteral("a1"), QStringLiteral("One more question"), true, 100));
        QCOMPARE(f.list->scrollOffset(), f.list->maxScrollOffset());
        QVERIFY(!f.list->isAway());
        QVERIFY(!f.list->hasFresh());
        // The new bubble's bottom is in view.
        MessageBubble *bubble = f.list->bubble(QStringLiteral("new"));
        QVERIFY(bubble && bubble->isVisible());
        QVERIFY(bubbleTop(f.list, QStringLiteral("new")) + bubble->height() <= f.list->column()->viewport()->height());
    }

    void scrolledUpStaysAndLightsTheDot()
    {
        MessageListFixture f;
        f.open(sampleChat(40));
        f.scrollTo(f.list->maxScrollOffset() / 2);
        const int offset = f.list->scrollOffset();
        // A bubble near the middle serves as a mark. The offset alone could stay the same while
        // the rows above changed their height and moved the text.
        const int top = bubbleTop(f.list, QStringLiteral("m20"));
        QVERIFY(f.list->isAway());
        // Being away from the end shows the button but not the dot; the dot needs something new.
        QVERIFY(!f.list->hasFresh());
        QVERIFY(f.list->findChild<QWidget *>(QStringLiteral("jump-to-latest"))->isVisible());
        QVERIFY(!f.list->findChild<QWidget *>(QStringLiteral("jump-fresh"))->isVisible());

        f.append(makeMessageAt(QStringLiteral("new"), QStringLiteral("a1"), QStringLiteral("Anything else?"), false, 100));
        QCOMPARE(f.list->scrollOffset(), offset);
        QCOMPARE(bubbleTop(f.list, QStringLiteral("m20")), top);
        QVERIFY(f.list->hasFresh());
        QVERIFY(f.list->findChild<QWidget *>(QStringLiteral("jump-fresh"))->isVisible());
        // The buttons stand 12 px from the right; the dot lies inside the
        // button's corner, 2 px in from both edges.
        auto *latest = f.list->findChild<QWidget *>(QStringLiteral("jump-to-latest"));
        auto *dot = f.list->findChild<QWidget *>(QStringLiteral("jump-fresh"));
        // Button and dot are both mapped to the list, as they need not share a parent.
        // QRect::right is the last pixel inside, so the edge lies one further.
        const QRect button(latest->mapTo(f.list, QPoint()), latest->size());
        const QRect mark(dot->mapTo(f.list, QPoint()), dot->size());
        QCOMPARE(f.list->width() - (button.right() + 1), 12);
        QCOMPARE(mark.size(), QSize(10, 10));
        QCOMPARE(mark.topRight(), button.topRight() + QPoint(-2, 2));

        // Jumping to the newest reaches the exact end and clears the dot.
        QTest::mouseClick(f.list->findChild<QAbstractButton *>(QStringLiteral("jump-to-latest")), Qt::LeftButton);
        QCOMPARE(f.list->scrollOffset(), f.list->maxScrollOffset());
        QVERIFY(!f.list->hasFresh());
        QVERIFY(!f.list->isAway());
        MessageBubble *last = f.list->bubble(QStringLiteral("new"));
        const int messageGap = 16; // on a narrow window
        // The bubble ends above the viewport's bottom by the column's lower inset and one message
        // gap, so the exact end includes the space under the last message.
        QCOMPARE(bubbleTop(f.list, QStringLiteral("new")) + last->height(),
                 f.list->column()->viewport()->height() - f.list->column()->insets().bottom() - messageGap);
    }

    void growingReplyNeverMovesTheList()
    {
        QList<Message> messages = sampleChat(30);
        // Pending and streaming with no text yet, as a reply is before its first words.
        messages << withFlags(makeMessageAt(QStringLiteral("r"), QStringLiteral("a1"), QString(), false, 100), true,
                              false, true, std::nullopt);
        MessageListFixture f;
        f.open(messages, 600, 700, false);
        // The list stands at its end here, yet it must not follow the growing reply: offset and
        // mark are compared after each word.
        const int offset = f.list->scrollOffset();
        const int top = bubbleTop(f.list, QStringLiteral("m28"));
        QString text;
        bool sawAway = false;
        for (int token = 0; token < 60; ++token) {
            text += QStringLiteral("word%1 ").arg(token);
            // A new paragraph after words 14, 29, 44 and 59 makes the reply grow by height and not
            // only by width.
            if (token % 15 == 14)
                text += QStringLiteral("\n\n");
            f.replace(withFlags(makeMessageAt(QStringLiteral("r"), QStringLiteral("a1"), text, false, 100), true, false,
                                true, std::nullopt));
            QCOMPARE(f.list->scrollOffset(), offset);
            QCOMPARE(bubbleTop(f.list, QStringLiteral("m28")), top);
            if (f.list->isAway() && !sawAway) {
                // The first change that takes the end away shows the button, without news yet.
                sawAway = true;
                QVERIFY(!f.list->hasFresh());
            }
        }
        // Guards the checks in the loop: the reply has to grow enough to push the end away, or
        // they would never have run.
        QVERIFY(sawAway);
        QVERIFY(f.list->hasFresh());
    }

    void promptNavigationLandsExactly()
    {
        MessageListFixture f;
        f.open(sampleChat(200));
        QVERIFY(f.list->findChild<QWidget *>(QStringLiteral("chat-navigation"))->isVisible());
        // Prompt by prompt, up and then down: each lands exactly on its
        // offset, with its bubble 12 px below the top.
        const auto step = [&](bool up) {
            // In the sample chat every second message is a prompt, from m0 on, so the prompt at
            // index 3 is m6.
            const auto target = chatscroll::promptTarget(f.list->scrollOffset(), f.list->promptOffsets(), up);
            // A failure here returns from the lambda only. Qt Test still marks the test as failed,
            // but the loop goes on.
            QVERIFY(target);
            // The index is kept and not the offset: on the way, rows known only by an estimate get
            // measured, which moves the offsets of the prompts after them.
            const qsizetype index = f.list->promptOffsets().indexOf(*target);
            f.list->jumpPrompt(up);
            QCOMPARE(f.list->scrollOffset(), f.list->promptOffsets().at(index));
            QCOMPARE(bubbleTop(f.list, QStringLiteral("m%1").arg(2 * index)), chatscroll::promptReveal);
        };
        for (int i = 0; i < 6; ++i)
            step(true);
        // Far up, where nothing was measured before.
        f.scrollTo(f.list->maxScrollOffset() / 3);
        step(true);
        step(false);
        step(false);
        QVERIFY(f.list->findChild<QAbstractButton *>(QStringLiteral("next-prompt"))->isEnabled());
        // At the end no prompt lies below, so the button for the next one is disabled, while it
        // was enabled just before.
        f.list->jumpToLatest();
        QCOMPARE(f.list->scrollOffset(), f.list->maxScrollOffset());
        QVERIFY(!f.list->findChild<QAbstractButton *>(QStringLiteral("next-prompt"))->isEnabled());
    }

    void longChatBuildsFewBubbles()
    {
        MessageListFixture f;
        f.open(sampleChat(5000), 1280, 800);
        QVERIFY(f.list->bubbleCount() > 0);
        // 5,000 messages, but only the rows near the viewport may have a bubble. The limit is
        // generous, yet far below one bubble per message.
        QVERIFY2(f.list->bubbleCount() < 60, qPrintable(QString::number(f.list->bubbleCount())));
        QVERIFY(f.list->bubble(QStringLiteral("m4999")));
        QVERIFY(!f.list->bubble(QStringLiteral("m0")));
        // Scrolling through keeps it bounded too.
        f.scrollTo(f.list->maxScrollOffset() / 2);
        // Bubbles left behind are deleted later. Without a running event loop that happens only
        // when these events are asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.list->bubbleCount() < 60);
        f.scrollTo(0);
        QVERIFY(f.list->bubble(QStringLiteral("m0")));
        QCOMPARE(f.list->scrollOffset(), 0);
        f.shot(QStringLiteral("messages-long"));
    }

    // The bubbles are built again only when what they show changed: an
    // agent's status changes often, and a reply can take most of a second to
    // lay out. A new name shows in the writing line at once.
    void agentChangesRebuildOnlyWhatTheyShow()
    {
        QList<Message> messages = sampleChat(4);
        // Waiting, so it has a status line with the agent's name in it.
        messages << withFlags(makeMessageAt(QStringLiteral("w"), QStringLiteral("a1"), QString(), false, 10), true, false,
                              false, std::nullopt);
        MessageListFixture f;
        f.open(messages, 600, 700, false);
        // Changes one agent through the workspace, as the app would, then carries out the waiting
        // deletions. After that a guarded pointer shows at once whether a bubble was replaced.
        const auto changeAgent = [&f](const std::function<void(Agent::Changes &)> &change) {
            f.edit([change](const Workspace &workspace) {
                Agent::Changes changes;
                change(changes);
                Workspace::Changes edit;
                edit.agents = QList<Agent>{workspace.agent(QStringLiteral("a1"))->copyWith(changes)};
                return workspace.copyWith(edit);
            });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // The guarded pointer is the probe: it stays set while the view lives and turns null when
        // the bubble is built anew.
        QPointer<MarkdownMessage> text = f.list->bubble(QStringLiteral("m3"))->findChild<MarkdownMessage *>();
        QVERIFY(text);

        // No bubble shows the status, so the laid-out text has to survive the change.
        changeAgent([](Agent::Changes &changes) { changes.status = AgentStatus::paused; });
        QVERIFY(text);
        QCOMPARE(statusText(f.list->bubble(QStringLiteral("w"))), QStringLiteral("a1 is writing …"));

        // The name is shown, so the bubbles are built again and the old view is gone.
        changeAgent([](Agent::Changes &changes) { changes.name = QStringLiteral("Robin"); });
        QVERIFY(!text);
        QCOMPARE(statusText(f.list->bubble(QStringLiteral("w"))), QStringLiteral("Robin is writing …"));
        QVERIFY(f.list->bubble(QStringLiteral("m3"))->findChild<MarkdownMessage *>());
    }

    void openingAtTheEndMakesOnlyTheLastRows_data()
    {
        QTest::addColumn<bool>("wantedBeforeShown");
        QTest::newRow("asked while hidden") << true;
        QTest::newRow("asked once shown") << false;
    }

    // A row's view can be costly (a reply of a megabyte takes most of a second
    // to lay out): going to the end makes the views of the last rows once,
    // and opening a chat at its end none for the rows far above.
    void openingAtTheEndMakesOnlyTheLastRows()
    {
        QFETCH(bool, wantedBeforeShown);
        struct Row : QWidget {
            using QWidget::QWidget;
            QSize sizeHint() const override { return {100, 100}; }
        };
        // Forty rows that count how often each is made. The object stands before the window, so it
        // is destroyed after it and the column never holds a dead pointer.
        struct CountingRows : ColumnRows {
            std::vector<int> made = std::vector<int>(40, 0);
            int rowCount() const override { return 40; }
            QWidget *createRow(int row, QWidget *parent) override
            {
                ++made[size_t(row)];
                return new Row(parent);
            }
            // The estimate equals the real height and there are no gaps, so the total is exactly
            // 4,000 px and no correction after measuring can hide a wrong offset.
            int estimateRow(int, int) const override { return 100; }
            int gapAfter(int) const override { return 0; }
        } rows;
        QWidget window;
        window.resize(400, 300);
        auto *column = new MessageColumn(&window);
        column->setGeometry(0, 0, 400, 300);
        column->setRows(&rows);
        // Asked before the window is shown, the wish has to be kept until the column is laid out
        // for the first time.
        if (wantedBeforeShown)
            column->jumpToEnd(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!wantedBeforeShown)
            column->jumpToEnd(false);
        QCOMPARE(column->offset(), column->maxOffset());
        // With a viewport as high as the column, this is 4,000 - 300 = 3,700.
        QCOMPARE(column->maxOffset(), 40 * 100 - column->viewport()->height());
        for (int row = 0; row < 40; ++row) {
            // A second view for the same row would mean that a costly layout was thrown away and
            // done again.
            QVERIFY2(rows.made[size_t(row)] <= 1, qPrintable(QStringLiteral("row %1").arg(row)));
            // Shown first, the column showed its top until asked.
            if (wantedBeforeShown)
                QVERIFY2(row >= 30 || !rows.made[size_t(row)], qPrintable(QStringLiteral("row %1").arg(row)));
        }
        QCOMPARE(rows.made[39], 1);
    }

    void headerLinesAndNotes()
    {
        MessageListFixture f;
        f.open({});
        auto *empty = f.list->findChild<ThemedLabel *>(QStringLiteral("chat-empty"));
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("a1 is ready. Write what you want to start with."));
        QVERIFY(f.list->findChild<QWidget *>(QStringLiteral("chat-footer-avatar"))->isVisible());
        QVERIFY(!f.list->findChild<ThemedLabel *>(QStringLiteral("chat-context-status"))->isVisible());
        // The flag decides before the text: with false "compact" gives the finished line, with
        // true the same text gives the running one. Both show in the same label.
        f.list->setContextStatus(false, QStringLiteral("compact"));
        auto *status = f.list->findChild<ThemedLabel *>(QStringLiteral("chat-context-status"));
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Context compressed · conversation note active"));
        f.list->setContextStatus(true, QStringLiteral("compact"));
        QCOMPARE(status->text(), QStringLiteral("Updating context …"));

        // The note brings a title in two languages and a function that builds its content for the
        // parent it is given, so the list can make the widget when it needs it.
        auto note = std::make_shared<ChatNote>(ChatNote{0, Text("Memory", "Erinnerung"), [](QWidget *parent) -> QWidget * {
            return new ThemedLabel(QStringLiteral("Likes tea"), TextStyle{}, parent);
        }});
        f.list->addNote(note);
        QVERIFY(f.list->findChild<QWidget *>(QStringLiteral("chat-note")));
        f.append(makeMessageAt(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Hi"), true, 1));
        // The note of position 0 stays above the first message.
        QVERIFY(f.list->findChild<QWidget *>(QStringLiteral("chat-note"))->y() < f.list->bubble(QStringLiteral("u1"))->y());
        QVERIFY(!empty->isVisible() || empty->text().isEmpty());
        f.shot(QStringLiteral("messages-note"));
        QTest::mouseClick(f.list->findChild<QAbstractButton *>(QStringLiteral("chat-note-hide")), Qt::LeftButton);
        // Hiding may delete the note later. The waiting deletions are carried out first, so that
        // the search does not find a widget about to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.list->findChild<QWidget *>(QStringLiteral("chat-note")));
    }

    void looks_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 420;
    }

    void looks()
    {
        QFETCH(int, width);
        // One chat with each look a bubble can have here: finished texts, a prompt with tools and
        // a file, a reply with a list and files, a failed reply and one still streaming.
        QList<Message> messages = sampleChat(6);
        Message::Data prompt = makeMessageAt(QStringLiteral("u9"), QStringLiteral("a1"),
                                             QStringLiteral("Please look at these"), true, 50).data();
        prompt.tools = {QStringLiteral("web_search"), QStringLiteral("calendar")};
        prompt.files = {QStringLiteral("uploads/Quarterly numbers.pdf")};
        messages << Message(prompt);
        Message::Data reply = makeMessageAt(QStringLiteral("r9"), QStringLiteral("a1"),
                                            QStringLiteral("I found **two** things:\n\n- The numbers add up\n- "
                                                           "One receipt is missing"), false, 51).data();
        reply.files = {QStringLiteral("out/summary.md"), QStringLiteral("out/chart.png")};
        messages << Message(reply);
        // Pending and failed together, without a notice and without text, so the bubble shows the
        // general error line.
        messages << withFlags(makeMessageAt(QStringLiteral("f9"), QStringLiteral("a1"), QString(), false, 52), true, true,
                              false, std::nullopt);
        messages << makeMessageAt(QStringLiteral("u10"), QStringLiteral("a1"), QStringLiteral("And now?"), true, 53);
        messages << withFlags(makeMessageAt(QStringLiteral("s9"), QStringLiteral("a1"),
                                            QStringLiteral("Working on it, first the"), false, 54),
                              true, false, true, std::nullopt);
        MessageListFixture f;
        f.open(messages, width, 900);
        // A little above the end, so the picture takes in the failed reply and the chips along
        // with the newest messages.
        f.scrollTo(f.list->maxScrollOffset() - 200);
        f.shot(QStringLiteral("messages"));
        // The streaming reply at the end still has its bubble 200 px further up, as it stays near
        // the viewport.
        QVERIFY(f.list->bubble(QStringLiteral("s9")));
    }
};

// The class stands in a source file and uses Q_OBJECT, so the include of its moc file has to come
// after the whole class.
HALVO_TEST(ChatMessageListTest)
#include "ChatMessageListTest.moc"
