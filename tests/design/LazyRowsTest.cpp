// The lazy list: widgets only for the rows in view, whatever the list's
// length, and where the view stands after its rows are replaced.
#include "design/LazyRows.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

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
};

HALVO_TEST(LazyRowsTest)
#include "LazyRowsTest.moc"
