/*
 * Checks a page frame inside a shown window: its top bar or heading, back control, column, and
 * loading and empty states. Each test builds a page on the heap and hands it to Shown, which gives
 * it a window of a chosen width; the test then measures geometry or reads child widgets, some of
 * them found by object names built from the page's keys. Language tests open a LanguageScope and
 * call reapplyTexts to refresh labels already on screen. The loading test starts coroutines with
 * start and waits for them with settle.
 */
#include "design/AddCircleButton.h"
#include "design/AgentNotFound.h"
#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/LoadingView.h"
#include "design/PageFrame.h"
#include "design/PageHeading.h"
#include "design/ProgressRing.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QCoroTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(halvo::BackControl)

namespace {

// A window holding one page, laid out at a width.
struct Shown {
    // Adding the page to the layout reparents it to this window, so a page must come from new and
    // dies with the Shown object. Locals that page callbacks capture by reference are declared
    // earlier, so they outlive it.
    QWidget window;
    explicit Shown(QWidget *page, int width)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(width, 700);
        window.show();
        // Delivers layout requests still waiting in the queue, so tests can measure geometry right
        // after construction without spinning the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

QCoro::Task<int> valueAfter(std::chrono::milliseconds wait, int value)
{
    co_await QCoro::sleepFor(wait);
    co_return value;
}

// The throw comes after the wait, so the exception is stored in the task and reaches whoever
// awaits it, not the caller that created it.
QCoro::Task<int> failureAfter(std::chrono::milliseconds wait)
{
    co_await QCoro::sleepFor(wait);
    throw std::runtime_error("no answer");
}

} // namespace

class PageFrameTest : public QObject {
    Q_OBJECT
private slots:
    void backControlFollowsTheLayout_data()
    {
        QTest::addColumn<BackControl>("back");
        QTest::addColumn<bool>("shownNarrow");
        QTest::addColumn<bool>("shownWide");
        QTest::newRow("always") << BackControl::always << true << true;
        QTest::newRow("never") << BackControl::none << false << false;
        QTest::newRow("narrow windows only") << BackControl::narrowOnly << true << false;
    }
    void backControlFollowsTheLayout()
    {
        QFETCH(BackControl, back);
        QFETCH(bool, shownNarrow);
        QFETCH(bool, shownWide);
        PageOptions options;
        options.back = back;
        auto *page = new PageFrame(Text("Agent profile", "Agentenprofil"), options);
        Shown shown(page, 700);
        const auto backShown = [&] {
            GlyphButton *button = page->topBar()->backButton();
            return button && button->isVisible();
        };
        QCOMPARE(backShown(), shownNarrow);
        // Crossing the desktop width moves the control, the page stays.
        shown.window.resize(1280, 700);
        QCOMPARE(backShown(), shownWide);
        shown.window.resize(700, 700);
        QCOMPARE(backShown(), shownNarrow);
        QCOMPARE(shown.window.findChild<PageFrame *>(), page);
    }

    void backRunsThePagesOwnHandler()
    {
        int backs = 0;
        PageOptions options;
        options.keys = QStringLiteral("usage");
        options.onBack = [&backs] { ++backs; };
        auto *page = new PageFrame(Text("Usage", "Verbrauch"), options);
        Shown shown(page, 700);
        auto *back = shown.window.findChild<QAbstractButton *>(QStringLiteral("usage-back"));
        QVERIFY(back);
        QCOMPARE(back->accessibleName().isEmpty(), false);
        QVERIFY(shown.window.findChild<ThemedLabel *>(QStringLiteral("usage-title")));
        back->click();
        QCOMPARE(backs, 1);
    }

    void columnIsCentredUpToItsWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("expectedWidth");
        // The page's margins are 24 on each side.
        QTest::newRow("wide: at its maximum") << 1280 << 520;
        // 500 - 2 * 24 = 452, below the limit of 520; at 1280 the free 1232 exceeds it, so the
        // column stops at 520.
        QTest::newRow("narrow: the window less the margins") << 500 << 452;
    }
    void columnIsCentredUpToItsWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, expectedWidth);
        PageOptions options;
        options.maximumWidth = 520;
        auto *page = new PageFrame(Text("Create new agent", "Neuen Agenten erstellen"), options);
        auto *part = new QWidget;
        part->setMinimumHeight(40);
        page->column()->addWidget(part);
        Shown shown(page, windowWidth);
        QWidget *column = page->scroll()->columnWidget();
        QCOMPARE(column->width(), expectedWidth);
        const QRect inViewport(column->mapTo(page->scroll()->viewport(), QPoint()), column->size());
        const int left = inViewport.left();
        // QRect::right() is left + width - 1, hence the extra 1. A column 520 wide at x 100 in a
        // viewport of 720 has right() 619, so the gap is 720 - 619 - 1 = 100.
        const int right = page->scroll()->viewport()->width() - inViewport.right() - 1;
        // An odd amount of free space cannot be split evenly, so the two gaps may differ by one
        // pixel.
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 against %2").arg(left).arg(right)));
    }

    // A branch's first page: its heading (title, muted line, add button,
    // keyed by the page) tops a column that does not scroll, lined up with
    // the column's parts; over a scrolling column it stays above, across the page.
    void branchHeadingStandsOverItsColumn_data()
    {
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("fixed column, wide") << false << 1280;
        QTest::newRow("fixed column, narrow") << false << 500;
        QTest::newRow("scrolling column, wide") << true << 1280;
    }
    void branchHeadingStandsOverItsColumn()
    {
        QFETCH(bool, scrolls);
        QFETCH(int, windowWidth);
        const LanguageScope english("en");
        PageOptions options;
        options.top = PageTop::heading;
        options.subtitle = Text("One step at a time.", "Ein Schritt nach dem anderen.");
        options.keys = QStringLiteral("tasks");
        options.maximumWidth = 760;
        // Without margins the fixed column's width can be checked directly: qMin(760, 1280) is 760
        // and qMin(760, 500) is 500.
        options.margins = {};
        options.scrolls = scrolls;
        auto *page = new PageFrame(Text("Tasks", "Aufgaben"), options);
        int added = 0;
        page->heading()->setTrailing(new AddCircleButton([&added] { ++added; }, QStringLiteral("Create task")));
        auto *part = new QWidget;
        part->setMinimumHeight(40);
        // Stretch 1 makes the part take the column's spare height, which the bottom-edge check for
        // the fixed column needs.
        page->column()->addWidget(part, 1);
        Shown shown(page, windowWidth);

        QVERIFY(!page->topBar());
        auto *heading = shown.window.findChild<PageHeading *>(QStringLiteral("tasks-heading"));
        QVERIFY(heading);
        QCOMPARE(heading, page->heading());
        QCOMPARE(heading->titleLabel()->text(), QStringLiteral("Tasks"));
        QCOMPARE(heading->subtitleLabel()->text(), QStringLiteral("One step at a time."));
        // A fixed column has no scroll area at all, so scroll() is null there and is used only in
        // the scrolling branch.
        QCOMPARE(page->scroll() != nullptr, scrolls);
        // Both boxes are mapped into page coordinates, since the heading and the part can sit
        // under different parents and their own positions would not compare.
        const QRect headingBox(heading->mapTo(page, QPoint()), heading->size());
        const QRect partBox(part->mapTo(page, QPoint()), part->size());
        QVERIFY(headingBox.bottom() < partBox.top());
        if (scrolls) {
            QCOMPARE(headingBox.width(), page->width());
            QVERIFY(headingBox.bottom() < page->scroll()->mapTo(page, QPoint()).y());
        } else {
            QCOMPARE(partBox.width(), qMin(760, windowWidth));
            QCOMPARE(headingBox.left(), partBox.left());
            QCOMPARE(headingBox.width(), partBox.width());
            // The column takes the page's height; its long parts scroll on their own.
            QCOMPARE(partBox.bottom(), page->height() - 1);
        }
        {
            // The scope has to open first: reapplyTexts then brings the labels that already exist
            // into the language now in force.
            const LanguageScope german("de");
            reapplyTexts();
            QCOMPARE(heading->titleLabel()->text(), QStringLiteral("Aufgaben"));
            QCOMPARE(heading->subtitleLabel()->text(), QStringLiteral("Ein Schritt nach dem anderen."));
        }
        reapplyTexts();
        QTest::mouseClick(heading->trailing(), Qt::LeftButton);
        QCOMPARE(added, 1);
    }

    void titleFollowsTheLanguage()
    {
        const LanguageScope english("en");
        auto *page = new PageFrame(Text("Design avatar", "Avatar gestalten"));
        Shown shown(page, 700);
        QCOMPARE(page->topBar()->titleLabel()->text(), QStringLiteral("Design avatar"));
        {
            const LanguageScope german("de");
            reapplyTexts();
            QCOMPARE(page->topBar()->titleLabel()->text(), QStringLiteral("Avatar gestalten"));
        }
        reapplyTexts();
    }

    void agentNotFoundIsOneState()
    {
        // The scope opens before the page is built, so the texts are German from the start and no
        // reapplyTexts is needed.
        const LanguageScope german("de");
        PageOptions options;
        options.back = BackControl::narrowOnly;
        PageFrame *page = makeAgentNotFoundPage(Text("Open an agent from your list.", "Öffne einen Agenten aus deiner Liste."),
                                                options);
        Shown shown(page, 700);
        auto *state = page->findChild<EmptyState *>(QStringLiteral("agent-not-found"));
        QVERIFY(state && state->isVisible());
        QCOMPARE(state->title(), QStringLiteral("Agent nicht gefunden"));
        QCOMPARE(state->message(), QStringLiteral("Öffne einen Agenten aus deiner Liste."));
        QVERIFY(page->topBar()->titleLabel()->text().isEmpty());
        QVERIFY(page->topBar()->backButton()->isVisible());
    }

    // The three states of a page that loads, and a late answer that a newer
    // load overtook.
    void loadingShowsRingFailureOrContent()
    {
        const LanguageScope english("en");
        auto *page = new PageFrame(Text("Usage", "Verbrauch"));
        auto *loading = new LoadingView(Text("Usage not reachable", "Verbrauch nicht erreichbar"),
                                        Text("Check the server connection and try again.",
                                             "Prüfe die Serververbindung und versuche es erneut."),
                                        QStringLiteral("usage"));
        // The page's own scroll area becomes the content that the loading view shows on success,
        // and the loading view becomes the page's body. column() has to stay valid after this
        // move.
        loading->setContent(page->scroll());
        page->setBody(loading);
        QVERIFY(page->column());
        Shown shown(page, 700);
        QSignalSpy retries(loading, &LoadingView::retryRequested);
        // (An empty optional<int> assigned to the outcome's optional leaves that empty too.)
        const auto loaded = [](const auto &outcome) { return outcome->value ? *outcome->value : std::optional<int>(); };

        auto failed = start(loading->load(failureAfter(1ms)));
        // Checked before the event loop runs again: load must enter its loading state at once, not
        // after its first wait.
        QCOMPARE(loading->state(), LoadingView::State::loading);
        QVERIFY(loading->ring()->isVisible());
        QVERIFY(settle([&] { return failed->done; }));
        // The loader's exception is absorbed by load: the task finishes without a failure and
        // without a value, and the error shows only as the failed state.
        QVERIFY(!failed->failure);
        QCOMPARE(loaded(failed), std::nullopt);
        QCOMPARE(loading->state(), LoadingView::State::failed);
        QVERIFY(loading->failure()->isVisible());
        QCOMPARE(loading->retryButton()->text(), QStringLiteral("Try again"));
        QCOMPARE(loading->retryButton()->objectName(), QStringLiteral("usage-retry"));
        loading->retryButton()->click();
        QCOMPARE(retries.size(), 1);

        // Started first but finishing last: the 1 ms load delivers 2 while this one still waits.
        // When the 60 ms answer arrives it is dropped, so slow gets nullopt rather than 1 and the
        // content state stands.
        auto slow = start(loading->load(valueAfter(60ms, 1)));
        auto fast = start(loading->load(valueAfter(1ms, 2)));
        // Waiting for both matters: stopping at fast would end the test before the overtaken
        // answer had a chance to disturb the state.
        QVERIFY(settle([&] { return fast->done && slow->done; }));
        QCOMPARE(loaded(fast), std::optional<int>(2));
        QCOMPARE(loaded(slow), std::nullopt);
        QCOMPARE(loading->state(), LoadingView::State::content);
        QVERIFY(page->scroll()->isVisible());
    }
};

HALVO_TEST(PageFrameTest)
#include "PageFrameTest.moc"
