/*
 * Feeds JSON literals to the readers behind the knowledge views and compares what comes out with
 * rows written by hand. Qt Test runs a slot ending in _data first to fill a table, then the slot
 * of the same name once per row, so columns and fetched names must agree in name and type. The
 * literals pass through jsonValue or jsonObject, which turn text into the kind of value a parsed
 * answer holds. Tests of wording hold a LanguageScope while the text is made, one language at a
 * time.
 */
#include "application/rules/KnowledgeData.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Wraps the text in brackets because a JSON document here holds an array or object at its top:
// "null" is parsed as "[null]" and comes back as a null value. Text that fails to parse gives an
// empty array, whose first element is an undefined value.
QJsonValue jsonValue(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Broken text, or text whose top is not an object, comes back as an empty object without an error.
// A row that expects nothing therefore has to hold valid JSON to prove its point.
QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// What the knowledge views take from the service's answers, and how they word
// a journal entry's period, a night and a shared entry's origin.
class KnowledgeDataTest : public QObject {
    Q_OBJECT
private slots:
    void memoryEntries_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("isList");
        // "id:p" for a permanent entry, "id:t" for a time-limited one.
        QTest::addColumn<QStringList>("rows");
        // A single entry outside an array is no list, even though its fields are fine. The reader
        // answers with an empty optional here, not with an empty list.
        QTest::newRow("not a list") << R"({"id": "m1", "content": "x"})" << false << QStringList();
        QTest::newRow("missing") << "null" << false << QStringList();
        // An empty array is a valid answer, so the optional has a value and the list in it is
        // empty.
        QTest::newRow("empty") << "[]" << true << QStringList();
        // Whatever is present and not null makes an entry time-limited, whatever its type: the
        // number 0 in m4 counts like the date in m1. A null and a missing field both mean
        // permanent.
        QTest::newRow("expiry present, null or missing")
            << R"([{"id": "m1", "content": "a", "expiresAt": "2027-01-01T00:00:00Z"},
                   {"id": "m2", "content": "b", "expiresAt": null},
                   {"id": "m3", "content": "c"},
                   {"id": "m4", "content": "d", "expiresAt": 0}])"
            << true << QStringList{"m1:t", "m2:p", "m3:p", "m4:t"};
        // Of the eight items one is kept. Both id and content have to be strings, but the content
        // may be empty, which is why m3 stays while m1, without content, goes.
        QTest::newRow("items without text ids or content are skipped")
            << R"(["text", 7, null, {"id": 5, "content": "a"}, {"id": "m1"}, {"id": "m2", "content": null},
                   {"content": "c"}, {"id": "m3", "content": ""}])"
            << true << QStringList{"m3:p"};
    }
    void memoryEntries()
    {
        QFETCH(QString, list);
        QFETCH(bool, isList);
        QFETCH(QStringList, rows);
        // The temporary byte array lives until the end of this full expression, so the pointer
        // taken from it stays valid while the parser reads it.
        const std::optional<QList<MemoryEntry>> entries = readMemoryEntries(jsonValue(list.toUtf8().constData()));
        // Compared before the rows, because value_or below turns a missing list into an empty one
        // and the two could no longer be told apart.
        QCOMPARE(entries.has_value(), isList);
        QStringList shown;
        for (const MemoryEntry &entry : entries.value_or(QList<MemoryEntry>()))
            shown << entry.id + (entry.timeLimited ? QStringLiteral(":t") : QStringLiteral(":p"));
        QCOMPARE(shown, rows);
    }

    void lastNight_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("night"); // id, or empty for none
        QTest::addColumn<bool>("canUndo");
        QTest::newRow("no list") << R"({"nights": {}})" << QString() << false;
        // The order of the answer decides, not the undo flag: n0 may be undone but failed, so n1
        // is taken, and n2 is not reached although it is ok too.
        QTest::newRow("first ok night, after one that failed")
            << R"({"nights": [{"id": "n0", "date": "2027-01-15", "status": "failed", "canUndo": true},
                              {"id": "n1", "date": "2027-01-14", "status": "ok", "canUndo": true},
                              {"id": "n2", "date": "2027-01-13", "status": "ok"}]})"
            << "n1" << true;
        QTest::newRow("no ok night") << R"({"nights": [{"id": "n0", "date": "2027-01-15", "status": "running"}]})"
                                     << QString() << false;
        // A number as id and a missing date each drop a night whose status is ok. The night then
        // found, n2, has no undo flag, which reads as false.
        QTest::newRow("broken items skipped")
            << R"({"nights": [{"id": 1, "date": "2027-01-15", "status": "ok"}, {"id": "n1", "status": "ok"},
                              {"id": "n2", "date": "2027-01-13", "status": "ok"}]})"
            << "n2" << false;
        // Undo needs the JSON boolean true; the text "true" here and the number 1 in the next row
        // leave it off. The date "d" shows that a night is kept without its date being a real one.
        QTest::newRow("undo as a string") << R"({"nights": [{"id": "n1", "date": "d", "status": "ok", "canUndo": "true"}]})"
                                          << "n1" << false;
        QTest::newRow("undo as a number") << R"({"nights": [{"id": "n1", "date": "d", "status": "ok", "canUndo": 1}]})"
                                          << "n1" << false;
    }
    void lastNight()
    {
        QFETCH(QString, answer);
        QFETCH(QString, night);
        QFETCH(bool, canUndo);
        const std::optional<Night> last = readLastNight(jsonObject(answer.toUtf8().constData()));
        // A missing night is compared as an empty id, which is how the table writes "none".
        QCOMPARE(last ? last->id : QString(), night);
        QCOMPARE(last && last->canUndo, canUndo);
    }

    // An entry with one field of the wrong type is dropped whole, here the one whose end is 3, and
    // so is the plain string. The two that remain keep the order of the answer.
    void journalKeepsWholeEntries()
    {
        const QList<JournalEntry> journal = readJournal(jsonObject(R"({"entries": [
            {"tier": "day", "start": "2027-01-15", "end": "2027-01-15", "content": "Lunch"},
            {"tier": "day", "start": "2027-01-14", "end": 3, "content": "Broken"},
            "text",
            {"tier": "week", "start": "2027-01-04", "end": "2027-01-10", "content": "Quiet"}]})"));
        // A failed comparison leaves the slot at once, so the size check keeps the two index
        // accesses below within the list.
        QCOMPARE(journal.size(), 2);
        QCOMPARE(journal[0].content, QStringLiteral("Lunch"));
        QCOMPARE(journal[1].content, QStringLiteral("Quiet"));
        // Unlike readMemoryEntries, this reader returns a plain list: a wrong type and a missing
        // key both end as an empty journal.
        QVERIFY(readJournal(jsonObject(R"({"entries": "none"})")).isEmpty());
        QVERIFY(readJournal({}).isEmpty());
    }

    void nightSummary_data()
    {
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("added and revised") << R"({"added": 2, "revised": 1})" << "2 newly remembered, 1 changed"
                                           << "2 neu gemerkt, 1 geändert";
        // The diary part appears for a count above zero but never states it, so 3 days read the
        // same as 1.
        QTest::newRow("days without a number") << R"({"days": 3})" << "Diary updated" << "Tagebuch ergänzt";
        // The keys are written in reverse to show that the sentence has a fixed order of its own:
        // days, added, revised, merged, proposed, rolled.
        QTest::newRow("all six in order")
            << R"({"rolled": 6, "proposed": 5, "merged": 4, "revised": 3, "added": 2, "days": 1})"
            << "Diary updated, 2 newly remembered, 3 changed, 4 merged, 5 suggested for all, 6 old entries condensed"
            << "Tagebuch ergänzt, 2 neu gemerkt, 3 geändert, 4 zusammengeführt, 5 für alle vorgeschlagen, "
               "6 alte Einträge verdichtet";
        // Counts are cut, not rounded, and a part is judged after the cut: 2.9 becomes 2, while
        // 0.7 becomes 0 and its part disappears.
        QTest::newRow("fractions are cut") << R"({"added": 2.9, "merged": 0.7})" << "2 newly remembered"
                                           << "2 neu gemerkt";
        // A double beyond the 64-bit range is held at the limit, 2^63 - 1, since converting it
        // directly would be undefined in C++. The negative counts give no part.
        QTest::newRow("beyond 64 bits") << R"({"added": 1e300, "revised": -1e300, "days": -1e300})"
                                        << "9223372036854775807 newly remembered" << "9223372036854775807 neu gemerkt";
        QTest::newRow("all zero") << R"({"days": 0, "added": 0})" << "nothing new" << "nichts Neues";
        QTest::newRow("empty") << "{}" << "nothing new" << "nichts Neues";
        // Text, null and booleans count as zero; "2" is not converted to a number.
        QTest::newRow("not numbers") << R"({"added": "2", "revised": null, "days": true})" << "nothing new"
                                     << "nichts Neues";
    }
    void nightSummary()
    {
        QFETCH(QString, counts);
        QFETCH(QString, english);
        QFETCH(QString, german);
        const QJsonObject object = jsonObject(counts.toUtf8().constData());
        {
            // The inner braces end the English scope before the German one starts, so the two are
            // not alive together.
            const LanguageScope inEnglish("en");
            // The namespace is needed because the slot has the same name and hides the function
            // inside the class.
            QCOMPARE(halvo::nightSummary(object), english);
        }
        const LanguageScope inGerman("de");
        QCOMPARE(halvo::nightSummary(object), german);
    }

    void journalPeriod_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("day") << "day" << "2025-03-04" << "2025-03-04" << "Tue, Mar 4" << "Di., 4. März";
        // A week shows both ends, each with its own month, and leaves out the year and weekday.
        QTest::newRow("week across two months") << "week" << "2025-03-31" << "2025-04-06" << "Mar 31 – Apr 6"
                                                << "31. März – 6. Apr.";
        QTest::newRow("month") << "month" << "2025-03-01" << "2025-03-31" << "March 2025" << "März 2025";
        QTest::newRow("year") << "year" << "2024-01-01" << "2024-12-31" << "2024" << "2024";
        // An unknown tier is worded like a year and takes it from the start: 2020 to 2029 reads
        // "2020".
        QTest::newRow("any other tier") << "decade" << "2020-01-01" << "2029-12-31" << "2020" << "2020";
        // A start that cannot be read as a date is shown as it came, in both languages.
        QTest::newRow("a start that is no date") << "day" << "soon" << "soon" << "soon" << "soon";
    }
    void journalPeriod()
    {
        QFETCH(QString, tier);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, english);
        QFETCH(QString, german);
        const JournalEntry entry{tier, start, end, QStringLiteral("text")};
        {
            const LanguageScope inEnglish("en");
            QCOMPARE(halvo::journalPeriod(entry), english);
        }
        const LanguageScope inGerman("de");
        QCOMPARE(halvo::journalPeriod(entry), german);
    }

    // Ties date and summary together in one line. The day stands without its weekday, unlike a
    // journal day, and the status and undo flag leave no trace in the text.
    void nightLineNamesTheDay()
    {
        const Night night{QStringLiteral("n1"), QStringLiteral("2025-03-04"), QStringLiteral("ok"),
                          jsonObject(R"({"added": 2})"), true};
        {
            const LanguageScope inEnglish("en");
            QCOMPARE(nightLine(night), QStringLiteral("Last tidied up in the night to Mar 4: 2 newly remembered."));
        }
        const LanguageScope inGerman("de");
        QCOMPARE(nightLine(night), QStringLiteral("Zuletzt aufgeräumt in der Nacht auf 4. März: 2 neu gemerkt."));
    }

    void sharedEntries_data()
    {
        QTest::addColumn<QString>("list");
        // "id:origin" per kept entry, in English.
        QTest::addColumn<QStringList>("rows");
        // Five of ten items remain: an unlisted status, a missing one, a numeric id, an array as
        // content and a bare string drop the rest. A missing author reads like an empty one, and
        // the status picks the wording: "Suggestion from" while proposed, "Suggested by" or "From
        // you" once active.
        QTest::newRow("statuses and authors")
            << R"([{"id": "s1", "content": "a", "status": "proposed", "authorName": "Mia"},
                   {"id": "s2", "content": "b", "status": "proposed", "authorName": ""},
                   {"id": "s3", "content": "c", "status": "proposed"},
                   {"id": "s4", "content": "d", "status": "active", "authorName": "Theo"},
                   {"id": "s5", "content": "e", "status": "active"},
                   {"id": "s6", "content": "f", "status": "archived"},
                   {"id": "s7", "content": "g"},
                   {"id": 8, "content": "h", "status": "active"},
                   {"id": "s9", "content": ["i"], "status": "active"},
                   "s10"])"
            << QStringList{"s1:Suggestion from Mia", "s2:Suggestion from an agent", "s3:Suggestion from an agent",
                           "s4:Suggested by Theo", "s5:From you"};
    }
    void sharedEntries()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, rows);
        const LanguageScope inEnglish("en");
        const std::optional<QList<SharedEntry>> entries = readSharedEntries(jsonValue(list.toUtf8().constData()));
        // Must come before the loop, which dereferences the optional; a failure here leaves the
        // slot first.
        QVERIFY(entries);
        QStringList shown;
        for (const SharedEntry &entry : *entries)
            shown << entry.id + QLatin1Char(':') + sharedOrigin(entry);
        QCOMPARE(shown, rows);
        QVERIFY(!readSharedEntries(QJsonValue(QStringLiteral("none"))));
    }

    // Builds the entries by hand, without the reader, in the order id, content, proposed, author.
    // The four cases pair both states with and without an author.
    void germanOrigins()
    {
        const LanguageScope inGerman("de");
        QCOMPARE(sharedOrigin({QStringLiteral("s"), QStringLiteral("c"), true, {}}),
                 QStringLiteral("Vorschlag von einem Agenten"));
        QCOMPARE(sharedOrigin({QStringLiteral("s"), QStringLiteral("c"), true, QStringLiteral("Mia")}),
                 QStringLiteral("Vorschlag von Mia"));
        QCOMPARE(sharedOrigin({QStringLiteral("s"), QStringLiteral("c"), false, QStringLiteral("Mia")}),
                 QStringLiteral("Vorgeschlagen von Mia"));
        QCOMPARE(sharedOrigin({QStringLiteral("s"), QStringLiteral("c"), false, {}}), QStringLiteral("Von dir"));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file; its
// meta-object lists the slots that Qt Test runs.
HALVO_TEST(KnowledgeDataTest)
#include "KnowledgeDataTest.moc"
