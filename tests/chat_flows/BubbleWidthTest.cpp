// Bubbles as wide as their text: a message just sent and every message of a
// chat opened again is laid out at the width the chat really has, not at the
// width a widget has before its layout placed it.
#include "chat_flows/ChatFlowSupport.h"
#include "features/chat/messages/ChatMessageList.h"
#include "markdown/MarkdownMessage.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

using namespace halvo;
using namespace halvo::test;

namespace {

// The width the bubble's text takes on one line, from a copy of its document
// laid out without a width limit.
int naturalWidth(MarkdownMessage *text)
{
    std::unique_ptr<QTextDocument> copy(text->document()->clone());
    copy->setTextWidth(-1);
    return int(std::ceil(copy->idealWidth()));
}

} // namespace

class BubbleWidthTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFlow> f;

    // Every bubble of the chat shows its short text on one line.
    void checkBubbles(const QStringList &ids)
    {
        auto *page = f->s->window().findChild<ChatScreen *>();
        QVERIFY(page);
        for (const QString &id : ids) {
            MessageBubble *bubble = page->messageList()->bubble(id);
            QVERIFY2(bubble, qPrintable(id));
            MarkdownMessage *text = bubble->textView();
            QVERIFY2(text, qPrintable(id));
            const int natural = naturalWidth(text);
            QVERIFY2(text->width() >= natural,
                     qPrintable(QStringLiteral("%1: %2 px for a text of %3 px").arg(id).arg(text->width()).arg(natural)));
            QCOMPARE(text->document()->firstBlock().layout()->lineCount(), 1);
        }
    }

private slots:
    void init() { f = std::make_unique<ChatFlow>(); }
    void cleanup() { f.reset(); }

    void sentAndReopenedBubblesFitTheirText()
    {
        f->s->service.on("POST", pagePath,
                         Reply::events({{sse({step("1", "run", "run-1"),
                                              step("2", "done", json(R"({"reply": {"text": "Glad to help."}})"))})}}));
        Workspace::Data data;
        data.messages = {question(QStringLiteral("q1"), QStringLiteral("What is on today?")),
                         reply(serviceId(1), QStringLiteral("A walk by the river and lunch at noon."))};
        ChatScreen *page = f->open(data, 1280);
        QTRY_VERIFY(page->messageList()->bubble(serviceId(1)));
        checkBubbles({QStringLiteral("q1"), serviceId(1)});

        const QString sent = QStringLiteral("Please book a table for two.");
        QVERIFY(f->s->type(QStringLiteral("message-input"), sent));
        QVERIFY(f->s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(!page->isSending());
        QStringList ids;
        for (const Message &message : f->s->controller->value()->conversation(QStringLiteral("a1")))
            ids << message.id();
        QCOMPARE(ids.size(), 4);
        checkBubbles(ids);

        f->s->router().go(QStringLiteral("/chats"));
        QTRY_VERIFY(!f->s->window().findChild<ChatScreen *>());
        f->s->router().go(QStringLiteral("/chats/chat/a1"));
        QTRY_VERIFY(f->s->window().findChild<ChatScreen *>());
        QTRY_VERIFY(f->s->window().findChild<ChatScreen *>()->messageList()->bubble(ids.last()));
        checkBubbles(ids);
    }
};

HALVO_TEST(BubbleWidthTest)
#include "BubbleWidthTest.moc"
