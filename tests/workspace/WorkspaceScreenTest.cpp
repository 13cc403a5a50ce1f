// The workspace browser against the fake service: folders, the back key, the
// executions of one answer, downloading a folder as ZIP into
// Documents/Halvo, and each kind of preview.
#include "application/WorkspaceController.h"
#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/LazyRows.h"
#include "design/PreviewText.h"
#include "design/ResearchReportViewer.h"
#include "design/ThemedLabel.h"
#include "design/WorkspacePreviews.h"
#include "features/workspace/WorkspaceScreen.h"
#include "l10n/Language.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QClipboard>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPinchGesture>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// The tests use these routes twice: to register the service's answers and to look up the requests
// that reached it. Both sides need exactly the same string.
const QString filesPath = QStringLiteral("/v1/agents/a1/files");
const QString callsPath = QStringLiteral("/v1/agents/a1/tool-calls");
const QString contentPath = QStringLiteral("/v1/agents/a1/files/content");
const QString downloadPath = QStringLiteral("/v1/agents/a1/files/download");

// Builds one item of a listing. The size may be left out, as it is for directories and links.
QJsonObject entry(const char *name, const char *kind, int size = 0)
{
    return {{"name", name}, {"kind", kind}, {"size", size}};
}

// A small workspace: a folder "reports" with "2024" in it, and some files.
Reply listing(const FakeAgentService::Request &request)
{
    // Full decoding turns escaped characters back into plain text, so the folder can be compared
    // with names such as "reports". The root is asked for without a path and gives an empty
    // string.
    const QString folder = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    QJsonArray entries;
    bool truncated = false;
    if (folder.isEmpty()) {
        // The root has one entry of each kind: directory, file and link. It is also the only
        // listing marked as truncated, so the tests can check that the note appears here and is
        // gone one folder down.
        entries = {entry("reports", "directory"), entry("week.md", "file", 120), entry("latest", "link")};
        truncated = true;
    } else if (folder == QLatin1String("reports")) {
        // The endings are in capitals on purpose of the checks below: opening these files works
        // only if the kind is told without regard to case. A folder not named here, such as
        // "reports/2024", keeps the empty list and leads to the empty state.
        entries = {entry("2024", "directory"), entry("q3.PDF", "file", 4000), entry("sun.JPEG", "file", 900)};
    }
    return Reply::json(200, QJsonObject{{"entries", entries}, {"truncated", truncated}});
}

QByteArray pdfBytes()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter is destroyed before the writer, and both before the buffer is read; only
        // then is the PDF complete.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Report"));
    }
    return buffer.data();
}

// Encodes a small one-coloured picture as PNG in memory. The picture tests serve it under a JPEG
// name, and the zoom test decodes it directly.
QByteArray pngBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows. So a row
// starts with a new service, an empty home and a request log at zero, and the request counts below
// refer to that row alone.
class WorkspaceScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> s;
    // Held by pointer so that each test gets a new folder and cleanup() can choose the moment it
    // is deleted, after the fixture.
    std::unique_ptr<QTemporaryDir> home;
    QByteArray savedHome;

    // Registers the listing and an empty call log, opens the page and waits for the root's
    // "reports" row. Answers for contents and downloads are left to the test, which must register
    // them before it taps a row.
    void openFiles(const QString &location = QStringLiteral("/workspaces/a1"))
    {
        s->service.on("GET", filesPath, &listing);
        s->service.on("GET", callsPath, Reply::json(200, QJsonObject{{"calls", QJsonArray()}}));
        s->open(location);
        QTRY_VERIFY(s->find(QStringLiteral("workspace-entry-reports")));
    }
    QString pathLine() const { return s->find<ThemedLabel>(QStringLiteral("workspace-path"))->text(); }
    // The folders asked for, in order of the requests, with an empty string for the root. Repeats
    // are kept, so the list shows when a folder was read again.
    QStringList listedFolders() const
    {
        QStringList folders;
        for (const auto &request : s->service.requestsTo("GET", filesPath))
            folders << request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
        return folders;
    }
    // Sends Escape to the focused widget, or to the page when nothing has the focus. A widget that
    // does not handle the key passes it on to its parent, so the press can reach the screen from a
    // row or button.
    void pressBack()
    {
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : s->page();
        QTest::keyClick(focus, Qt::Key_Escape);
    }

