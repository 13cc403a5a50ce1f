#include "features/chats/SwipeActions.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace halvo;

namespace {

// Two rows of a list in a shown window, with what their actions did.
struct Rows {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SwipeActions *first;
    SwipeActions *second;
    int more = 0;
    int deleted = 0;

    explicit Rows(bool withMore = true)
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto row = [&] {
            auto *child = new QWidget();
            child->setFixedHeight(78);
            std::function<void()> onMore;
            if (withMore)
                onMore = [this] { ++more; };
            auto *swipe = new SwipeActions(child, onMore, [this] { ++deleted; }, window.get());
            layout->addWidget(swipe);
            return swipe;
        };
        first = row();
        second = row();
        window->resize(400, 160);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

// A drag of `steps` moves of `stepPx` each, `stepMs` apart, then the release
// `restMs` after the last move.
void drag(SwipeActions *row, int steps, int stepPx, int stepMs, int restMs = 1)
{
    QPoint at(300, 39);
    QTest::mousePress(row, Qt::LeftButton, {}, at);
    for (int i = 0; i < steps; ++i) {
        at.rx() += stepPx;
        QTest::mouseMove(row, at, stepMs);
    }
    QTest::mouseRelease(row, Qt::LeftButton, {}, at, restMs);
}

void openAndWait(SwipeActions *row)
{
    row->settle(true);
    QTRY_COMPARE(row->value(), 1.0);
}

void wheel(SwipeActions *row, QPoint pixels, Qt::ScrollPhase phase, ulong time)
{
    QWheelEvent event(QPointF(200, 39), row->mapToGlobal(QPointF(200, 39)), pixels, QPoint(), Qt::NoButton,
                      Qt::NoModifier, phase, false, Qt::MouseEventSynthesizedBySystem);
    event.setTimestamp(time);
    QApplication::sendEvent(row, &event);
}

} // namespace

// Swiping a row aside by mouse or touchpad to uncover its actions.
class SwipeActionsTest : public QObject {
    Q_OBJECT

private slots:
    void drag_data()
    {
        QTest::addColumn<bool>("withMore");
        QTest::addColumn<bool>("startOpen");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("stepPx");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("restMs");
        QTest::addColumn<bool>("open");
        // Slow: 7 pixels every 100 ms is 70 px/s, well under a fling.
        QTest::newRow("slow half opens") << true << false << 12 << -7 << 100 << 1 << true;
        QTest::newRow("slow third closes") << true << false << 8 << -7 << 100 << 1 << false;
        QTest::newRow("short fast fling opens") << true << false << 2 << -10 << 5 << 1 << true;
        QTest::newRow("fast fling back closes") << true << true << 2 << 10 << 5 << 1 << false;
        QTest::newRow("slow nudge back stays open") << true << true << 3 << 7 << 100 << 1 << true;
        QTest::newRow("slow drag the wrong way stays closed") << true << false << 12 << 7 << 100 << 1 << false;
        QTest::newRow("delete alone: half of 84 opens") << false << false << 6 << -7 << 100 << 1 << true;
        QTest::newRow("fast, then a rest before the release") << true << false << 1 << -60 << 5 << 300 << false;
    }
    void drag()
    {
        QFETCH(bool, withMore);
        QFETCH(bool, startOpen);
        QFETCH(int, steps);
        QFETCH(int, stepPx);
        QFETCH(int, stepMs);
        QFETCH(int, restMs);
        QFETCH(bool, open);
        Rows rows(withMore);
        SwipeActions *row = rows.first;
        QCOMPARE(row->actionsWidth(), withMore ? 168 : 84);
        if (startOpen)
            openAndWait(row);
        QSignalSpy taps(row, &SwipeActions::tapped);
        ::drag(row, steps, stepPx, stepMs, restMs);
        QCOMPARE(row->isOpening(), open);
        QTRY_COMPARE(row->value(), open ? 1.0 : 0.0);
        QCOMPARE(SwipeActions::openRow(), open ? row : nullptr);
        QCOMPARE(taps.size(), 0);
        const auto *remove = row->findChild<QAbstractButton *>(QStringLiteral("swipe-delete"));
        QCOMPARE(remove->isVisible(), open);
        QCOMPARE(row->child()->x(), open ? -row->actionsWidth() : 0);
    }

