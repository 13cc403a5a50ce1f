// Research reports: the card's line and controls, the PDF viewer over a real
// PDF with its temporary folder, and opening and saving from the chat page
// against the fake service.
#include "application/WorkspaceController.h"
#include "design/MessageBar.h"
#include "design/ThemedLabel.h"
#include "features/chat/ChatScreen.h"
#include "design/ReportActions.h"
#include "design/ResearchReportCard.h"
#include "design/ResearchReportViewer.h"
#include "design/ShowResearchReport.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace halvo;
using namespace halvo::test;

namespace {

// A PDF of `pages` A4 pages, each with its number on it.
QByteArray makePdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QPdfWriter uses A4 by default, so no page size is set.
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer starts with its first page open, so newPage() is needed only between pages: 3
        // pages take 2 calls. Calling it for page 0 too would add a blank page.
        if (page > 0)
            writer.newPage();
        painter.drawText(400, 400, QStringLiteral("Page %1").arg(page + 1));
    }
    // Finishes the PDF. Without it the closing part would be written only when the painter is
    // destroyed, after the return value has been taken.
    painter.end();
    return bytes;
}

// A well-formed PDF whose page tree is empty.
QByteArray zeroPagePdf()
{
    // Written by hand, because QPdfWriter always starts with a page.
    QByteArray body = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // The list order gives the object numbers: the catalog is object 1 and refers to the page tree
    // as "2 0 R".
    const QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte position where each object starts, so it is
        // taken before the object is appended. The header is 9 bytes long, so the first offset is
        // 9, written as 0000000009.
        offsets << body.size();
        body += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = body.size();
    // Three entries: the free entry 0 and the two objects. The format wants exactly 20 bytes per
    // entry, which is why a space stands before each newline.
    body += "xref\n0 3\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        body += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Size counts entry 0 as well, hence 3 for two objects. startxref holds the position of the
    // word "xref", taken before the table was appended.
    body += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return body;
}

// Held by shared_ptr in the test and in the watching coroutine, so it stays valid whichever of
// them ends first.
struct ViewerTaskEnd {
    bool done = false;
    std::exception_ptr failure;
};

// Runs the task on by itself and notes how it ended.
QCoro::Task<void> watchViewer(QCoro::Task<void> task, std::shared_ptr<ViewerTaskEnd> outcome)
{
    try {
        // Task and outcome are taken by value and live in the coroutine's frame. Callers can
        // therefore drop the returned task: a QCoro task starts at once and runs on without its
        // handle.
        co_await std::move(task);
    } catch (...) {
        // Nobody awaits this task, so the exception is stored for the test instead of being thrown
        // on.
        outcome->failure = std::current_exception();
    }
    // Set last and after either ending, so a test that sees done can rely on failure.
    outcome->done = true;
}

// The parameters run pages, sources, bytes, while the fields run pages, bytes, sources. report(1,
// 3, 1500) therefore means 1 page, 3 sources and 1500 bytes.
ResearchReport report(std::optional<qint64> pages, std::optional<qint64> sources, std::optional<qint64> bytes)
{
    return ResearchReport{QStringLiteral("study.pdf"), QStringLiteral("Study"), pages, bytes, sources};
}

// The agent a1 here has to match the chat that openChatWithReport() opens.
const QString downloadPath = QStringLiteral("/v1/agents/a1/files/download");

} // namespace

// The slots go from the card alone, through showResearchReport() on a plain window, to the whole
// chat page in a ScreenFixture. init() points TMPDIR at a fresh folder, and tests that open a
// report end by checking that no report folder is left in it.
class ResearchReportTest : public EnglishTest {
    Q_OBJECT

    // The temporary folder of the code under test, so that its report
    // folders can be counted.
    std::unique_ptr<QTemporaryDir> _temp;
    // The value of TMPDIR before the test; empty if it was not set.
    QByteArray _oldTemp;

