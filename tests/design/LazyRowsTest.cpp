// The lazy list: widgets only for the rows in view, whatever the list's
// length, and where the view stands after its rows are replaced.
#include "design/LazyRows.h"
#include "design/RowHeights.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace halvo;

namespace {

constexpr int rowHeight = 20;

LazyRows::Factory labels(const QString &prefix)
{
    return [prefix](int row, QWidget *parent) -> QWidget * {
        return new QLabel(prefix + QString::number(row), parent);
    };
}

QString shown(const LazyRows &rows, int row)
{
    auto *label = qobject_cast<QLabel *>(rows.rowWidget(row));
    return label ? label->text() : QString();
}

// Row i is 10 + (i % 5) * 10 pixels high: 10, 20, 30, 40, 50, 10, …
int varied(int row, int) { return 10 + (row % 5) * 10; }

// A row with two buttons, named after the row.
QWidget *buttons(int row, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("row-%1").arg(row));
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const char *side : {"a", "b"}) {
        auto *button = new QPushButton(QStringLiteral("%1%2").arg(row).arg(side), widget);
        button->setObjectName(QStringLiteral("button-%1%2").arg(row).arg(side));
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
    }
    return widget;
}

// A row whose wrapped text is taller than the list's estimate of it.
QWidget *wrapped(int row, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("word ").repeated(row % 2 ? 40 : 1), widget);
    label->setWordWrap(true);
    layout->addWidget(label);
    return widget;
}

// A list alone in an active window of 300 by 200 pixels, for the tests of
// keyboard focus.
struct ActiveList {
    QWidget window;
    LazyRows *rows = new LazyRows(&window);

    // Shows the window and waits until it is active.
    bool show()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(rows);
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};

// A list of 300 × 200 without a scroll bar, its cells keyed by their
// numbers, 10 px between them.
void showKeyedCells(LazyRows &rows)
{
    rows.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows.resize(300, 200);
    rows.show();
    rows.setKeys([](int cell) { return QString::number(cell); });
    rows.setSpacing(10);
}

} // namespace

class LazyRowsTest : public QObject {
    Q_OBJECT

private slots:
    void holdsOnlyTheRowsInView()
    {
        LazyRows rows;
        rows.resize(300, 200);
        rows.show();
        rows.setRows(100000, rowHeight, labels(QStringLiteral("row ")));
        QCOMPARE(shown(rows, 0), QStringLiteral("row 0"));
        QVERIFY(rows.liveCount() <= 200 / rowHeight + 1);

        rows.scrollToRow(70000);
        QCOMPARE(shown(rows, 70000), QStringLiteral("row 70000"));
        QVERIFY(!rows.rowWidget(0));
        QVERIFY(rows.liveCount() <= 200 / rowHeight + 1);
        QCOMPARE(rows.rowWidget(70000)->y(), 200 - rowHeight);
    }

