// The workspace through the real root view, clicks and keys only: from the
// chat to the agent's files, into a folder and back out with the back key,
// previews of a Markdown file and a PDF, a folder saved as ZIP under
// Documents/Halvo, and a reply's file chip that opens its preview.
#include "support/RootRoad.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Draws one line of text into a PDF held in memory, so the viewer in the test gets a real document
// and no fixture file is needed.
QByteArray flowPdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter first and then the writer, which completes the
        // document. Reading the buffer before both are gone would give an unfinished PDF.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Q3"));
    }
    return buffer.data();
}

// Answers by folder: a request without a path is the root, with "reports" and "week.md", and any
// other path holds "q3.pdf" alone. Because "week.md" is listed only at the root, its row later
// proves that the folder was left.
Reply flowListing(const FakeAgentService::Request &request)
{
    const QString folder = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    const auto item = [](const char *name, const char *kind) {
        return QJsonObject{{"name", name}, {"kind", kind}, {"size", 10}};
    };
    const QJsonArray entries = folder.isEmpty()
        ? QJsonArray{item("reports", "directory"), item("week.md", "file")}
        : QJsonArray{item("q3.pdf", "file")};
    return Reply::json(200, QJsonObject{{"entries", entries}});
}

} // namespace

class WorkspaceFlowTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // HOME as it was before the test; cleanup() puts it back so that later code in this process
    // does not write into the temporary folder.
    QByteArray savedHome;

private slots:
    void init()
    {
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        // On Linux, Qt looks in this folder for a user's own setting of the Documents location. An
        // empty one makes it fall back to Documents under HOME, where the ZIP is expected.
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    }
    void cleanup()
    {
        qputenv("HOME", savedHome);
        qunsetenv("XDG_CONFIG_HOME");
    }

    void browsesPreviewsAndDownloads()
    {
        RootRoad road;
        road.service.on("GET", QStringLiteral("/v1/agents/a1/files"), &flowListing);
        road.service.on("GET", QStringLiteral("/v1/agents/a1/tool-calls"), Reply::json(200, QJsonObject{}));
        // This answer ignores the requested path, so it serves both the chip's "notes/week.md" and
        // the "week.md" row of the listing.
        road.service.on("GET", QStringLiteral("/v1/agents/a1/files/content"),
                        Reply::json(200, QJsonObject{{"path", "week.md"}, {"encoding", "utf-8"},
                                                     {"content", "**Week**"}}));
        road.service.on("GET", QStringLiteral("/v1/agents/a1/files/download"), [](const FakeAgentService::Request &request) {
            const QString path = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
            return path == QLatin1String("reports/q3.pdf") ? Reply::text(200, flowPdf(), "application/pdf")
                                                            : Reply::text(200, "PK archive", "application/zip");
        });
        Workspace::Data data;
        data.agents = {makeAgent("a1", "c1")};
        Message::Data reply = makeMessage("m1", "a1", "Here is the week.", false).data();
        // The path becomes part of the chip's object name, which is why the click below looks for
        // "message-file-notes/week.md".
        reply.files = {QStringLiteral("notes/week.md")};
        data.messages = MessageList{Message(reply)};
        QVERIFY(road.start(std::move(data), {700, 800}));
        QVERIFY(road.at("/chats"));
        road.router().go(QStringLiteral("/chats/chat/a1"));

        // The chip of a reply opens the file's preview.
        QVERIFY(road.at("/chats/chat/a1"));
        QVERIFY(road.click(QStringLiteral("message-file-notes/week.md")));
        QVERIFY(QTest::qWaitFor([&] { return road.find(QStringLiteral("preview-markdown")); }));
        QVERIFY(road.click(QStringLiteral("preview-back")));
        // The preview must be gone before going on: the same object name is awaited again for the
        // "week.md" row, and a leftover would satisfy that wait too early.
        QVERIFY(QTest::qWaitFor([&] { return !road.find(QStringLiteral("preview-markdown")); }));

        // The agent's files, a folder, and back out with the back key.
        QVERIFY(road.click(QStringLiteral("chat-files")));
        QVERIFY(road.at("/workspaces/a1"));
        QVERIFY(road.click(QStringLiteral("workspace-entry-reports")));
        QVERIFY(road.click(QStringLiteral("workspace-entry-reports/q3.pdf")));
        QVERIFY(QTest::qWaitFor([&] { return road.find(QStringLiteral("report-viewer-pdf")); }));
        QVERIFY(road.click(QStringLiteral("report-viewer-back")));
        QVERIFY(QTest::qWaitFor([&] { return !road.find(QStringLiteral("report-viewer-pdf")); }));
        // The key goes to the widget that has the focus, as a user's key press would, or to the
        // root view when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &road.app(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return road.find(QStringLiteral("workspace-entry-week.md")); }));
        // The location is still the workspace, so the back key left the folder and not the page.
        QCOMPARE(road.location(), QStringLiteral("/workspaces/a1"));

        QVERIFY(road.click(QStringLiteral("workspace-entry-week.md")));
        QVERIFY(QTest::qWaitFor([&] { return road.find(QStringLiteral("preview-markdown")); }));
        QVERIFY(road.click(QStringLiteral("preview-back")));
        QVERIFY(QTest::qWaitFor([&] { return !road.find(QStringLiteral("preview-markdown")); }));

        QVERIFY(road.click(QStringLiteral("workspace-zip-reports")));
        // The archive is named after the folder. The file appears some time after the click, so
        // the test waits for it before reading.
        const QString saved = home.path() + QStringLiteral("/Documents/Halvo/reports.zip");
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(saved); }));
        QFile zip(saved);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QCOMPARE(zip.readAll(), QByteArray("PK archive"));
    }
};

HALVO_TEST(WorkspaceFlowTest)
#include "WorkspaceFlowTest.moc"
