// Opens the chat's message list on a chat of 50 and of 5,000 messages (mixed
// Markdown of realistic lengths) in an offscreen window and streams a
// 2,000-token reply into each, through the real controller.
//
// Reports the time from making the list to its first painted frame, the time
// from each published token to the repaint of the list (99th percentile), and
// the resident memory with 5,000 messages open. A long chat must open about as
// fast as a short one and cost each token the same.
//
// Then opens chats whose newest reply is 1 MB (of words in paragraphs, and of
// words in one paragraph): the time to the first painted frame and the memory
// it took; and the chat of paragraphs once more as the app opens it, the whole
// page in the shell, until it is painted and until the chat, marked read and
// with its agent's tool groups loaded, is quiet again.
#include "application/WorkspaceController.h"
#include "controller/FrameAccess.h"
#include "design/Theme.h"
#include "features/chat/ChatScreen.h"
#include "features/chat/messages/ChatMessageList.h"
#include "features/chat/messages/MessageColumn.h"
#include "markdown/MarkdownMessage.h"
#include "support/ControllerFixture.h"
#include "support/ScreenFixture.h"
#include "ResidentMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace halvo;
using namespace halvo::test;

namespace {

constexpr int tokens = 2'000;

// Records when the watched widget first paints; installed on the whole
// application, when the first of the widgets that `counts` picks does.
class PaintWatch : public QObject {
public:
    bool painted = false;
    qint64 at = 0;
    QElapsedTimer *clock = nullptr;
    std::function<bool(QObject *)> counts = [](QObject *) { return true; };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && counts(watched)) {
            painted = true;
            at = clock->nsecsElapsed();
        }
        return false;
    }
};

QList<Message> chat(int count)
{
    static const QStringList replies = {
        QStringLiteral("Sure. Here is the plan for **tomorrow**:\n\n1. Review the draft\n2. Call the printer\n3. Send "
                       "the invoice to *Maria*\n\nTell me if I should move anything."),
        QStringLiteral("The numbers look fine. The total is `1,284.50 EUR`, which is 4 % above last month."),
        QStringLiteral("## Summary\n\nThe meeting covered three topics. First the budget, which stays as it is. Then "
                       "the new hires: two people start in May. Last, the office move, planned for the summer.\n\n> "
                       "Nothing needs your decision right now.\n\n- Budget: unchanged\n- Hires: two in May\n- Move: "
                       "summer"),
        QStringLiteral("Done."),
        QStringLiteral("```\nname,amount\nrent,1200\npower,85\n```\nThose are the fixed costs I found in the folder. "
                       "Shall I [open the sheet](https://example.com/sheet) or put them into the budget?"),
    };
    static const QStringList prompts = {
        QStringLiteral("What is on my plan for tomorrow?"),
        QStringLiteral("Can you check the invoice numbers against last month?"),
        QStringLiteral("Summarise the meeting notes for me, please."),
        QStringLiteral("Thanks!"),
        QStringLiteral("Which fixed costs do we have?"),
    };
    QList<Message> messages;
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        messages << makeMessageAt(QStringLiteral("m%1").arg(i), QStringLiteral("a1"),
                                  user ? prompts[(i / 2) % prompts.size()] : replies[(i / 2) % replies.size()], user, i);
    }
    return messages;
}

QString token(int i)
{
    if (i % 97 == 96)
        return QStringLiteral("\n\n- item %1 ").arg(i);
    if (i % 41 == 40)
        return QStringLiteral("**bold%1** ").arg(i);
    if (i % 60 == 59)
        return QStringLiteral("\n\n");
    return QStringLiteral("word%1 ").arg(i);
}

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[qMin(values.size() - 1, qsizetype(p * double(values.size())))];
}

// Stores a workspace whose only chat, with agent "a1", holds `messages`.
void storeChat(ControllerFixture &f, QList<Message> messages)
{
    Workspace::Data data;
    data.onboardingCompleted = true;
    data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
    data.messages = std::move(messages);
    f.store(Workspace(data));
}

// A desktop-sized window for the chat's message list, with the clock and the
// watch that time the list's paints.
struct ChatWindow {
    ChatWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 820);
        watch.clock = &clock;
    }

    // Makes the list of "a1"'s chat, shows it and waits for its first paint.
    void open(AppContext &app)
    {
        auto *list = new ChatMessageList(app, QStringLiteral("a1"), &window);
        list->column()->viewport()->installEventFilter(&watch);
        window.layout()->addWidget(list);
        window.show();
        waitForPaint();
    }

    void waitForPaint()
    {
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QWidget window;
    QElapsedTimer clock;
    PaintWatch watch;
};

struct Run {
    double openMs = 0;
    double tokenP99Ms = 0;
    double rssMb = 0;
};