    void replacedRowsStandWhereAsked_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("firstRow");
        QTest::newRow("another list starts at the top") << false << 0;
        QTest::newRow("a changed list keeps its place") << true << 500;
    }
    void replacedRowsStandWhereAsked()
    {
        QFETCH(bool, kept);
        QFETCH(int, firstRow);
        LazyRows rows;
        rows.resize(300, 200);
        rows.show();
        rows.setRows(1000, rowHeight, labels(QStringLiteral("old ")));
        rows.verticalScrollBar()->setValue(500 * rowHeight);
        QCOMPARE(shown(rows, 500), QStringLiteral("old 500"));

        rows.setRows(999, rowHeight, labels(QStringLiteral("new ")),
                     kept ? LazyRows::From::kept : LazyRows::From::top);
        QCOMPARE(rows.verticalScrollBar()->value(), firstRow * rowHeight);
        QCOMPARE(shown(rows, firstRow), QStringLiteral("new %1").arg(firstRow));
        QCOMPARE(rows.rowWidget(firstRow)->y(), 0);
    }

    void rowsOfTheirOwnHeightStandApart_data()
    {
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("packed") << 0 << QMargins();
        QTest::newRow("cards with gaps and margins") << 12 << QMargins(24, 8, 24, 24);
    }
    void rowsOfTheirOwnHeightStandApart()
    {
        QFETCH(int, spacing);
        QFETCH(QMargins, margins);
        LazyRows rows;
        rows.resize(300, 200);
        rows.setSpacing(spacing);
        rows.setMargins(margins);
        rows.show();
        rows.setRows(100000, LazyRows::Height(varied), labels(QStringLiteral("row ")));
        // Five rows take 150 pixels plus their gaps.
        const int cycle = 150 + 5 * spacing;
        QCOMPARE(rows.rowTop(5), margins.top() + cycle);
        QCOMPARE(rows.rowWidget(1)->geometry(),
                 QRect(margins.left(), margins.top() + 10 + spacing, rows.viewport()->width() - margins.left() - margins.right(), 20));
        QCOMPARE(rows.verticalScrollBar()->maximum(),
                 margins.top() + 20000 * cycle - spacing + margins.bottom() - rows.viewport()->height());

        rows.scrollToRow(70003);
        const QWidget *row = rows.rowWidget(70003);
        QVERIFY(row);
        QCOMPARE(row->height(), 40);
        QCOMPARE(row->y() + row->height(), rows.viewport()->height());
        QVERIFY(!rows.rowWidget(0));
        // At most as many rows as the shortest can fill the view, plus one.
        QVERIFY(rows.liveCount() <= rows.viewport()->height() / 10 + 1);
    }

    void aRowThatChangesHeightMovesTheRowsBelow()
    {
        int expanded = -1;
        LazyRows rows;
        rows.resize(300, 400);
        rows.show();
        rows.setRows(50, [&](int row, int) { return row == expanded ? 200 : 30; }, labels(QStringLiteral("row ")));
        QWidget *third = rows.rowWidget(2);
        QCOMPARE(rows.rowWidget(3)->y(), 90);

        expanded = 2;
        rows.remeasure(2);
        QCOMPARE(rows.rowWidget(2), third);
        QCOMPARE(third->height(), 200);
        QCOMPARE(rows.rowWidget(3)->y(), 260);
        QVERIFY(!rows.rowWidget(12)); // pushed out of view
    }

    // Rows given while the page is still hidden are measured once, at the
    // width the list shows them at, and made only then.
    void rowsSetWhileHiddenAreMeasuredWhenShown()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *rows = new LazyRows(&page);
        layout->addWidget(rows);
        rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QList<int> widths;
        rows->setRows(5000, [&](int, int width) { widths << width; return 30; }, labels(QStringLiteral("row ")));
        QVERIFY(widths.isEmpty());
        QCOMPARE(rows->liveCount(), 0);
        page.resize(300, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(widths.size(), 5000);
        QCOMPARE(widths.first(), rows->rowWidth());
        QCOMPARE(shown(*rows, 0), QStringLiteral("row 0"));
        QCOMPARE(rows->rowTop(4999), 4999 * 30);
    }

    void aMadeRowCorrectsItsEstimate()
    {
        LazyRows rows;
        rows.resize(200, 300);
        rows.show();
        // The estimate is one line; odd rows wrap over several.
        const int line = rows.fontMetrics().height();
        rows.setRows(1000, [line](int, int) { return line; }, wrapped);
        const QWidget *first = rows.rowWidget(1);
        QVERIFY(first->height() > 2 * line);
        QCOMPARE(rows.rowWidget(2)->y(), first->y() + first->height());

        // Rows made above the view while scrolling up leave what is seen where it was.
        rows.scrollToRow(500);
        rows.verticalScrollBar()->setValue(rows.rowTop(500));
        QWidget *seen = rows.rowWidget(500);
        QCOMPARE(seen->y(), 0);
        rows.verticalScrollBar()->setValue(rows.verticalScrollBar()->value() - line);
        QCOMPARE(seen, rows.rowWidget(500));
        QCOMPARE(seen->y(), line);
    }

    void aFittedListGrowsToEveryRow_data()
    {
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("kept");
        QTest::newRow("one more row, as estimated") << false << 1 << false;
        QTest::newRow("one more row, taller than estimated") << true << 1 << false;
        QTest::newRow("a changed list, taller than estimated") << true << 3 << true;
        QTest::newRow("from none at all") << true << 0 << false;
    }
    void aFittedListGrowsToEveryRow()
    {
        QFETCH(bool, wraps);
        QFETCH(int, before);
        QFETCH(bool, kept);
        const LazyRows::From from = kept ? LazyRows::From::kept : LazyRows::From::top;
        // A list fitted to its rows in a page's scrolling column, as the
        // knowledge lists and the device notes stand.
        QScrollArea page;
        page.resize(240, 600);
        page.setWidgetResizable(true);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *rows = new LazyRows(column);
        rows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        layout->addWidget(rows);
        layout->addStretch();
        page.setWidget(column);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        const int line = rows->fontMetrics().height();
        // Every other row wraps over several lines where it is made; the
        // estimate is one line each.
        const LazyRows::Factory factory = wraps ? LazyRows::Factory(wrapped) : labels(QStringLiteral("row "));
        const auto setRows = [&](int count) {
            rows->setRows(count, [line](int, int) { return line; }, factory, from);
            fitToRows(rows, 1000);
        };
        setRows(before);
        QTRY_COMPARE(rows->height(), before == 0 ? 0 : rows->rowTop(before - 1) + rows->rowHeight(before - 1));

        const int count = before + 1;
        setRows(count);
        // Every row made, shown in the list, and the list as tall as they are.
        QTRY_VERIFY(!rows->verticalScrollBar()->isVisible());
        QTRY_COMPARE(rows->liveCount(), count);
        for (int row = 0; row < count; ++row) {
            const QWidget *made = rows->rowWidget(row);
            QVERIFY2(made && made->isVisible(), qPrintable(QStringLiteral("row %1").arg(row)));
            QCOMPARE(made->height(), rows->rowHeight(row));
            QVERIFY(made->geometry().bottom() < rows->viewport()->height());
        }
        const int content = rows->rowTop(count - 1) + rows->rowHeight(count - 1);
        if (wraps && count > 1)
            QVERIFY(content > count * line); // the made rows corrected the estimate
        QTRY_COMPARE(rows->height(), content);
        QCOMPARE(rows->verticalScrollBar()->maximum(), 0);
    }

    void tabMovesThroughRowsAndBringsThemIntoView()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        before->setObjectName(QStringLiteral("before"));
        auto *rows = new LazyRows(&window);
        auto *after = new QPushButton(QStringLiteral("after"), &window);
        layout->addWidget(before);
        layout->addWidget(rows);
        layout->addWidget(after);
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        rows->setRows(4, 60, buttons);
        // Rows made out of order put their buttons at the end of the focus chain.
        rows->scrollToRow(3);
        rows->scrollToRow(0);

        before->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int press = 0; press < 10 && QApplication::focusWidget() != after; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(focus, qPrintable(visited.join(u' ')));
            if (focus != after && focus != rows) {
                visited << focus->objectName();
                QVERIFY2(rows->viewport()->isAncestorOf(focus), qPrintable(visited.join(u' ')));
                const QRect shown(focus->mapTo(rows->viewport(), QPoint(0, 0)), focus->size());
                QVERIFY2(rows->viewport()->rect().contains(shown), qPrintable(focus->objectName()));
            }
        }
        QCOMPARE(visited, QStringList({"button-0a", "button-0b", "button-1a", "button-1b", "button-2a", "button-2b",
                                       "button-3a", "button-3b"}));
        QCOMPARE(QApplication::focusWidget(), after);

        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("button-3b"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("button-3a"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("button-2b"));
    }

    void keyedRowsKeepTheirWidgetsWhereverTheyMove_data()
    {
        QTest::addColumn<QStringList>("after");
        QStringList far;
        for (int row = 0; row < 100; ++row)
            far << (row == 80 ? QStringLiteral("b") : QStringLiteral("new %1").arg(row));
        QTest::newRow("the focused row moves to the top") << QStringList{"b", "x", "a", "d"};
        QTest::newRow("the focused row moves out of view") << far;
        QTest::newRow("the focused row goes") << QStringList{"d", "a"};
    }
    void keyedRowsKeepTheirWidgetsWhereverTheyMove()
    {
        QFETCH(QStringList, after);
        ActiveList list;
        QVERIFY(list.show());
        LazyRows *rows = list.rows;
        QStringList keys{"a", "b", "c", "d"};
        QStringList made;
        rows->setKeys([&](int row) { return keys.value(row); });
        const LazyRows::Factory factory = [&](int row, QWidget *parent) -> QWidget * {
            made << keys[row];
            auto *button = new QPushButton(keys[row], parent);
            button->setFocusPolicy(Qt::StrongFocus);
            return button;
        };
        rows->setRows(int(keys.size()), 40, factory);
        QHash<QString, QPointer<QWidget>> before;
        for (int row = 0; row < keys.size(); ++row)
            before.insert(keys[row], rows->rowWidget(row));
        QWidget *focused = before.value(QStringLiteral("b"));
        focused->setFocus(Qt::MouseFocusReason);
        made.clear();

        keys = after;
        rows->setRows(int(keys.size()), 40, factory, LazyRows::From::kept);
        QStringList newlyMade;
        for (int row = 0; row < keys.size(); ++row) {
            QWidget *widget = rows->rowWidget(row);
            if (!widget)
                continue;
            QCOMPARE(static_cast<QPushButton *>(widget)->text(), keys[row]);
            QCOMPARE(widget->y(), rows->rowTop(row) - rows->verticalScrollBar()->value());
            if (before.contains(keys[row]))
                QCOMPARE(widget, before.value(keys[row]).data());
            else
                newlyMade << keys[row];
        }
        QCOMPARE(made, newlyMade);
        const int focusRow = int(keys.indexOf(QStringLiteral("b")));
        if (focusRow >= 0) {
            QCOMPARE(rows->rowWidget(focusRow), focused);
            QCOMPARE(QApplication::focusWidget(), focused);
        } else {
            QCOMPARE(QApplication::focusWidget(), rows);
        }
        // The rows no longer listed, or listed out of view, go.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const int row = int(keys.indexOf(it.key()));
            if (row < 0 || !rows->rowWidget(row))
                QTRY_VERIFY2(!it.value(), qPrintable(it.key()));
        }
    }

    // A grid: as many cells to a row as the width holds, only the rows in
    // view made, and with keys a cell keeps its widget when a new width
    // moves it to another row.
    void cellsFillRowsAsTheWidthHolds()
    {
        LazyRows rows;
        showKeyedCells(rows);
        int made = 0;
        rows.setCells(10000, 40, [](int width) { return qMax(1, (width + 10) / 100); }, 10,
                      [&made](int cell, QWidget *parent) -> QWidget * {
                          ++made;
                          return new QLabel(QString::number(cell), parent);
                      });
        QCOMPARE(rows.columns(), 3);
        QCOMPARE(rows.rowCount(), 3334);
        // Rows of 40 and their gaps: the fifth row starts at the view's edge.
        QCOMPARE(made, 5 * 3);
        QWidget *fifth = rows.cellWidget(4);
        QCOMPARE(static_cast<QLabel *>(fifth)->text(), QStringLiteral("4"));
        QCOMPARE(fifth->mapTo(&rows, QPoint(0, 0)), QPoint(103, 50));
        QCOMPARE(fifth->size(), QSize(93, 40));

        rows.resize(410, 200);
        QCOMPARE(rows.columns(), 4);
        QCOMPARE(rows.rowCount(), 2500);
        QCOMPARE(rows.cellWidget(4), fifth); // now first of the second row
        QCOMPARE(fifth->mapTo(&rows, QPoint(0, 0)), QPoint(0, 50));
        QCOMPARE(made, 5 * 4); // the first 15 kept

        rows.scrollToRow(2000);
        QCOMPARE(static_cast<QLabel *>(rows.cellWidget(8000))->text(), QStringLiteral("8000"));
        QVERIFY(!rows.cellWidget(4));
        QVERIFY(rows.liveCount() <= 200 / 50 + 1);
    }

    // Sideways: rows side by side, each as wide as it asks once made (the
    // estimate is a guess), one that does not grow upright centred in the
    // strip; only those in view are made, and Tab walks across to the last.
    void aSidewaysStripMakesOnlyTheChipsInView()
    {
        ActiveList list;
        LazyRows *rows = list.rows;
        rows->setSideways(true);
        rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rows->setMargins(QMargins(20, 4, 20, 4));
        rows->setSpacing(8);
        rows->setFixedHeight(80);
        QVERIFY(list.show());
        int made = 0;
        rows->setRows(
            5000, [](int, int) { return 50; },
            [&made](int row, QWidget *parent) -> QWidget * {
                ++made;
                auto *chip = new QPushButton(row % 2 ? QStringLiteral("odd chip %1").arg(row) : QString::number(row),
                                             parent);
                chip->setObjectName(QStringLiteral("chip-%1").arg(row));
                chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
                chip->setFocusPolicy(Qt::StrongFocus);
                return chip;
            });
        QVERIFY(made < 20);
        QWidget *first = rows->rowWidget(0);
        QWidget *second = rows->rowWidget(1);
        QCOMPARE(first->width(), first->sizeHint().width());
        QCOMPARE(second->x(), 20 + first->width() + 8);
        QCOMPARE(second->width(), second->sizeHint().width());
        QCOMPARE(first->height(), qMin(72, first->sizeHint().height()));
        QCOMPARE(first->y(), 4 + (72 - first->height()) / 2);

        rows->horizontalScrollBar()->setValue(rows->horizontalScrollBar()->maximum());
        QWidget *beforeLast = rows->rowWidget(4998);
        QVERIFY(beforeLast && rows->rowWidget(4999));
        QCOMPARE(rows->rowWidget(4999)->geometry().right() + 1 + 20, rows->viewport()->width());
        QVERIFY(!rows->rowWidget(0));
        QVERIFY(rows->liveCount() < 20);
        beforeLast->setFocus(Qt::TabFocusReason);
        QTest::keyClick(beforeLast, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("chip-4999"));

        // Back to the start by the keyboard: each chip comes into view.
        rows->scrollToRow(3);
        QWidget *fourth = rows->rowWidget(3);
        fourth->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fourth, Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("chip-1"));
        QVERIFY(rows->viewport()->rect().contains(rows->rowWidget(1)->geometry()));
    }

    // A flow: cells of their own widths fill a line like words and wrap where
    // the width runs out; a cell wider than a line has one of its own, as
    // wide as the line. A new width wraps them again, keyed cells kept.
    void aFlowWrapsCellsLikeWords()
    {
        LazyRows rows;
        showKeyedCells(rows);
        int made = 0;
        // 100, 100, 400, 100, 100, 100, 400, …
        const auto width = [](int cell) { return cell % 4 == 2 ? 400 : 100; };
        rows.setFlow(10000, 30, width, 8,
                     [&made](int cell, QWidget *parent) -> QWidget * {
                         ++made;
                         return new QLabel(QString::number(cell), parent);
                     });
        // Lines: [0 1] [2] [3 4] [5] [6] [7 8] …: lines of 30 and their gaps;
        // the sixth starts at the view's edge.
        QCOMPARE(rows.columns(), 2);
        QCOMPARE(rows.rowCount(), 7500);
        QCOMPARE(made, 9);
        QCOMPARE(rows.cellWidget(1)->geometry(), QRect(108, 0, 100, 30));
        QCOMPARE(rows.cellWidget(2)->geometry(), QRect(0, 0, 300, 30));
        QCOMPARE(rows.cellWidget(4)->mapTo(&rows, QPoint(0, 0)), QPoint(108, 80));

        QWidget *fourth = rows.cellWidget(3);
        rows.resize(320, 200);
        QCOMPARE(rows.rowCount(), 5001); // [0 1] [2] [3 4 5] [6] [7 8 9] [10] …
        QCOMPARE(rows.cellWidget(3), fourth);
        QCOMPARE(fourth->mapTo(&rows, QPoint(0, 0)), QPoint(0, 80));
        QCOMPARE(rows.cellWidget(5)->mapTo(&rows, QPoint(0, 0)), QPoint(216, 80));

        rows.scrollToRow(rows.rowCount() - 1);
        QCOMPARE(static_cast<QLabel *>(rows.cellWidget(9999))->text(), QStringLiteral("9999"));
        QVERIFY(rows.liveCount() <= 200 / 40 + 1);
    }

    void theFocusedRowOutlivesScrollingAway()
    {
        ActiveList list;
        QVERIFY(list.show());
        LazyRows *rows = list.rows;
        rows->setRows(1000, 40, buttons);
        QWidget *button = rows->rowWidget(1)->findChild<QWidget *>(QStringLiteral("button-1a"));
        button->setFocus(Qt::MouseFocusReason);
        rows->scrollToRow(900);
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(rows->liveCount() <= 200 / 40 + 2);
        QTest::keyClick(button, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("button-1b"));
        QVERIFY(rows->rowWidget(1)->y() >= 0);

        // Replacing the rows leaves the focus with the list.
        rows->setRows(10, 40, buttons);
        QCOMPARE(QApplication::focusWidget(), rows);
    }
};

HALVO_TEST(LazyRowsTest)
#include "LazyRowsTest.moc"