    // Matches only names with the report prefix, so other temporary files do not disturb the
    // count. Returns bare names, not paths.
    QStringList reportFolders() const
    {
        return QDir(_temp->path()).entryList({QLatin1String(reportFolderPrefix) + QLatin1Char('*')},
                                             QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Searches the whole widget tree of the window and gives null when no viewer is open.
    static ResearchReportViewer *viewerIn(QWidget &window) { return window.findChild<ResearchReportViewer *>(); }
    // Needs a viewer; callers check the pointer first.
    static QString counterText(ResearchReportViewer *viewer)
    {
        return viewer->findChild<ThemedLabel *>(QStringLiteral("report-viewer-page"))->text();
    }

private slots:
    void init()
    {
        EnglishTest::init();
        _temp = std::make_unique<QTemporaryDir>();
        _oldTemp = qgetenv("TMPDIR");
        // Qt takes its temporary path from TMPDIR on Unix, so folders created from here on land in
        // _temp. The old value has to be read before this line.
        qputenv("TMPDIR", _temp->path().toUtf8());
    }
    void cleanup()
    {
        // qgetenv() gives an empty array for an unset variable, so empty is restored by unsetting
        // it.
        if (_oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", _oldTemp);
        // Deletes the folder with its content, after TMPDIR has stopped pointing to it.
        _temp.reset();
        EnglishTest::cleanup();
    }

    // --- The card ---------------------------------------------------------------

    void cardLine_data()
    {
        QTest::addColumn<ResearchReport>("report");
        QTest::addColumn<bool>("openable");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        // 1500 bytes are about 1.46 KB and show as 2 KB: sizes are rounded up. The next two rows
        // pin the edge, with 1024 bytes giving 1 KB and 1025 giving 2 KB.
        QTest::newRow("everything") << report(1, 3, 1500) << true << "en"
                                    << "View PDF · 1 page · 3 original sources · 2 KB";
        QTest::newRow("1024 bytes") << report({}, {}, 1024) << true << "en" << "View PDF · 1 KB";
        QTest::newRow("1025 bytes") << report({}, {}, 1025) << true << "en" << "View PDF · 2 KB";
        // An unknown value drops its part together with the separator, here the size.
        QTest::newRow("one source, pages") << report(12, 1, {}) << true << "en"
                                           << "View PDF · 12 pages · 1 original source";
        QTest::newRow("nothing known") << report({}, {}, {}) << true << "en" << "View PDF";
        // A report that cannot be opened loses the "View", but keeps the known facts, as the next
        // row shows.
        QTest::newRow("cannot open") << report({}, {}, {}) << false << "en" << "PDF";
        QTest::newRow("cannot open, pages") << report(2, {}, {}) << false << "en" << "PDF · 2 pages";
        QTest::newRow("German") << report(1, 3, 1500) << true << "de"
                                << "PDF ansehen · 1 Seite · 3 Originalquellen · 2 KB";
        QTest::newRow("German plural") << report(4, 1, {}) << true << "de" << "PDF ansehen · 4 Seiten · 1 Originalquelle";
    }
    void cardLine()
    {
        QFETCH(ResearchReport, report);
        QFETCH(bool, openable);
        QFETCH(QString, language);
        QFETCH(QString, line);
        applyAppLocale(QLocale(language));
        // detailLine() is static, so the text is tested without building a card.
        QCOMPARE(ResearchReportCard::detailLine(report, openable), line);
    }

    void cardControls_data()
    {
        QTest::addColumn<bool>("actions");
        QTest::addColumn<bool>("busy");
        QTest::newRow("actions") << true << false;
        QTest::newRow("actions, busy") << true << true;
        QTest::newRow("no actions") << false << false;
    }
    void cardControls()
    {
        QFETCH(bool, actions);
        QFETCH(bool, busy);
        int opened = 0;
        int saved = 0;
        // Left empty without actions, which is how the card learns that it can neither open nor
        // save.
        std::function<void()> open;
        std::function<void()> download;
        if (actions) {
            open = [&opened] { ++opened; };
            download = [&saved] { ++saved; };
        }
        ResearchReport untitled = report(3, {}, {});
        // Without a title the file name has to serve as the accessible name, checked below as
        // "study.pdf".
        untitled.title.reset();
        ResearchReportCard card(untitled, busy, open, download);
        card.resize(360, card.heightForWidth(360));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        // Outlined in the surface's low container colour.
        QImage drawn(card.size(), QImage::Format_ARGB32_Premultiplied);
        // Starts transparent, so the sampled pixel has the expected colour only if the card
        // painted it.
        drawn.fill(Qt::transparent);
        card.render(&drawn);
        // Samples the middle of the top edge, far from the corners.
        QCOMPARE(QColor(drawn.pixel(card.width() / 2, 0)).rgb(), themeColor(ColorRole::surfaceContainerLow).rgb());

        auto *area = card.findChild<QAbstractButton *>(QStringLiteral("research-report-open"));
        QCOMPARE(area->accessibleName(), QStringLiteral("study.pdf"));
        // The open area exists in every row and is merely disabled, unlike the download button,
        // which is missing without actions.
        QCOMPARE(area->isEnabled(), actions && !busy);
        auto *save = card.findChild<QAbstractButton *>(QStringLiteral("research-report-download"));
        QCOMPARE(save != nullptr, actions);
        auto *ring = card.findChild<QWidget *>(QStringLiteral("research-report-loading"));
        QCOMPARE(ring != nullptr, busy);
        if (ring)
            QCOMPARE(ring->accessibleName(), QStringLiteral("Loading PDF"));

        // Clicked in every row, also when disabled, so the counters below show that a disabled
        // area calls nothing.
        QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
        if (save) {
            QCOMPARE(save->toolTip(), QStringLiteral("Download PDF"));
            QCOMPARE(save->isEnabled(), !busy);
            QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
        }
        // The callbacks run once only with actions and while not busy; the other two rows expect
        // 0.
        const int expected = actions && !busy ? 1 : 0;
        QCOMPARE(opened, expected);
        QCOMPARE(saved, expected);
    }

    // --- The viewer ---------------------------------------------------------------

    void viewerCountsPagesAndCleansUp()
    {
        QWidget window;
        window.resize(700, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto outcome = std::make_shared<ViewerTaskEnd>();
        // The empty function sets no "still wanted" condition. The task runs at once up to its
        // first wait, so the viewer can be looked up right below without polling.
        watchViewer(showResearchReport(&window, makePdf(3), {}, QStringLiteral("Study")), outcome);

        ResearchReportViewer *viewer = viewerIn(window);
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(counterText(viewer), QStringLiteral("Page 1 of 3"));
        QCOMPARE(viewer->findChild<ThemedLabel *>(QStringLiteral("report-viewer-title"))->text(), QStringLiteral("Study"));
        // The PDF sits in its own folder while the viewer shows it.
        QCOMPARE(reportFolders().size(), 1);
        // Inside its folder the file is called report.pdf, whatever the title says.
        QVERIFY(QFile::exists(QDir(_temp->path()).filePath(reportFolders().first() + QStringLiteral("/report.pdf"))));

        // The counter follows scrolling.
        QScrollBar *scroll = viewer->pdfView()->verticalScrollBar();
        // If all pages fitted, the scroll below would move nothing and the counter could not
        // change.
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        QTRY_COMPARE(counterText(viewer), QStringLiteral("Page 3 of 3"));
        applyAppLocale(QLocale(QStringLiteral("de")));
        // The locale change alone is not relied on; reapplyTexts() has the open viewer set its
        // counter again.
        reapplyTexts();
        QCOMPARE(counterText(viewer), QStringLiteral("Seite 3 von 3"));
        applyAppLocale(QLocale(QStringLiteral("en")));
        reapplyTexts();

        // Ctrl and the wheel zoom in; the wheel alone scrolls.
        QWidget *pages = viewer->pdfView()->viewport();
        const qreal before = viewer->zoomController()->zoom();
        // An angle delta of 120 is one notch of a usual mouse wheel, and one notch multiplies the
        // zoom by 1.2.
        QWheelEvent zoomIn(QPointF(100, 100), pages->mapToGlobal(QPointF(100, 100)), {}, {0, 120}, Qt::NoButton,
                           Qt::ControlModifier, Qt::NoScrollPhase, false);
        // Sent straight to the viewport and handled before the call returns, so the zoom can be
        // checked at once.
        QApplication::sendEvent(pages, &zoomIn);
        // QPdfView follows its zoom factor only in Custom mode; in the fitting modes the new
        // factor would have no effect.
        QCOMPARE(viewer->pdfView()->zoomMode(), QPdfView::ZoomMode::Custom);
        QVERIFY(qAbs(viewer->zoomController()->zoom() - before * 1.2) < 0.001);
        // A hundredfold zoom goes far past the range and has to stop exactly at maxZoom.
        viewer->zoomController()->zoomBy(100, {});
        QCOMPARE(viewer->zoomController()->zoom(), PdfZoomController::maxZoom);

        // The task lasts as long as the viewer is open and ends when the back button closes it.
        QVERIFY(!outcome->done);
        QTest::mouseClick(viewer->findChild<QAbstractButton *>(QStringLiteral("report-viewer-back")), Qt::LeftButton);
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->failure);
        QVERIFY(!viewerIn(window));
        QCOMPARE(reportFolders(), QStringList());
    }

    void unreadablePdfsFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // An empty message in a row means that the text is not compared, only the exception type.
        QTest::newRow("no pages") << zeroPagePdf() << "PDF without pages";
        // The first 300 bytes lack the end of the file, where a PDF keeps its cross-reference
        // table and trailer.
        QTest::newRow("damaged") << makePdf(2).left(300) << "";
        QTest::newRow("not a PDF") << QByteArray("%PDF-1.4 nothing here") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void unreadablePdfsFail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Every row has to end in a PdfFormatException, including the zero-page file, which is
        // well formed.
        const auto failure = awaitFailure<PdfFormatException>(showResearchReport(&window, bytes, {}, QStringLiteral("x")));
        QVERIFY(failure);
        if (!message.isEmpty())
            QCOMPARE(failure->message(), message);
        QVERIFY(!viewerIn(window));
        // The folder has to go on the failure path too, not only when a viewer closes.
        QCOMPARE(reportFolders(), QStringList());
    }

    // Two separate reasons not to show a finished report: the caller no longer wants it, or its
    // page is hidden.
    void nothingShowsWhenNoLongerWanted_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("shown");
        QTest::newRow("not wanted") << false << true;
        QTest::newRow("page hidden") << true << false;
    }
    void nothingShowsWhenNoLongerWanted()
    {
        QFETCH(bool, wanted);
        QFETCH(bool, shown);
        QWidget window;
        // A child page, so that it can be hidden while its window stays on screen.
        auto *page = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        page->setVisible(shown);
        // Nobody closes a viewer here, so the task can end by itself only if it opened none.
        awaitTask(showResearchReport(page, makePdf(1), [wanted] { return wanted; }, QStringLiteral("x")));
        QVERIFY(!viewerIn(window));
        QCOMPARE(reportFolders(), QStringList());
    }

    void closingTheWindowEndsTheViewer()
    {
        // On the heap, so that the test can destroy the window while the viewer is open.
        auto window = std::make_unique<QWidget>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto outcome = std::make_shared<ViewerTaskEnd>();
        watchViewer(showResearchReport(window.get(), makePdf(1), {}, QStringLiteral("x")), outcome);
        QVERIFY(viewerIn(*window));
        // Takes the viewer along with the window. The task must notice this and finish, or it
        // would wait for a closing that never comes and leave its folder behind.
        window.reset();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(reportFolders(), QStringList());
    }

    // --- From the chat ---------------------------------------------------------

    void openFromTheChat_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("pageLine");
        QTest::newRow("two pages") << makePdf(2) << "Page 1 of 2";
        // An empty pageLine marks the rows that expect the error message instead of a viewer.
        QTest::newRow("no pages") << zeroPagePdf() << "";
        QTest::newRow("damaged") << QByteArray("%PDF-1.7 broken") << "";
    }
    void openFromTheChat()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, pageLine);
        ScreenFixture s;
        s.service.on("GET", downloadPath, FakeAgentService::Reply::text(200, pdf, "application/pdf"));
        ChatScreen *chat = openChatWithReport(s);

        QVERIFY(s.click(QStringLiteral("research-report-open")));
        // Pressed again at once: the report is busy by now.
        s.click(QStringLiteral("research-report-open"));
        if (pageLine.isEmpty()) {
            // Both broken files end in the same message, although the service delivered them with
            // status 200.
            QTRY_COMPARE(MessageBarHost::of(&s.window())->currentText(), QStringLiteral("The PDF could not be opened."));
            // Polled separately, as the message may be up before the busy state is cleared.
            QTRY_VERIFY(!chat->findChild<ReportActions *>()->isBusy(QStringLiteral("study.pdf")));
            QVERIFY(!viewerIn(s.window()));
        } else {
            // The viewer appears only after the download, so this has to poll, unlike the tests
            // that call showResearchReport() directly.
            QTRY_VERIFY(viewerIn(s.window()));
            ResearchReportViewer *viewer = viewerIn(s.window());
            QCOMPARE(counterText(viewer), pageLine);
            // The card stays busy while its report is open.
            QVERIFY(chat->findChild<ReportActions *>()->isBusy(QStringLiteral("study.pdf")));
            QVERIFY(s.window().findChild<QWidget *>(QStringLiteral("research-report-loading")));
            s.shot(QStringLiteral("report-viewer"));
            // Escape closes the viewer as the back button does, and that releases the card.
            QTest::keyClick(viewer, Qt::Key_Escape);
            QTRY_VERIFY(!chat->findChild<ReportActions *>()->isBusy(QStringLiteral("study.pdf")));
            QTRY_VERIFY(!s.window().findChild<QWidget *>(QStringLiteral("research-report-loading")));
        }
        // A second press while the report was loading or open did nothing.
        QCOMPARE(s.service.requestsTo("GET", downloadPath).size(), 1);
        // The agent id is part of the URL path, while the report's file name travels as the query
        // item "path".
        QCOMPARE(s.service.requestsTo("GET", downloadPath).first().query.queryItemValue(QStringLiteral("path")),
                 QStringLiteral("study.pdf"));
        QCOMPARE(reportFolders(), QStringList());
    }

    void saveFromTheChat_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << 200 << "“study.pdf” was saved under Halvo.";
        // The 500 reply still carries a complete PDF, so only the status can be the reason for not
        // saving it.
        QTest::newRow("refused") << 500 << "The PDF could not be downloaded.";
    }
    void saveFromTheChat()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        ScreenFixture s;
        const QByteArray pdf = makePdf(1);
        s.service.on("GET", downloadPath, FakeAgentService::Reply::text(status, pdf, "application/pdf"));
        ChatScreen *chat = openChatWithReport(s);
        QTemporaryDir documents;
        // Redirects the save into a temporary folder. It has to be set before the click, or the
        // real documents folder could be used.
        chat->findChild<ReportActions *>()->setDocumentsFolder([&documents] { return documents.path(); });

        QVERIFY(s.click(QStringLiteral("research-report-download")));
        QTRY_COMPARE(MessageBarHost::of(&s.window())->currentText(), message);
        QTRY_VERIFY(!chat->findChild<ReportActions *>()->isBusy(QStringLiteral("study.pdf")));
        // The test never creates the "Halvo" folder itself; saving has to do that.
        QFile saved(documents.filePath(QStringLiteral("Halvo/study.pdf")));
        // After a refused download not even an empty file may be left.
        QCOMPARE(saved.exists(), status == 200);
        if (status == 200) {
            QVERIFY(saved.open(QIODevice::ReadOnly));
            // Reads the file back to make sure that the served bytes arrived unchanged.
            QCOMPARE(saved.readAll(), pdf);
        }
        QVERIFY(!viewerIn(s.window()));
    }

    // A report that arrives after the user went to another branch is neither
    // shown nor saved: the chat page still exists but is not on screen.
    void nothingHappensAfterLeavingTheChat_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("open") << "research-report-open";
        QTest::newRow("save") << "research-report-download";
    }
    void nothingHappensAfterLeavingTheChat()
    {
        QFETCH(QString, button);
        ScreenFixture s;
        s.service.on("GET", downloadPath, [pdf = makePdf(1)](const FakeAgentService::Request &) {
            FakeAgentService::Reply reply = FakeAgentService::Reply::text(200, pdf, "application/pdf");
            // The 300 ms keep the download open long enough to leave the page before the report
            // arrives.
            reply.headDelayMs = 300;
            return reply;
        });
        // A QPointer becomes null if the page is deleted, so the check after the route change
        // fails cleanly instead of using a dangling pointer.
        QPointer<ChatScreen> chat = openChatWithReport(s);
        QTemporaryDir documents;
        chat->findChild<ReportActions *>()->setDocumentsFolder([&documents] { return documents.path(); });

        QVERIFY(s.click(button));
        // Leave only once the service has the request; otherwise the press might not have started
        // a download yet.
        QTRY_COMPARE(s.service.requestsTo("GET", downloadPath).size(), 1);
        s.router().go(QStringLiteral("/tasks"));
        QTRY_VERIFY(chat && !chat->isVisible());
        // The busy state ends when the late answer has been dealt with. Only then do the checks
        // below, which expect nothing to have happened, prove anything.
        QTRY_VERIFY(!chat->findChild<ReportActions *>()->isBusy(QStringLiteral("study.pdf")));
        QVERIFY(!viewerIn(s.window()));
        QVERIFY(!QFile::exists(documents.filePath(QStringLiteral("Halvo/study.pdf"))));
        QCOMPARE(reportFolders(), QStringList());
    }

