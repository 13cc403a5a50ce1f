/*
 * Checks how journal entries and the last night are worded beneath the agent's knowledge, and how
 * that night is undone. The view reads the memories, then the journal, then the nights, and a
 * journal that fails ends the chain without failing the load. The tests register answers, open the
 * view through KnowledgeScene and compare the visible labels with whole sentences in English and
 * German. The undo runs through a dialog to a POST, a message and a second load.
 */
#include "knowledge/KnowledgeScene.h"

#include "design/ThemedLabel.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Several labels can share one key, so all of them are collected, not just the first. Labels that
// are hidden within the window are left out; an empty list therefore means that nothing is shown,
// even if a label exists.
QStringList shownTexts(const ScreenFixture &s, const QString &key)
{
    QStringList texts;
    for (auto *label : s.window().findChildren<ThemedLabel *>(key))
        if (label->isVisibleTo(&s.window()))
            texts << label->text();
    return texts;
}

// One entry per way of writing the period: where start and end are the same day a single date is
// shown ("Tue, Mar 4"), otherwise a range ("Mar 31 – Apr 6").
const QByteArray twoEntries = R"({"entries": [
    {"tier": "day", "start": "2025-03-04", "end": "2025-03-04", "content": "Lunch with Sam."},
    {"tier": "week", "start": "2025-03-31", "end": "2025-04-06", "content": "A quiet week."}]})";
// The failed night comes first and is the later one, and it even claims to be undoable. The view
// must pass over it and take n1, so the line names Mar 5 and not Mar 6.
const QByteArray nights = R"({"nights": [
    {"id": "n0", "date": "2025-03-06", "status": "failed", "canUndo": true},
    {"id": "n1", "date": "2025-03-05", "status": "ok", "counts": {"added": 2, "revised": 1}, "canUndo": true}]})";

} // namespace