Run measure(int count, bool stream)
{
    Run run;
    ControllerFixture f;
    QList<Message> messages = chat(count);
    Message::Data reply = makeMessageAt(QStringLiteral("reply"), QStringLiteral("a1"), QString(), false, count).data();
    reply.pending = true;
    reply.streaming = true;
    messages << Message(reply);
    storeChat(f, std::move(messages));
    auto &controller = f.build();
    AppContext app;
    app.workspace = &controller;

    ChatWindow w;
    // Connected before the list, so a token's time starts before the list acts on it.
    qint64 published = 0;
    bool recording = false;
    QObject::connect(&controller, &WorkspaceController::changed, &w.window, [&] {
        if (!recording)
            return;
        published = w.clock.nsecsElapsed();
        w.watch.painted = false;
    });
    w.clock.start();
    w.open(app);
    run.openMs = double(w.watch.at) / 1e6;
    run.rssMb = residentMb();
    if (!stream)
        return run;

    QList<double> waits;
    recording = true;
    QString text;
    for (int i = 0; i < tokens; ++i) {
        text += token(i);
        Message::Data next = reply;
        next.text = text;
        const Message message(next);
        await(FrameAccess::change(controller, [message](const Workspace &workspace) {
            return *workspace.withMessage(message.id(), message);
        }));
        w.waitForPaint();
        waits << double(w.watch.at - published) / 1e6;
    }
    run.tokenP99Ms = percentile(waits, 0.99);
    return run;
}

// 1 MB of words; a paragraph break after every 80 words unless `oneParagraph`.
QString hugeReply(bool oneParagraph)
{
    static const QStringList words = {QStringLiteral("the"),      QStringLiteral("measurement"), QStringLiteral("shows"),
                                      QStringLiteral("a"),        QStringLiteral("steady"),      QStringLiteral("trend"),
                                      QStringLiteral("across"),   QStringLiteral("all"),         QStringLiteral("runs"),
                                      QStringLiteral("of"),       QStringLiteral("this"),        QStringLiteral("week")};
    QString text;
    text.reserve(1 << 20);
    for (int i = 0; text.size() < (1 << 20); ++i) {
        text += words[i % words.size()];
        text += !oneParagraph && i % 80 == 79 ? QStringLiteral("\n\n") : QStringLiteral(" ");
    }
    return text;
}

// 1 MB in the proportions of a long real answer: headings, paragraphs with
// emphasis, code spans and links, lists nested three deep, quotes, code
// blocks, tables of a few rows and now and then one of several hundred.
QString mixedHugeReply()
{
    QString text;
    text.reserve((1 << 20) + 64 * 1024);
    for (int section = 0; text.size() < (1 << 20); ++section) {
        text += QStringLiteral("## %1. Findings of run %1\n\n").arg(section);
        text += QStringLiteral("The measurements of run %1 show **a clear trend**: the *median* latency fell from "
                               "`41 ms` to `29 ms` after the change, see [the report](https://example.com/r/%1) and "
                               "https://example.com/raw/%1. The tail stayed flat, and _no_ regression showed in any "
                               "of the nightly builds that ran against the same data.\n\n")
                    .arg(section);
        text += QStringLiteral("- the first point with **bold** words\n  - a detail of it\n    - and a detail of "
                               "the detail, with a [link](https://example.com/d/%1)\n- the second point, rather "
                               "longer, so that it takes two lines in a message of the usual width\n\n")
                    .arg(section);
        text += QStringLiteral("1. measure\n2. change the code\n3. measure again\n\n");
        text += QStringLiteral("> Note: these numbers come from one machine; *treat them with care*.\n\n");
        text += QStringLiteral("```cpp\n");
        for (int line = 0; line < 10; ++line)
            text += QStringLiteral("auto value%1 = compute(input[%1], factor * %1); // step %1\n").arg(line);
        text += QStringLiteral("```\n\n");
        const int rows = section % 10 == 9 ? 400 : 6;
        text += QStringLiteral("| metric | before | after | note |\n|---|---|---|---|\n");
        for (int row = 0; row < rows; ++row)
            text += QStringLiteral("| m%1 | %2 ms | %3 ms | **ok** |\n").arg(row).arg(40 + row % 50).arg(28 + row % 50);
        text += QStringLiteral("\n---\n\n");
    }
    return text;
}

struct BigRun {
    double openMs = 0;
    double addedMb = 0;
    // A long reply is built in slices after the first paint: until it is
    // whole, the longest turn of the event loop meanwhile, and the memory then.
    double wholeMs = 0;
    double longestTurnMs = 0;
    double wholeAddedMb = 0;
};