private:
    // Opens the chat a1 with one message that carries a report, and returns when the card can be
    // clicked. It reports problems by throwing, since QVERIFY and QCOMPARE leave with a plain
    // return and do not compile in a function with a result.
    ChatScreen *openChatWithReport(ScreenFixture &s)
    {
        Message::Data reply = makeMessage(QStringLiteral("r1"), QStringLiteral("a1"), QStringLiteral("Done."), false).data();
        // These facts feed only the card. The page count in the viewer comes from the PDF that
        // each test serves, which may be broken or have another length.
        reply.researchReport = report(2, 4, 3000);
        Workspace::Data data;
        data.aiConsent = true;
        data.messages = {Message(reply)};
        // Tests register their download route before this call or before the click, so that the
        // service can answer by then.
        s.open(QStringLiteral("/chats/chat/a1"), s.account(std::move(data)), 1280);
        auto *chat = s.window().findChild<ChatScreen *>();
        if (!chat)
            throw std::runtime_error("The chat page is not shown.");
        // The card may appear after the page itself, so this keeps the event loop running until
        // its open area exists.
        if (!QTest::qWaitFor([&s] { return s.find(QStringLiteral("research-report-open")) != nullptr; }))
            throw std::runtime_error("The report card is not shown.");
        s.shot(QStringLiteral("report-card"));
        return chat;
    }
};

HALVO_TEST(ResearchReportTest)
#include "ResearchReportTest.moc"