// The journal and the last night under an agent's knowledge, and undoing that night.
class JournalAndNightsTest : public QObject {
    Q_OBJECT
private slots:
    void journalAndLastNight_data()
    {
        QTest::addColumn<int>("journalStatus");
        QTest::addColumn<QByteArray>("nightsAnswer");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QString>("night");
        QTest::addColumn<bool>("undo");
        QTest::addColumn<int>("nightRequests");
        const QStringList both{"Lunch with Sam.", "A quiet week."};
        // The numbers come from the counts of n1: "added": 2 gives "2 newly remembered" and
        // "revised": 1 gives "1 changed".
        const QString line = QStringLiteral("Last tidied up in the night to Mar 5: 2 newly remembered, 1 changed.");
        QTest::newRow("journal and an undoable night") << 200 << nights << both << line << true << 1;
        // Here "canUndo" is the text "true" and not the boolean, which must not bring up the
        // button. The counts are missing as well, and that reads as "nothing new".
        QTest::newRow("undo not exactly true")
            << 200 << QByteArray(R"({"nights": [{"id": "n1", "date": "2025-03-05", "status": "ok", "canUndo": "true"}]})")
            << both << QStringLiteral("Last tidied up in the night to Mar 5: nothing new.") << false << 1;
        QTest::newRow("no night that ran through")
            << 200 << QByteArray(R"({"nights": [{"id": "n0", "date": "2025-03-06", "status": "failed"}]})") << both
            << QString() << false << 1;
        QTest::newRow("failing nights keep the journal") << 200 << QByteArray("not json") << both << QString() << false
                                                         << 1;
        // The last column tells this case from the one before: a broken nights answer is still one
        // request, while after a failed journal the nights are not asked for at all.
        QTest::newRow("failing journal asks for no nights") << 500 << nights << QStringList() << QString() << false
                                                            << 0;
    }
    void journalAndLastNight()
    {
        QFETCH(int, journalStatus);
        QFETCH(QByteArray, nightsAnswer);
        QFETCH(QStringList, journal);
        QFETCH(QString, night);
        QFETCH(bool, undo);
        QFETCH(int, nightRequests);
        KnowledgeScene k;
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QByteArray(R"({"memories": [{"id": "m1", "content": "Likes tea"}]})")));
        // The body is good even when the status is 500, so an empty journal in that case is due to
        // the status alone.
        k.s.service.on("GET", journalRoute, Reply::json(journalStatus, twoEntries));
        k.s.service.on("GET", nightsRoute, Reply::json(200, nightsAnswer));
        AgentKnowledge *view = k.open(k.account());
        QVERIFY(view);
        // Neither failure fails the load.
        QVERIFY(!view->hasFailed());
        QCOMPARE(k.entryRows(), QStringList{"memory-entry-m1"});
        QCOMPARE(k.s.messageBarText(), QString());
        QCOMPARE(shownTexts(k.s, QStringLiteral("journal-entry")), journal);
        QCOMPARE(k.s.find(QStringLiteral("journal-heading")) != nullptr, !journal.isEmpty());
        if (!journal.isEmpty())
            QCOMPARE(shownTexts(k.s, QStringLiteral("journal-period")), (QStringList{"Tue, Mar 4", "Mar 31 – Apr 6"}));
        QCOMPARE(shownTexts(k.s, QStringLiteral("last-night")), night.isEmpty() ? QStringList() : QStringList{night});
        QCOMPARE(k.s.find(QStringLiteral("undo-night")) != nullptr, undo);
        QCOMPARE(k.s.service.requestsTo("GET", nightsRoute).size(), nightRequests);
        // True only for the first row of the table, so a single picture is taken, with the
        // journal, the night and the button all in it.
        if (undo)
            k.s.shot(QStringLiteral("knowledge-journal"));
    }

    void germanDates()
    {
        KnowledgeScene k("de");
        k.s.service.on("GET", journalRoute, Reply::json(200, twoEntries));
        k.s.service.on("GET", nightsRoute, Reply::json(200, nights));
        QVERIFY(k.open(k.account()));
        QCOMPARE(shownTexts(k.s, QStringLiteral("journal-period")), (QStringList{"Di., 4. März", "31. März – 6. Apr."}));
        QCOMPARE(shownTexts(k.s, QStringLiteral("last-night")),
                 QStringList{"Zuletzt aufgeräumt in der Nacht auf 5. März: 2 neu gemerkt, 1 geändert."});
        // A change of language words the lines anew.
        k.s.switchLanguage("en");
        QCOMPARE(shownTexts(k.s, QStringLiteral("journal-period")), (QStringList{"Tue, Mar 4", "Mar 31 – Apr 6"}));
    }

    // Undoing asks first, names no night, and loads again whether it worked or not.
    void undoingTheNight_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("bar");
        QTest::newRow("undone") << 200 << "The night was undone.";
        QTest::newRow("refused") << 500 << "That didn't work. Your change was not saved. Please try again.";
    }
    void undoingTheNight()
    {
        // Both rows go through the same steps and differ only in the message, since a refused undo
        // must load again just as a successful one does.
        QFETCH(int, status);
        QFETCH(QString, bar);
        KnowledgeScene k;
        k.s.service.on("GET", nightsRoute, Reply::json(200, nights));
        k.s.service.on("POST", nightsRoute + "/undo", Reply::json(status, QByteArray("{}")));
        AgentKnowledge *view = k.open(k.account());
        QVERIFY(view);

        QVERIFY(k.s.tap(QStringLiteral("undo-night")));
        QTRY_VERIFY(k.s.find(QStringLiteral("dialog-cancel")));
        QCOMPARE(k.s.find<ThemedLabel>(QStringLiteral("dialog-title"))->text(), QStringLiteral("Undo night?"));
        QVERIFY(k.s.tap(QStringLiteral("dialog-cancel")));
        QTRY_VERIFY(!k.s.find(QStringLiteral("dialog-cancel")));
        // Cancelling must send nothing. It also means that the first POST found further down
        // belongs to the confirmed dialog.
        QVERIFY(k.s.service.requestsTo("POST", nightsRoute + "/undo").isEmpty());

        QVERIFY(k.s.tap(QStringLiteral("undo-night")));
        QTRY_VERIFY(k.s.find(QStringLiteral("dialog-confirm")));
        QCOMPARE(qobject_cast<QAbstractButton *>(k.s.find(QStringLiteral("dialog-confirm")))->text(),
                 QStringLiteral("Undo"));
        QVERIFY(k.s.tap(QStringLiteral("dialog-confirm")));
        QTRY_COMPARE(k.s.messageBarText(), bar);
        // The empty object leaves it to the service which night is undone.
        QCOMPARE(k.s.service.requestsTo("POST", nightsRoute + "/undo").first().json().toObject(), QJsonObject());
        // The load from opening the view is the first and the one after the undo the second. The
        // last check then waits for it to end, so that the scene is not taken down in the middle
        // of it.
        QTRY_COMPARE(k.s.service.requestsTo("GET", memoriesRoute).size(), 2);
        QTRY_VERIFY(!view->isBusy() && !view->isLoading());
    }
};

HALVO_TEST(JournalAndNightsTest)
#include "JournalAndNightsTest.moc"