BigRun measureHugeReply(const QString &reply)
{
    BigRun run;
    ControllerFixture f;
    QList<Message> messages = chat(50);
    messages << makeMessageAt(QStringLiteral("huge"), QStringLiteral("a1"), reply, false, 50);
    storeChat(f, std::move(messages));
    auto &controller = f.build();
    AppContext app;
    app.workspace = &controller;

    ChatWindow w;
    const double before = residentMb();
    w.clock.start();
    w.open(app);
    run.openMs = double(w.watch.at) / 1e6;
    run.addedMb = residentMb() - before;
    const auto building = [&w] {
        const QList<MarkdownMessage *> views = w.window.findChildren<MarkdownMessage *>();
        return std::any_of(views.begin(), views.end(), [](MarkdownMessage *view) { return !view->isComplete(); });
    };
    while (building()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        run.longestTurnMs = std::max(run.longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
    }
    run.wholeMs = double(w.clock.nsecsElapsed()) / 1e6;
    run.wholeAddedMb = residentMb() - before;
    return run;
}

struct ShellRun {
    double openMs = 0;
    double quietMs = 0;
};

ShellRun measureHugeReplyInShell()
{
    ShellRun run;
    ScreenFixture s;
    Workspace::Data data;
    // Unread, as a chat with a new reply is: opening it marks it read.
    data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"), 1)};
    data.messages = chat(50);
    data.messages << makeMessageAt(QStringLiteral("huge"), QStringLiteral("a1"), hugeReply(false), false, 50);
    const Workspace workspace = s.account(data);
    // The page loads the agent's tool groups as it opens.
    const QString toolGroups = QStringLiteral("/v1/agents/a1/tool-groups");
    s.service.on("GET", toolGroups, FakeAgentService::Reply::json(200, QJsonDocument::fromJson(R"({"groups": [
        {"id": "web.search", "label": "Web search", "keywords": ["web"], "status": "AVAILABLE"}]})").object()));
    QElapsedTimer clock;
    PaintWatch watch;
    watch.clock = &clock;
    // The message list's viewport, wherever the page puts it.
    watch.counts = [](QObject *watched) {
        return watched->parent() && watched->parent()->objectName() == QLatin1String("conversation");
    };
    qApp->installEventFilter(&watch);
    clock.start();
    s.open(QStringLiteral("/chats/chat/a1"), workspace, 1400);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.openMs = double(watch.at) / 1e6;
    auto *page = qobject_cast<ChatScreen *>(s.page());
    while (s.controller->value()->agent(QStringLiteral("a1"))->unread() != 0 || !page || page->toolGroups().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    run.quietMs = double(clock.nsecsElapsed()) / 1e6;
    qApp->removeEventFilter(&watch);
    return run;
}

void reportOpenAndTokens()
{
    QList<double> open50, open5000;
    for (int i = 0; i < 3; ++i) {
        open50 << measure(50, false).openMs;
        open5000 << measure(5000, false).openMs;
    }
    const Run small = measure(50, true);
    const Run large = measure(5000, true);
    const double openSmall = percentile(open50, 0.5);
    const double openLarge = percentile(open5000, 0.5);
    std::printf("open, 50 messages:          %8.1f ms\n", openSmall);
    std::printf("open, 5,000 messages:       %8.1f ms\n", openLarge);
    std::printf("token to repaint p99, 50:   %8.2f ms\n", small.tokenP99Ms);
    std::printf("token to repaint p99, 5000: %8.2f ms\n", large.tokenP99Ms);
    std::printf("resident memory, 5,000:     %8.1f MB\n", large.rssMb);
    std::printf("RESULT open_ratio=%.2f token_p99_ratio=%.2f rss_mb=%.1f\n", openLarge / openSmall,
                large.tokenP99Ms / small.tokenP99Ms, large.rssMb);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    applyTheme(halvoTheme(Brightness::light));
    measure(50, false); // warm up fonts and caches
    const bool hugeOnly = argc > 1 && qstrcmp(argv[1], "huge") == 0;

    // `bench_chat huge` measures only the chats with a reply of a megabyte.
    if (!hugeOnly)
        reportOpenAndTokens();

    const QList<std::pair<const char *, QString>> replies{{"paragraphs", hugeReply(false)},
                                                         {"one_paragraph", hugeReply(true)},
                                                         {"mixed", mixedHugeReply()}};
    for (const auto &[name, reply] : replies) {
        BigRun best{1e18, 0};
        for (int i = 0; i < 3; ++i) {
            const BigRun run = measureHugeReply(reply);
            if (run.openMs < best.openMs)
                best = run;
        }
        std::printf("newest reply of 1 MB (%s): open %.1f ms, %.1f MB more memory; whole after %.1f ms (longest "
                    "turn meanwhile %.1f ms), %.1f MB more memory then\n",
                    name, best.openMs, best.addedMb, best.wholeMs, best.longestTurnMs, best.wholeAddedMb);
        std::printf("RESULT huge_reply=%s open_ms=%.1f added_mb=%.1f whole_ms=%.1f longest_turn_ms=%.1f "
                    "whole_added_mb=%.1f\n",
                    name, best.openMs, best.addedMb, best.wholeMs, best.longestTurnMs, best.wholeAddedMb);
    }
    ShellRun shell{1e18, 1e18};
    for (int i = 0; i < 3; ++i) {
        const ShellRun run = measureHugeReplyInShell();
        shell.openMs = std::min(shell.openMs, run.openMs);
        shell.quietMs = std::min(shell.quietMs, run.quietMs);
    }
    std::printf("newest reply of 1 MB, the chat page in the shell: painted %.1f ms, marked read and quiet %.1f ms\n",
                shell.openMs, shell.quietMs);
    std::printf("RESULT huge_reply=shell open_ms=%.1f quiet_ms=%.1f\n", shell.openMs, shell.quietMs);
    return 0;
}
