#include "knowledge/KnowledgeScene.h"

#include "design/LazyRows.h"
#include "design/RowHeights.h"
#include "design/ThemedLabel.h"
#include "features/agents/KnowledgeRow.h"
#include "features/agents/SharedMemorySheet.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTest>

// The three lists of knowledge a person can have thousands of.
enum class KnowledgeList { memories, journal, shared };
Q_DECLARE_METATYPE(KnowledgeList)

using namespace halvo;
using namespace halvo::test;

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `count` entries of one list, served as the agent's (or everyone's)
// knowledge; entry i is keyed and worded by i, the first one reads `first`.
void serve(KnowledgeScene &k, KnowledgeList list, int count, const QString &first = {})
{
    QJsonArray entries;
    for (int i = 0; i < count; ++i) {
        const QString text = i == 0 && !first.isEmpty() ? first : QStringLiteral("Entry %1 of the list").arg(i);
        switch (list) {
        case KnowledgeList::memories:
            entries.append(QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"content", text}});
            break;
        case KnowledgeList::journal:
            entries.append(QJsonObject{
                {"tier", "day"}, {"start", "2026-03-02"}, {"end", "2026-03-02"}, {"content", text}});
            break;
        case KnowledgeList::shared:
            entries.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                       {"content", text},
                                       {"status", "active"},
                                       {"authorName", i == 0 && !first.isEmpty() ? first : QString()}});
            break;
        }
    }
    switch (list) {
    case KnowledgeList::memories:
        k.s.service.on("GET", memoriesRoute, Reply::json(200, compact({{"memories", entries}})));
        break;
    case KnowledgeList::journal:
        k.s.service.on("GET", journalRoute, Reply::json(200, compact({{"entries", entries}})));
        break;
    case KnowledgeList::shared:
        k.s.service.on("GET", "/v1/shared-memories", Reply::json(200, compact({{"memories", entries}})));
        break;
    }
}

// Opens the view that shows the list and returns the list once loaded.
LazyRows *openList(KnowledgeScene &k, KnowledgeList list)
{
    if (!k.open(k.account()))
        return nullptr;
    if (list != KnowledgeList::shared)
        return k.s.find<LazyRows>(list == KnowledgeList::memories ? QStringLiteral("memory-entries")
                                                                   : QStringLiteral("journal-entries"));
    if (!k.s.tap(QStringLiteral("open-shared-memory")))
        return nullptr;
    if (!QTest::qWaitFor([&] {
            auto *sheet = k.s.find<SharedMemorySheet>(QStringLiteral("shared-memory"));
            return sheet && !sheet->isLoading();
        }))
        return nullptr;
    return k.s.find<LazyRows>(QStringLiteral("shared-active"));
}

// The key a row of the list is known by: the row's own, or its text's.
QString rowKey(LazyRows *list, int row)
{
    QWidget *widget = list->rowWidget(row);
    if (!widget)
        return {};
    if (auto *knowledge = widget->findChild<KnowledgeRow *>())
        return knowledge->objectName();
    auto *text = widget->findChild<ThemedLabel *>(QStringLiteral("journal-entry"));
    return text ? text->text() : QString();
}

} // namespace

// The knowledge lists at any length: a list of usual length stands whole in
// the column around it, a very long one scrolls by itself and makes only the
// rows in view, and a huge text is cut for show.
class KnowledgeListsTest : public QObject {
    Q_OBJECT
private slots:
    void listsOfAnyLength_data()
    {
        QTest::addColumn<KnowledgeList>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lastKey");
        QTest::newRow("a dozen memories") << KnowledgeList::memories << 12 << "memory-entry-m11";
        QTest::newRow("thousands of memories") << KnowledgeList::memories << 3000 << "memory-entry-m2999";
        QTest::newRow("a dozen journal entries") << KnowledgeList::journal << 12 << "Entry 11 of the list";
        QTest::newRow("thousands of journal entries") << KnowledgeList::journal << 3000 << "Entry 2999 of the list";
        QTest::newRow("a dozen shared entries") << KnowledgeList::shared << 12 << "shared-memory-s11";
        QTest::newRow("thousands of shared entries") << KnowledgeList::shared << 3000 << "shared-memory-s2999";
    }
    void listsOfAnyLength()
    {
        QFETCH(KnowledgeList, list);
        QFETCH(int, count);
        QFETCH(QString, lastKey);
        KnowledgeScene k;
        serve(k, list, count);
        LazyRows *rows = openList(k, list);
        QVERIFY(rows);
        QCOMPARE(rows->rowCount(), count);
        QScrollBar *bar = rows->verticalScrollBar();
        if (count < 100) {
            // Whole in the page's column: every row made, nothing to scroll in the list.
            QTRY_COMPARE(rows->liveCount(), count);
            QTRY_COMPARE(bar->maximum(), 0);
            QTRY_COMPARE(rows->height(), rows->rowTop(count - 1) + rows->rowHeight(count - 1));
            QCOMPARE(rowKey(rows, count - 1), lastKey);
            return;
        }
        QTRY_COMPARE(rows->height(), knowledgeListCap);
        QVERIFY(bar->maximum() > 0);
        QVERIFY(rows->liveCount() < 60);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(rowKey(rows, count - 1), lastKey);
        QVERIFY(rows->liveCount() < 60);
    }