    // Only one row is open: opening the second closes the first; closing a
    // row that is not the open one changes nothing.
    void secondRowClosesFirst()
    {
        Rows rows;
        ::drag(rows.first, 12, -7, 100);
        QTRY_COMPARE(rows.first->value(), 1.0);
        ::drag(rows.second, 2, -10, 5);
        QCOMPARE(SwipeActions::openRow(), rows.second);
        QTRY_COMPARE(rows.first->value(), 0.0);
        QTRY_COMPARE(rows.second->value(), 1.0);
        rows.first->settle(false);
        QCOMPARE(SwipeActions::openRow(), rows.second);
        // The open row going away leaves none open.
        delete rows.second;
        QCOMPARE(SwipeActions::openRow(), nullptr);
    }

    // A tap on the closed row is the row's; on the open row it only closes.
    // The actions close the row and run.
    void tapsAndActions()
    {
        Rows rows;
        QSignalSpy taps(rows.first, &SwipeActions::tapped);
        QTest::mouseClick(rows.first, Qt::LeftButton, {}, QPoint(100, 39));
        QCOMPARE(taps.size(), 1);
        openAndWait(rows.first);
        QTest::mouseClick(rows.first, Qt::LeftButton, {}, QPoint(100, 39));
        QCOMPARE(taps.size(), 1);
        QVERIFY(!rows.first->isOpening());
        QTRY_COMPARE(rows.first->value(), 0.0);

        for (const char *key : {"swipe-settings", "swipe-delete"}) {
            openAndWait(rows.first);
            auto *button = rows.first->findChild<QAbstractButton *>(QString::fromLatin1(key));
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(!rows.first->isOpening());
            QCOMPARE(SwipeActions::openRow(), nullptr);
        }
        QCOMPARE(rows.more, 1);
        QCOMPARE(rows.deleted, 1);
    }

    // The actions follow a change made before the row was ever swiped (a
    // guest account has no More): only Delete is uncovered, and it works.
    void actionsChangedBeforeTheFirstSwipe()
    {
        Rows rows;
        rows.first->setOnMore({});
        QCOMPARE(rows.first->actionsWidth(), 84);
        ::drag(rows.first, 6, -7, 100);
        QTRY_COMPARE(rows.first->value(), 1.0);
        QCOMPARE(rows.first->child()->x(), -84);
        const auto *more = rows.first->findChild<QAbstractButton *>(QStringLiteral("swipe-settings"));
        auto *remove = rows.first->findChild<QAbstractButton *>(QStringLiteral("swipe-delete"));
        QVERIFY(!more->isVisible());
        QVERIFY(remove->isVisible());
        QCOMPARE(remove->mapTo(rows.first, QPoint(remove->width(), 0)).x(), 400 - 3);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(rows.deleted, 1);
        QCOMPARE(rows.more, 0);
    }

    // Two fingers on a touchpad: a slow horizontal swipe past the share opens,
    // a quick flick decides by its direction, and vertical scrolling passes on.
    void touchpad()
    {
        Rows rows;
        SwipeActions *row = rows.first;
        ulong time = 1000;
        wheel(row, QPoint(0, 0), Qt::ScrollBegin, time);
        for (int i = 0; i < 12; ++i)
            wheel(row, QPoint(-7, 0), Qt::ScrollUpdate, time += 100);
        wheel(row, QPoint(0, 0), Qt::ScrollEnd, time += 5);
        QVERIFY(row->isOpening());
        QTRY_COMPARE(row->value(), 1.0);

        wheel(row, QPoint(0, 0), Qt::ScrollBegin, time += 1000);
        wheel(row, QPoint(12, 0), Qt::ScrollUpdate, time += 8);
        wheel(row, QPoint(0, 0), Qt::ScrollEnd, time += 8);
        QVERIFY(!row->isOpening());
        QTRY_COMPARE(row->value(), 0.0);

        QWheelEvent vertical(QPointF(200, 39), row->mapToGlobal(QPointF(200, 39)), QPoint(0, -30), QPoint(0, -120),
                             Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QApplication::sendEvent(row, &vertical);
        QVERIFY(!vertical.isAccepted());
        QCOMPARE(row->value(), 0.0);
    }
};

HALVO_TEST(SwipeActionsTest)
#include "SwipeActionsTest.moc"