private slots:
    void init()
    {
        // Downloads go to the documents folder of a home of our own.
        home = std::make_unique<QTemporaryDir>();
        // HOME has to be saved before the next line replaces it, as cleanup() restores it from
        // here.
        savedHome = qgetenv("HOME");
        qputenv("HOME", home->path().toUtf8());
        // Qt on Linux reads a user's own Documents location from a file in this folder. With
        // nothing there, Documents falls back to the one under the temporary HOME, where the
        // download test looks for its ZIP.
        qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toUtf8());
        // Created last, so that whatever the fixture looks up while starting already sees the
        // temporary home. The language is fixed to English because the tests compare whole
        // sentences.
        s = std::make_unique<ScreenFixture>("en");
    }
    void cleanup()
    {
        // The reverse of init(): the screen goes first, while its home still exists, then the
        // environment is put back, and the folder is deleted from disk at the end.
        s.reset();
        qputenv("HOME", savedHome);
        qunsetenv("XDG_CONFIG_HOME");
        home.reset();
    }

    void walksFoldersAndGoesBack()
    {
        openFiles();
        QCOMPARE(pathLine(), QStringLiteral("/workspace"));
        // At the root there is no parent folder to go up to, so the button is there but disabled.
        QVERIFY(!s->find(QStringLiteral("workspace-up"))->isEnabled());
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("workspace-title"))->text(), QStringLiteral("a1 · Workspace"));
        // After the entries, the note that the service cut the list.
        QVERIFY(s->find(QStringLiteral("workspace-truncated")));
        // A row's name and what it is stand together in its middle.
        QWidget *row = s->find(QStringLiteral("workspace-entry-reports"));
        QTRY_VERIFY(row->isVisible());
        auto *name = row->findChild<QWidget *>(QStringLiteral("workspace-entry-title"));
        auto *kind = row->findChild<QWidget *>(QStringLiteral("workspace-entry-subtitle"));
        QVERIFY(name && kind);
        // The gap between the bottom of the name and the top of the kind may be at most 4 pixels.
        QVERIFY(kind->y() - (name->y() + name->height()) <= 4);
        // Compares the space above the name with the space below the kind. In a row 60 pixels high
        // with the name at 12 and the kind at 32, 16 pixels high, the space below is 60 - 32 - 16
        // = 12, equal to the space above; 2 pixels of difference are allowed for rounding.
        QVERIFY(qAbs(name->y() - (row->height() - kind->y() - kind->height())) <= 2);
        s->shot(QStringLiteral("workspace-files"));
        // A link has no download and opens nothing.
        QVERIFY(!s->find(QStringLiteral("workspace-download-latest")));
        QVERIFY(s->tap(QStringLiteral("workspace-entry-latest")));
        QVERIFY(s->service.requestsTo("GET", contentPath).isEmpty());
        // Still only the root's first listing: the tap on the link was not taken for a step into a
        // folder.
        QCOMPARE(listedFolders(), QStringList{QString()});

        QVERIFY(s->tap(QStringLiteral("workspace-entry-reports")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-entry-reports/2024")));
        // The listing of "reports" is not marked as truncated, so the note must not stay over from
        // the root.
        QVERIFY(!s->find(QStringLiteral("workspace-truncated")));
        QVERIFY(s->tap(QStringLiteral("workspace-entry-reports/2024")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-files-empty")));
        QCOMPARE(pathLine(), QStringLiteral("/workspace/reports/2024"));
        QVERIFY(s->click(QStringLiteral("workspace-up")));
        QTRY_COMPARE(pathLine(), QStringLiteral("/workspace/reports"));
        // Each listing on its own connection: wait for this one before the next.
        QTRY_COMPARE(listedFolders().size(), 4);
        pressBack();
        QTRY_COMPARE(pathLine(), QStringLiteral("/workspace"));
        // Going up and going back both ask the service again, so "reports" and the root each
        // appear twice.
        QTRY_COMPARE(listedFolders(), (QStringList{"", "reports", "reports/2024", "reports", ""}));
        // The log was read once, at the start.
        QCOMPARE(s->service.requestsTo("GET", callsPath).size(), 1);
        // At the root the same key has no folder left to leave, so it leaves the workspace for the
        // chats.
        pressBack();
        QTRY_COMPARE(s->location(), QStringLiteral("/chats"));
    }

    void executionsOfOneAnswer()
    {
        s->service.on("GET", filesPath, &listing);
        s->service.on("GET", callsPath, Reply::json(200, QJsonObject{{"calls", QJsonArray()}}));
        // The run id alone, without a tab parameter, opens the executions. It holds an escaped
        // space to check the whole way: "r%201" is decoded from the location, encoded again for
        // the request, and must arrive as "r 1", neither cut at the space nor escaped twice.
        s->open(QStringLiteral("/workspaces/a1?runId=r%201"));
        auto *screen = qobject_cast<WorkspaceScreen *>(s->page());
        QVERIFY(screen);
        QVERIFY(screen->executionsShown());
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("workspace-title"))->text(),
                 QStringLiteral("Executions of this answer"));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-calls-empty")));
        QCOMPARE(s->find<EmptyState>(QStringLiteral("workspace-calls-empty"))->title(),
                 QStringLiteral("No tool calls for this answer"));
        QCOMPARE(s->service.requestsTo("GET", callsPath).first().query.queryItemValue(QStringLiteral("runId"), QUrl::FullyDecoded),
                 QStringLiteral("r 1"));
    }

    void executionRowsShowStatusAndOutput()
    {
        s->service.on("GET", filesPath, &listing);
        // Two calls with awkward data: the first failed, has cut output and a time that cannot be
        // parsed, the second is pending and has no time at all. Both must still become rows.
        s->service.on("GET", callsPath, Reply::json(200, QByteArray(R"({"calls": [ {"name": "workspace.bash", "input": {"command": "make"}, "result": {"exitCode": 2, "truncated": true, "stdout": "error: x"}, "createdAt": "not a time"}, {"name": "web.search", "input": {"query": "q"}, "result": {"status": "pending"}}]})")));
        s->open(QStringLiteral("/workspaces/a1?tab=executions"));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-1")));
        // One subtitle joins both facts of the result, the exit code and the cut output.
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("workspace-call-0-subtitle"))->text(),
                 QStringLiteral("Exit code 2 · output truncated"));
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("workspace-call-1-title"))->text(), QStringLiteral("web.search"));
        // The output is not there until the row is opened; the tap on the header brings it.
        QVERIFY(!s->find(QStringLiteral("workspace-call-0-output")));
        QVERIFY(s->tap(QStringLiteral("workspace-call-0-header")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-0-output")));
        s->shot(QStringLiteral("workspace-executions"));
        // Switching the language while the page is open must retranslate rows that already exist,
        // without loading the log again by hand.
        s->switchLanguage("de");
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("workspace-call-1-subtitle"))->text(),
                 QStringLiteral("Ausführung noch nicht bestätigt"));
    }

    // The output is 12-pixel monospace at a line height of 1.5, in a box as
    // tall as its lines (at most 320 pixels) that scrolls beyond, whatever
    // the app's style gives text fields.
    void executionOutputFitsItsLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("scrolls");
        // At 18 pixels a line, one line needs 18 pixels and six need 108, both below the limit of
        // 320. The 200 lines need 3,600, so only they may scroll.
        QTest::newRow("one line") << 1 << false;
        QTest::newRow("a few lines") << 6 << false;
        QTest::newRow("a long log") << 200 << true;
    }
    void executionOutputFitsItsLines()
    {
        QFETCH(int, lines);
        QFETCH(bool, scrolls);
        // The app's style, which gives text fields a font size and padding of their own.
        applyTheme(halvoTheme(Brightness::light));
        QStringList output;
        for (int i = 0; i < lines; ++i)
            output << QStringLiteral("line %1").arg(i);
        const QJsonObject call{{"name", "workspace.bash"},
                               {"input", QJsonObject{{"command", "ls"}}},
                               {"result", QJsonObject{{"exitCode", 0}, {"stdout", output.join(u'\n')}}}};
        s->service.on("GET", filesPath, &listing);
        s->service.on("GET", callsPath, Reply::json(200, QJsonObject{{"calls", QJsonArray{call}}}));
        s->open(QStringLiteral("/workspaces/a1?tab=executions"));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-0-header")));
        QVERIFY(s->tap(QStringLiteral("workspace-call-0-header")));
        auto *box = s->find<PreviewText>(QStringLiteral("workspace-call-0-output"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // Rows are made for the visible part once the box is laid out, so the first row is awaited
        // before anything is measured.
        QTRY_VERIFY(box->rowWidget(0));
        // QFontInfo tells the font that is really used, not the one asked for, so a size forced by
        // the app's style would show up here.
        QCOMPARE(QFontInfo(box->lineFont()).pixelSize(), 12);
        // The lines as laid out: 18 pixels apart, each as tall.
        if (lines > 1) {
            QTRY_VERIFY(box->rowWidget(1));
            // The distance between the tops of two neighbouring rows is the line height: 12 pixels
            // times 1.5 is 18.
            QCOMPARE(box->rowWidget(1)->y() - box->rowWidget(0)->y(), 18);
        }
        QCOMPARE(box->rowWidget(0)->height(), 18);
        // A scroll bar's maximum is above zero only when the content is taller than the view.
        // Checking the range as well as the visibility tells a hidden bar from one that is not
        // needed.
        QCOMPARE(box->verticalScrollBar()->maximum() > 0, scrolls);
        QTRY_COMPARE(box->verticalScrollBar()->isVisible(), scrolls);
        // The limit holds for the box with its frame, so it is measured on the parent and not on
        // the text view inside.
        QVERIFY(box->parentWidget()->height() <= 320);
        // Nor is a short output's box taller than its lines; the row below
        // it makes room for all of it.
        if (!scrolls)
            QCOMPARE(box->viewport()->height(), lines * 18);
        QWidget *row = s->find(QStringLiteral("workspace-call-0"));
        // The row takes its new height some time after the tap. The wait ends when it equals what
        // the row itself asks for at its present width.
        QTRY_COMPARE(row->height(), row->heightForWidth(row->width()));
        // The bottom edge of the box must lie inside the details area; otherwise its last lines
        // would be clipped.
        QVERIFY(box->parentWidget()->geometry().bottom() < s->find(QStringLiteral("workspace-call-0-details"))->height());
        s->shot(QStringLiteral("workspace-output"));
    }

    // A long log makes rows only for what is in view; an opened row pushes
    // the rows below down and stays open when it scrolls away and back.
    void longLogsOpenRowsInPlace()
    {
        QJsonArray calls;
        for (int i = 0; i < 2000; ++i)
            calls.append(QJsonObject{{"name", "workspace.bash"},
                                     {"input", QJsonObject{{"command", QStringLiteral("echo %1").arg(i)}}},
                                     {"result", QJsonObject{{"exitCode", 0}, {"stdout", "a\nb\nc"}}}});
        s->service.on("GET", filesPath, &listing);
        s->service.on("GET", callsPath, Reply::json(200, QJsonObject{{"calls", calls}}));
        s->open(QStringLiteral("/workspaces/a1?tab=executions"));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-1-header")));
        auto *list = s->find<LazyRows>(QStringLiteral("workspace-calls-list"));
        // 2,000 calls were loaded, yet fewer than 30 rows may exist as widgets.
        QVERIFY(list->liveCount() < 30);
        QVERIFY(s->tap(QStringLiteral("workspace-call-1-header")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-1-output")));
        QWidget *open = s->find(QStringLiteral("workspace-call-1"));
        QTRY_COMPARE(open->height(), open->heightForWidth(open->width()));
        // The next row starts exactly where the opened one ends, with neither an overlap nor a
        // gap.
        QCOMPARE(s->find(QStringLiteral("workspace-call-2"))->y(), open->y() + open->height());

        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-1999")));
        // Row 1 no longer exists once it is out of view. The output found after scrolling back
        // therefore belongs to a newly made row, so the open state has to be kept outside the
        // row's widget.
        QVERIFY(!s->find(QStringLiteral("workspace-call-1")));
        list->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-1-output")));
    }

    // A megabyte of command and 4 MB of output: the command is cut for show;
    // the output makes rows only for what is in view, carries a line of
    // megabytes on in rows of 4,000 characters, and copies as it came.
    void hugeCallsShowBounded_data()
    {
        QTest::addColumn<QString>("printed");
        // 4 << 20 is 4,194,304 characters. In rows of 4,000 this single line fills 1,049 rows
        // before the last one, "end".
        QTest::newRow("one line of 4 MB") << QString(4 << 20, u'o') + QStringLiteral("\nend");
        QString lines;
        lines.reserve(4 << 20);
        // The number is padded to eight digits, so each line is 14 characters long with its line
        // break, and the loop stops after 299,594 lines.
        for (int k = 0; lines.size() < (4 << 20); ++k)
            lines += QStringLiteral("line %1\n").arg(k, 8, 10, QLatin1Char('0'));
        QTest::newRow("4 MB of short lines") << lines + QStringLiteral("end");
        // A row of 4,000 characters never ends inside a character.
        QString pairs;
        // Each round adds three UTF-16 units: the letter and the two halves of the emoji. A cut
        // after 8,000 units would fall between two halves, since 8,000 = 3 × 2,666 + 2, so that
        // row has to end one unit earlier.
        for (int k = 0; k < 3000; ++k)
            pairs += QStringLiteral("a\U0001F600");
        QTest::newRow("a long line of surrogate pairs") << pairs + QStringLiteral("\nend");
    }
    void hugeCallsShowBounded()
    {
        QFETCH(QString, printed);
        const QJsonObject call{{"name", "workspace.bash"},
                               {"input", QJsonObject{{"command", QString(1 << 20, u'c')}}},
                               {"result", QJsonObject{{"exitCode", 0}, {"stdout", printed}}}};
        s->service.on("GET", filesPath, &listing);
        s->service.on("GET", callsPath, Reply::json(200, QJsonObject{{"calls", QJsonArray{call}}}));
        s->open(QStringLiteral("/workspaces/a1?tab=executions"));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-0-header")));
        // The title is made from the command of 1,048,576 characters, so it needs a limit of its
        // own, tighter than that of the opened command.
        QVERIFY(s->find<ThemedLabel>(QStringLiteral("workspace-call-0-title"))->text().size() <= 1000);
        QVERIFY(s->tap(QStringLiteral("workspace-call-0-header")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-call-0-output")));
        const QString command = s->find<QLabel>(QStringLiteral("workspace-call-0-command"))->text();
        QVERIFY(command.size() <= 10000);
        // The mark at the end shows that the command was cut; it counts towards the 10,000
        // characters.
        QVERIFY(command.endsWith(QChar(0x2026)));
        auto *output = s->find<PreviewText>(QStringLiteral("workspace-call-0-output"));
        QTRY_VERIFY(output->isVisible() && output->rowWidget(0));
        QVERIFY(output->liveCount() < 30);
        // The last row is the real last line, so the output is all reachable although only a few
        // rows exist at a time.
        QCOMPARE(output->shownLine(output->lineCount() - 1), QStringLiteral("end"));
        for (int row = 0; row < output->lineCount(); ++row) {
            const QString shown = output->shownLine(row);
            QVERIFY(shown.size() <= 4000);
            // The empty check comes first because front() must not be called on an empty string. A
            // row beginning with a low surrogate would mean that the cut before it split a
            // character.
            QVERIFY(shown.isEmpty() || !shown.front().isLowSurrogate());
        }
        output->verticalScrollBar()->setValue(output->verticalScrollBar()->maximum());
        QTRY_VERIFY(output->rowWidget(output->lineCount() - 1));
        QVERIFY(output->liveCount() < 30);
        // Selecting everything must cover rows that were never made, and the breaks between
        // carried-on rows must not get into the copy. The comparison uses QVERIFY, which does not
        // print the megabytes when it fails.
        QTest::keyClick(output, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(output, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text() == printed);
    }

    void failedListingOffersTryAgainOnItsTabOnly()
    {
        s->service.on("GET", filesPath, &listing);
        // The trailing 1 makes this failure answer a single request. After it the listing
        // registered above answers again, which is what lets the retry succeed.
        s->service.on("GET", filesPath, Reply::json(500, QByteArray(R"({"error": "down"})")), 1);
        s->service.on("GET", callsPath, Reply::json(200, QJsonObject{{"calls", QJsonArray()}}));
        s->open(QStringLiteral("/workspaces/a1"));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-files-failure")));
        QVERIFY(s->click(QStringLiteral("workspace-files-retry")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-entry-reports")));
        // The retry reads only the files again; the log of the other tab had loaded and is not
        // asked for twice.
        QCOMPARE(s->service.requestsTo("GET", callsPath).size(), 1);
    }

    void downloadsAFolderAsZip()
    {
        s->service.on("GET", downloadPath, [](const FakeAgentService::Request &) {
            Reply reply = Reply::text(200, "PK zip bytes", "application/zip");
            // Holds the answer back for 300 ms, so that the checks after the click see the
            // download while it is still running.
            reply.headDelayMs = 300;
            return reply;
        });
        openFiles();
        QVERIFY(s->tap(QStringLiteral("workspace-entry-reports")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-entry-reports/2024")));
        QVERIFY(s->click(QStringLiteral("workspace-zip-reports/2024")));
        // One download at a time: every download button waits, only this one turns.
        auto *zip = s->find<GlyphButton>(QStringLiteral("workspace-zip-reports/2024"));
        QVERIFY(zip->isSpinning());
        QVERIFY(!s->find(QStringLiteral("workspace-download-reports/q3.PDF"))->isEnabled());
        QVERIFY(!s->find<GlyphButton>(QStringLiteral("workspace-zip-folder"))->isSpinning());
        QVERIFY(!s->find(QStringLiteral("workspace-zip-folder"))->isEnabled());
        // The message appears when the file is in place, so waiting for it also makes the file
        // ready to be read. The name comes from the whole path, with the slash turned into a dash:
        // "reports/2024" becomes "reports-2024.zip".
        QTRY_COMPARE(s->messageBarText(),
                     QStringLiteral("“reports-2024.zip” is now on this device. You find the ZIP in the Files app under "
                                    "Halvo."));
        QFile saved(home->path() + QStringLiteral("/Documents/Halvo/reports-2024.zip"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("PK zip bytes"));
        const auto requests = s->service.requestsTo("GET", downloadPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded), QStringLiteral("reports/2024"));
        // The same button is checked as before the download: it has stopped turning and can be
        // used again.
        QVERIFY(!zip->isSpinning());
        QVERIFY(zip->isEnabled());
    }

    void previews_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<bool>("truncatedNote");
        // Every row of this table is opened by a tap on "week.md", but each answer names a path of
        // its own. The ending in the answer decides the preview: ".Markdown" is rendered here,
        // while the same text under ".txt" in the next row is shown as plain lines.
        QTest::newRow("Markdown") << QByteArray(R"({"path": "a/b/week.Markdown", "encoding": "utf-8", "content": "**Week**", "truncated": true})") << "preview-markdown" << true << true;
        QTest::newRow("text") << QByteArray(R"({"path": "week.txt", "encoding": "utf-8", "content": "**Week**"})")
                              << "preview-lines" << true << false;
        // Text without content counts as an empty file: the preview has one empty line and can
        // still be copied, which leaves an empty clipboard.
        QTest::newRow("no content") << QByteArray(R"({"path": "empty.txt", "encoding": "utf-8", "content": null})")
                                    << "preview-line-0" << true << false;
        // Base64 content is treated as a picture even under a ".txt" name. As it cannot be decoded
        // as one, the notice takes its place and there is nothing to copy.
        QTest::newRow("base64 that is no picture")
            << QByteArray(R"({"path": "x.txt", "encoding": "base64", "content": "aGVsbG8="})")
            << "preview-image-unavailable" << false << false;
        // A binary file has no text to copy, but the note about a cut file is shown all the same.
        QTest::newRow("binary") << QByteArray(R"({"path": "x.bin", "encoding": "binary", "content": null, "truncated": true})") << "preview-no-text" << false << true;
    }
    void previews()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shows);
        QFETCH(bool, copies);
        QFETCH(bool, truncatedNote);
        s->service.on("GET", contentPath, Reply::json(200, answer));
        openFiles();
        // A known text in the clipboard makes sure that a copy button without effect cannot pass
        // on what an earlier row left there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(s->tap(QStringLiteral("workspace-entry-week.md")));
        QTRY_VERIFY(s->find(shows));
        s->shot(QStringLiteral("workspace-preview-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QCOMPARE(s->service.requestsTo("GET", contentPath).first().query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded),
                 QStringLiteral("week.md"));
        QCOMPARE(bool(s->find(QStringLiteral("preview-truncated"))), truncatedNote);
        QCOMPARE(bool(s->find(QStringLiteral("preview-copy"))), copies);
        if (copies) {
            QVERIFY(s->click(QStringLiteral("preview-copy")));
            // The expected text is taken from the raw answer, so Markdown is copied as its source,
            // "**Week**". A null gives an empty string, which suits the row without content.
            const QJsonValue content = QJsonDocument::fromJson(answer).object().value(u"content");
            QCOMPARE(QGuiApplication::clipboard()->text(), content.toString());
        }
        // While the preview is open the row shows that it is opening.
        QVERIFY(s->window().findChild<QWidget *>(QStringLiteral("workspace-entry-week.md"))
                    ->findChild<QWidget *>(QStringLiteral("workspace-opening-ring"))
                    ->isVisibleTo(&s->window()));
        QVERIFY(s->click(QStringLiteral("preview-back")));
        QTRY_VERIFY(!s->find(shows));
        QTRY_VERIFY(!s->window().findChild<QWidget *>(QStringLiteral("workspace-entry-week.md"))
                     ->findChild<QWidget *>(QStringLiteral("workspace-opening-ring"))
                     ->isVisibleTo(&s->window()));
    }

    // Opens a text file of this content in the text preview.
    PreviewText *openText(const QString &content)
    {
        s->service.on("GET", contentPath,
                      Reply::json(200, QJsonObject{{"path", "notes.txt"}, {"encoding", "utf-8"}, {"content", content}}));
        openFiles();
        // Qt's checking macros return without a value and cannot be used in a function that
        // returns a pointer. Failures come back as null instead, so callers must check the result
        // before using it.
        if (!s->tap(QStringLiteral("workspace-entry-week.md")))
            return nullptr;
        if (!QTest::qWaitFor([this] { return s->find(QStringLiteral("preview-line-0")) != nullptr; }))
            return nullptr;
        return s->find<PreviewText>(QStringLiteral("preview-lines"));
    }

    // Where a column of a line stands in the preview's viewport.
    static QPoint pointOf(PreviewText *text, int line, qsizetype column)
    {
        // The width of the characters before the column, plus the indent of the text, gives its
        // place in the unscrolled line. It uses the shown line, so columns inside the mark of a
        // cut line have a place too.
        const QFontMetricsF metrics(text->lineFont());
        const qreal x = metrics.horizontalAdvance(text->shownLine(line).left(column)) + PreviewText::indent;
        return QPoint(qRound(x) - text->horizontalScrollBar()->value(),
                      line * text->lineHeight() + text->lineHeight() / 2 - text->verticalScrollBar()->value());
    }

    // Drags from one place to another, each given as (line, column).
    void textPreviewSelectsAcrossLines_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("copied");
        const QString cut(12001, QLatin1Char('x'));
        // The end column is not included: columns 1 to 4 of "alpha" give "lph". In the next two
        // rows the same two places give the same text whichever way the drag goes.
        QTest::newRow("in one line") << QPoint(0, 1) << QPoint(0, 4) << QStringLiteral("lph");
        QTest::newRow("across lines") << QPoint(0, 2) << QPoint(1, 4) << QStringLiteral("pha\nbeta");
        QTest::newRow("upwards") << QPoint(1, 4) << QPoint(0, 2) << QStringLiteral("pha\nbeta");
        // The drag passes over the line of 12,001 characters, which is shown cut after 12,000. The
        // copy must hold the whole line and not the mark.
        QTest::newRow("over a cut line") << QPoint(1, 5) << QPoint(3, 2)
                                         << QStringLiteral("gamma\n") + cut + QStringLiteral("\nom");
        // The cut line is shown with 12,002 columns, the last two being the mark. Column 12,001
        // lies inside it and stands for the real end of the line, so the copy has 12,001 - 11,990
        // = 11 characters.
        QTest::newRow("into the mark of a cut line") << QPoint(2, 11990) << QPoint(2, 12001) << QString(11, u'x');
        QTest::newRow("below the last line") << QPoint(3, 1) << QPoint(9, 0) << QStringLiteral("mega");
    }
    void textPreviewSelectsAcrossLines()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, copied);
        const QString content = QStringLiteral("alpha\nbeta gamma\n") + QString(12001, QLatin1Char('x'))
                              + QStringLiteral("\nomega");
        PreviewText *text = openText(content);
        QVERIFY(text);
        QCOMPARE(text->lineCount(), 4);
        // A column of the cut line's mark stands for the line's end; a line below the last, for the text's end.
        auto place = [text](QPoint at) {
            if (at.x() >= text->lineCount())
                return QPoint(text->viewport()->width() / 2, text->lineCount() * text->lineHeight() + 5);
            return pointOf(text, at.x(), at.y());
        };
        text->horizontalScrollBar()->setValue(0);
        // A far column has to be scrolled into view before it can be pressed. The bar was just set
        // to 0, so pointOf() gives the full distance, and the scrolling leaves the place 40 pixels
        // from the left edge. Both places are worked out again afterwards, in place().
        if (from.y() > 100)
            text->horizontalScrollBar()->setValue(pointOf(text, from.x(), from.y()).x() - 40);
        QTest::mousePress(text->viewport(), Qt::LeftButton, {}, place(from));
        QTest::mouseMove(text->viewport(), place(to));
        QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, place(to));
        QVERIFY(text->hasSelection());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    void textPreviewExtendsWithShiftAndSelectsAll()
    {
        // Mixes both kinds of line break and an empty line. They must come out of the selection
        // unchanged, not evened out to one kind.
        const QString content = QStringLiteral("one\r\ntwo\n\nthree");
        PreviewText *text = openText(content);
        QVERIFY(text);
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, pointOf(text, 0, 1));
        QVERIFY(!text->hasSelection());
        // The plain click set the start after the "o" of "one" without selecting anything. The
        // click with Shift keeps that start and moves the end to after "th" in the fourth line.
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::ShiftModifier, pointOf(text, 3, 2));
        QCOMPARE(text->selectedText(), QStringLiteral("ne\r\ntwo\n\nth"));
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), content);
        // The selected rows show it.
        QVERIFY((text->selectedColumns(1) == std::pair<qsizetype, qsizetype>(0, 3)));
    }

    // A file of 100,000 lines, or of one 3 MB line, keeps only the rows in view
    // while the user drags past the end of the view and selects everything.
    void hugeTextPreviewStaysLazy_data()
    {
        QTest::addColumn<QString>("content");
        QString lines;
        for (int k = 0; k < 100'000; ++k)
            lines += QStringLiteral("line %1\n").arg(k);
        QTest::newRow("100,000 lines") << lines;
        QTest::newRow("one 3 MB line") << QString(3 * 1024 * 1024, QLatin1Char('y'));
    }
    void hugeTextPreviewStaysLazy()
    {
        QFETCH(QString, content);
        PreviewText *text = openText(content);
        QVERIFY(text);
        QTest::mousePress(text->viewport(), Qt::LeftButton, {}, pointOf(text, 0, 0));
        const QPoint below(10, text->viewport()->height() + 10);
        // The pointer stays below the view, and each of the 20 moves must scroll by one line,
        // which gives the scroll position checked after the release.
        for (int step = 0; step < 20; ++step)
            QTest::mouseMove(text->viewport(), below);
        QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, below);
        // A single line has nothing below it to scroll to, so these checks hold only for the text
        // with many lines.
        if (text->lineCount() > 1) {
            QCOMPARE(text->verticalScrollBar()->value(), 20 * text->lineHeight());
            QVERIFY(text->selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
            QVERIFY(text->selectedText().count(u'\n') > 20);
        }
        QVERIFY(text->liveCount() < 100);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        // The sizes are compared first, as that failure prints two short numbers; the full
        // comparison then only says whether the texts are equal.
        QCOMPARE(QGuiApplication::clipboard()->text().size(), content.size());
        QVERIFY(QGuiApplication::clipboard()->text() == content);
    }

    void longLineIsShownCutAndCopiedWhole()
    {
        const QString line = QString(12001, QLatin1Char('x'));
        s->service.on("GET", contentPath,
                      Reply::json(200, QJsonObject{{"path", "long.txt"}, {"encoding", "utf-8"},
                                                   {"content", QStringLiteral("short\n") + line}}));
        openFiles();
        QVERIFY(s->tap(QStringLiteral("workspace-entry-week.md")));
        QTRY_VERIFY(s->find(QStringLiteral("preview-line-1")));
        auto *text = s->find<PreviewText>(QStringLiteral("preview-lines"));
        QCOMPARE(text->shownLine(0), QStringLiteral("short"));
        // The line is one character over the limit: 12,000 are shown, followed by a space and the
        // ellipsis. The copy below has all 12,001.
        QCOMPARE(text->shownLine(1), line.left(12000) + QStringLiteral(" …"));
        s->shot(QStringLiteral("workspace-preview-long-line"));
        QVERIFY(s->click(QStringLiteral("preview-copy")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("short\n") + line);
    }

    void picturesAndPdfsComeAsBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shows");
        QTest::newRow("PDF") << "q3.PDF" << pdfBytes() << "report-viewer-pdf";
        // The bytes are PNG although the name says JPEG, so the picture must be decoded by its
        // content. The name only decides that it is opened as a picture.
        QTest::newRow("picture") << "sun.JPEG" << pngBytes() << "workspace-image";
        QTest::newRow("unreadable picture") << "sun.JPEG" << QByteArray("not a picture") << "preview-image-unavailable";
    }
    void picturesAndPdfsComeAsBytes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shows);
        // The content type says nothing about the kind of file, so the viewer has to be chosen by
        // the file's name.
        s->service.on("GET", downloadPath, Reply::text(200, bytes, "application/octet-stream"));
        openFiles();
        QVERIFY(s->tap(QStringLiteral("workspace-entry-reports")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-entry-reports/") + name));
        QVERIFY(s->tap(QStringLiteral("workspace-entry-reports/") + name));
        QTRY_VERIFY(s->find(shows));
        s->shot(QStringLiteral("workspace-preview-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        // These files are fetched through the download route alone; the route for text contents is
        // never asked.
        QVERIFY(s->service.requestsTo("GET", contentPath).isEmpty());
        QCOMPARE(s->service.requestsTo("GET", downloadPath).first().query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded),
                 QStringLiteral("reports/") + name);
    }

    // A PDF or picture whose fetch ends after the workspace moved to another
    // token ends without a word, whatever the service answered.
    void openingAfterAnAccountChangeEndsQuietly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::newRow("PDF refused") << "q3.PDF" << 401;
        QTest::newRow("picture refused") << "sun.JPEG" << 401;
        QTest::newRow("picture not found") << "sun.JPEG" << 404;
    }
    void openingAfterAnAccountChangeEndsQuietly()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        auto open = std::make_shared<bool>(false);
        // The service holds its answer until the shared flag turns true, so the test decides when
        // the fetch ends.
        s->service.on("GET", downloadPath, Reply::heldJson(status, R"({"error": "Unauthorized"})", open));
        openFiles();
        QVERIFY(s->tap(QStringLiteral("workspace-entry-reports")));
        QTRY_VERIFY(s->find(QStringLiteral("workspace-entry-reports/") + name));
        QVERIFY(s->tap(QStringLiteral("workspace-entry-reports/") + name));
        // The request must have reached the service before the token changes. Otherwise the fetch
        // could still start under the new token and would not be the case tested here.
        QTRY_COMPARE(s->service.requestsTo("GET", downloadPath).size(), 1);
        QTRY_VERIFY(s->find(QStringLiteral("workspace-opening-ring")));
        // The order matters: the token changes while the answer is held, and only then is the
        // answer let go, so that it arrives for an account that is no longer the current one.
        s->changeToken();
        *open = true;
        QTRY_VERIFY(!s->find(QStringLiteral("workspace-opening-ring")));
        // The ring has gone, so the opening is over, and neither a message nor a viewer nor the
        // notice for unreadable pictures came of it.
        QCOMPARE(s->messageBarText(), QString());
        QVERIFY(!s->find(QStringLiteral("report-viewer-pdf")) && !s->find(QStringLiteral("workspace-image")));
        QVERIFY(!s->find(QStringLiteral("preview-image-unavailable")));
    }

    // A picture zooms with the wheel while Ctrl is held, with a touchpad's
    // pinch and with a touch screen's pinch, from fitting up to six times that.
    void pictureZooms_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<qreal>("amount");
        QTest::addColumn<qreal>("zoom");
        // The three inputs count differently. One wheel step of 120 takes the zoom from 1 to 1.25,
        // a touchpad's value is added (1 + 0.5 = 1.5), and a touch screen's factor is multiplied
        // (1 × 2 = 2). The last row asks for 10 and stops at the maximum.
        QTest::newRow("wheel with Ctrl") << "wheel" << 120.0 << 1.25;
        QTest::newRow("touchpad pinch") << "touchpad" << 0.5 << 1.5;
        QTest::newRow("touch pinch") << "touch" << 2.0 << 2.0;
        QTest::newRow("touch pinch past the most") << "touch" << 10.0 << ZoomImageView::maxZoom;
    }
    void pictureZooms()
    {
        QFETCH(QString, input);
        QFETCH(qreal, amount);
        QFETCH(qreal, zoom);
        ZoomImageView view(decodePreviewImage(pngBytes()));
        view.resize(400, 300);
        view.show();
        QWidget *viewport = view.viewport();
        const QPointF centre = QRectF(viewport->rect()).center();
        // The events are built by hand and sent straight to the viewport. sendEvent() returns
        // after they were handled, so the zoom can be read at once without waiting.
        if (input == QLatin1String("wheel")) {
            QWheelEvent wheel(centre, viewport->mapToGlobal(centre), {}, QPoint(0, int(amount)), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        } else if (input == QLatin1String("touchpad")) {
            QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre,
                                      centre, viewport->mapToGlobal(centre), amount, {});
            QApplication::sendEvent(viewport, &pinch);
        } else {
            QPinchGesture pinch;
            pinch.setScaleFactor(amount);
            // The flag tells the receiver that the scale is what changed in this gesture; setting
            // the factor alone does not raise it.
            pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
            QGestureEvent gestures({&pinch});
            QApplication::sendEvent(viewport, &gestures);
        }
        QCOMPARE(view.zoom(), zoom);
    }

    void failedOpeningSaysSo()
    {
        // The service's own error text must not reach the user. The message bar shows a general
        // sentence instead.
        s->service.on("GET", contentPath, Reply::json(500, QByteArray(R"({"error": "Secret detail"})")));
        openFiles();
        QVERIFY(s->tap(QStringLiteral("workspace-entry-week.md")));
        QTRY_COMPARE(s->messageBarText(), QStringLiteral("This file could not be opened."));
    }

    void embeddedHasBackOnlyInAFolder()
    {
        s->service.on("GET", filesPath, &listing);
        s->service.on("GET", callsPath, Reply::json(200, QJsonObject{{"calls", QJsonArray()}}));
        s->open(QStringLiteral("/chats"));
        PanelArguments arguments;
        arguments.agentId = QStringLiteral("a1");
        // Built directly from panel arguments instead of through a location, with the context of
        // the running fixture. It is a local object, so it is gone before cleanup() destroys that
        // fixture.
        WorkspaceScreen embedded(arguments, appContext(*s));
        embedded.resize(500, 700);
        embedded.show();
        QTRY_VERIFY(embedded.findChild<QWidget *>(QStringLiteral("workspace-entry-reports")));
        auto *back = embedded.findChild<QWidget *>(QStringLiteral("workspace-back"));
        // At the root an embedded panel has no page of its own to leave, so the button is hidden.
        // It shows inside "reports" and hides again when a click on it has led back to the root.
        QVERIFY(!back->isVisibleTo(&embedded));
        QTest::mouseClick(embedded.findChild<QWidget *>(QStringLiteral("workspace-entry-reports")), Qt::LeftButton);
        QTRY_COMPARE(embedded.folder(), QStringLiteral("reports"));
        QVERIFY(back->isVisibleTo(&embedded));
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(embedded.folder(), QString());
        QVERIFY(!back->isVisibleTo(&embedded));
    }
};

HALVO_TEST(WorkspaceScreenTest)
#include "WorkspaceScreenTest.moc"