    // A row made late, far down a long list, still acts on its own entry.
    void aLateRowForgetsItsOwnEntry_data()
    {
        QTest::addColumn<KnowledgeList>("list");
        QTest::addColumn<QString>("forget");
        QTest::addColumn<QString>("path");
        QTest::newRow("memory") << KnowledgeList::memories << "memory-entry-m1999-forget"
                                << "/v1/agents/a1/memories/m1999";
        QTest::newRow("shared") << KnowledgeList::shared << "shared-memory-s1999-forget" << "/v1/shared-memories/s1999";
    }
    void aLateRowForgetsItsOwnEntry()
    {
        QFETCH(KnowledgeList, list);
        QFETCH(QString, forget);
        QFETCH(QString, path);
        KnowledgeScene k;
        serve(k, list, 2000);
        k.s.service.on("DELETE", path, Reply::json(200, QByteArray("{}")));
        LazyRows *rows = openList(k, list);
        QVERIFY(rows);
        rows->scrollToRow(1999);
        QTRY_VERIFY(k.s.find(forget));
        QVERIFY(k.s.click(forget));
        QTRY_COMPARE(k.s.service.requestsTo("DELETE", ".*").size(), 1);
        QCOMPARE(k.s.service.requestsTo("DELETE", ".*").first().path, path);
        if (list == KnowledgeList::memories)
            QTRY_COMPARE(rows->rowCount(), 1999);
    }

    // One entry of 1 MB: the view settles, its row shows a cut text, and the
    // list is as tall as that row (a cut journal text may still pass the cap).
    void aMegabyteEntryIsCutForShow_data()
    {
        QTest::addColumn<KnowledgeList>("list");
        QTest::addColumn<QString>("textKey");
        QTest::addColumn<qsizetype>("limit");
        QTest::newRow("memory") << KnowledgeList::memories << "memory-entry-m0-text" << rowTextLimit;
        QTest::newRow("journal entry") << KnowledgeList::journal << "journal-entry" << qsizetype(20000);
        QTest::newRow("shared entry and its author") << KnowledgeList::shared << "shared-memory-s0-text"
                                                     << rowTextLimit;
    }
    void aMegabyteEntryIsCutForShow()
    {
        QFETCH(KnowledgeList, list);
        QFETCH(QString, textKey);
        QFETCH(qsizetype, limit);
        QString huge;
        while (huge.size() < (1 << 20))
            huge += QStringLiteral("remember ");
        KnowledgeScene k;
        serve(k, list, 1, huge);
        LazyRows *rows = openList(k, list);
        QVERIFY(rows);
        QCOMPARE(rows->rowCount(), 1);
        QTRY_VERIFY(k.s.find<ThemedLabel>(textKey));
        const QString shown = k.s.find<ThemedLabel>(textKey)->text();
        QVERIFY(shown.size() <= limit);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(huge.startsWith(shown.chopped(1)));
        QTRY_COMPARE(rows->height(), qMin(knowledgeListCap, rows->rowHeight(0)));
        if (list == KnowledgeList::shared) {
            auto *row = k.s.find<KnowledgeRow>(QStringLiteral("shared-memory-s0"));
            QVERIFY(row->iconView()->toolTip().size() <= rowTextLimit + 40);
        }
    }
};

HALVO_TEST(KnowledgeListsTest)
#include "KnowledgeListsTest.moc"
