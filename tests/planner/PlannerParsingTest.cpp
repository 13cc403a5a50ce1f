/*
 * Feeds small JSON texts to the planner's parsers and checks which are accepted and how loosely
 * filled fields are read. For alarms and events, json() turns a row's text into a value and
 * parse() returns an optional that is empty when the item is refused. Refused rows leave their
 * remaining columns blank, because the test stops after checking acceptance. The repeat choices
 * are checked apart from any parsing, by their keys and by their labels in two languages.
 */
#include "data/planner/PlannerAlarm.h"
#include "data/planner/PlannerEvent.h"
#include "data/planner/PlannerRepeats.h"
#include "l10n/Language.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

using namespace halvo;

namespace {

// Wraps the text in brackets and takes the first element, so that a bare string or null can be
// tested as well as an object: "null" is parsed as "[null]" and comes back as a null value. The
// text has to be exactly one JSON value, since anything after a top-level comma would be dropped.
QJsonValue json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return document.array().at(0);
}

} // namespace

// Qt Test pairs each slot ending in _data with the slot of the same name and runs that one once
// per row.
class PlannerParsingTest : public QObject {
    Q_OBJECT
private slots:
    void alarms_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("repeat"); // "-" for none

        // Values must follow the order and types of the columns above. Qt Test stores the plain
        // string literals as QString, which is why they fit those columns.
        QTest::newRow("reminder with repeat")
            << R"({"id":"a1","title":"Call mum","at":"2025-03-01T09:30","kind":"reminder","repeat":"daily"})" << true
            << "reminder"
            << "daily";
        // Kinds are compared with their exact letter case, so "Reminder" counts as unknown and
        // falls back to "alarm" instead of being refused.
        QTest::newRow("reminder in other letter case is an alarm")
            << R"({"id":"a1","title":"t","at":"2025-03-01T09:30","kind":"Reminder"})" << true << "alarm"
            << "-";
        QTest::newRow("unknown kind is an alarm")
            << R"({"id":"a1","title":"t","at":"2025-03-01T09:30","kind":"timer"})" << true << "alarm"
            << "-";
        // Also shows that a time with seconds and an offset is accepted, not just the short form
        // of the other rows.
        QTest::newRow("kind that is not text is an alarm")
            << R"({"id":"a1","title":"t","at":"2025-03-01T09:30:00+01:00","kind":1})" << true << "alarm"
            << "-";
        // This row has no kind at all, which reads as "alarm" too.
        QTest::newRow("empty repeat is once")
            << R"({"id":"a1","title":"t","at":"2025-03-01T09:30","repeat":""})" << true << "alarm"
            << "-";
        QTest::newRow("repeat that is not text is once")
            << R"({"id":"a1","title":"t","at":"2025-03-01T09:30","repeat":7})" << true << "alarm"
            << "-";
        // An empty title is allowed, but the title has to be present as text: the rows below
        // without one, or with null, are refused.
        QTest::newRow("empty title is still an alarm")
            << R"({"id":"a1","title":"","at":"2025-03-01T09:30"})" << true << "alarm"
            << "-";
        // The shortest accepted form, "2025-03-01T09:30", has 16 characters. This one lacks the
        // last digit.
        QTest::newRow("at of 15 characters") << R"({"id":"a1","title":"t","at":"2025-03-01T09:3"})" << false << ""
                                             << "";
        QTest::newRow("at a date alone") << R"({"id":"a1","title":"t","at":"2025-03-01"})" << false << ""
                                         << "";
        // A wrong type in the id refuses the whole item, whereas a wrong type in kind or repeat
        // only brings the default.
        QTest::newRow("numeric id") << R"({"id":1,"title":"t","at":"2025-03-01T09:30"})" << false << ""
                                    << "";
        QTest::newRow("title missing") << R"({"id":"a1","at":"2025-03-01T09:30"})" << false << ""
                                       << "";
        QTest::newRow("null title") << R"({"id":"a1","title":null,"at":"2025-03-01T09:30"})" << false << ""
                                    << "";
        QTest::newRow("not an object") << R"("2025-03-01T09:30")" << false << ""
                                       << "";
        // The object inside would be accepted by itself, so this row shows that parse() does not
        // look into a list.
        QTest::newRow("a list") << R"([{"id":"a1","title":"t","at":"2025-03-01T09:30"}])" << false << ""
                                << "";
    }
    void alarms()
    {
        QFETCH(QString, input);
        QFETCH(bool, accepted);
        const auto alarm = PlannerAlarm::parse(json(input.toUtf8().constData()));
        QCOMPARE(alarm.has_value(), accepted);
        // A refused row has no alarm to look at, and reading through the empty optional below
        // would be undefined.
        if (!accepted)
            return;
        QTEST(alarm->kind, "kind");
        QFETCH(QString, repeat);
        QCOMPARE(alarm->repeat, repeat == "-" ? std::nullopt : std::optional<QString>(repeat));
        QCOMPARE(alarm->id, QStringLiteral("a1"));
        // The JSON names no agent, so parse() leaves that field empty and forAgent() fills it in
        // on its result, keeping the time as it was.
        QVERIFY(alarm->agentId.isEmpty());
        QCOMPARE(alarm->forAgent("agent-7").agentId, QStringLiteral("agent-7"));
        QCOMPARE(alarm->forAgent("agent-7").at, alarm->at);
    }

    void events_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("repeat"); // "-" for none
        QTest::addColumn<QString>("notes");

        QTest::newRow("full event")
            << R"({"id":"e1","summary":"Dentist","start":"2025-03-01T09:30","end":"2025-03-01T10:00","repeat":"weekly","notes":"bring card"})"
            << true << "weekly"
            << "bring card";
        // Notes are optional in the same loose way as repeat: a list in their place reads as empty
        // text and the event stays.
        QTest::newRow("notes not text are empty")
            << R"({"id":"e1","summary":"s","start":"2025-03-01T09:30:00Z","end":"2025-03-01T10:00:00Z","notes":["x"]})"
            << true << "-"
            << "";
        QTest::newRow("empty repeat is once")
            << R"({"id":"e1","summary":"s","start":"2025-03-01T09:30","end":"2025-03-01T10:00","repeat":""})" << true
            << "-"
            << "";
        // The end has to meet the same rule as the start, so a date without a time refuses the
        // event.
        QTest::newRow("end a date alone")
            << R"({"id":"e1","summary":"s","start":"2025-03-01T09:30","end":"2025-03-01"})" << false << ""
            << "";
        // The hour lacks its leading zero, which makes the text 15 characters long, one too short.
        QTest::newRow("start too short")
            << R"({"id":"e1","summary":"s","start":"2025-03-01T9:30","end":"2025-03-01T10:00"})" << false << ""
            << "";
        QTest::newRow("summary missing") << R"({"id":"e1","start":"2025-03-01T09:30","end":"2025-03-01T10:00"})"
                                         << false << ""
                                         << "";
        QTest::newRow("numeric id") << R"({"id":5,"summary":"s","start":"2025-03-01T09:30","end":"2025-03-01T10:00"})"
                                    << false << ""
                                    << "";
        QTest::newRow("null") << "null" << false << ""
                              << "";
    }
    void events()
    {
        QFETCH(QString, input);
        QFETCH(bool, accepted);
        const auto event = PlannerEvent::parse(json(input.toUtf8().constData()));
        QCOMPARE(event.has_value(), accepted);
        if (!accepted)
            return;
        QFETCH(QString, repeat);
        QCOMPARE(event->repeat, repeat == "-" ? std::nullopt : std::optional<QString>(repeat));
        QTEST(event->notes, "notes");
        // Every accepted row starts on this date, so the expected day can be fixed here. day()
        // must cut it from the start whether or not seconds and a zone follow.
        QCOMPARE(event->day(), QStringLiteral("2025-03-01"));
        QVERIFY(event->agentId.isEmpty());
        const PlannerEvent owned = event->forAgent("agent-7");
        QCOMPARE(owned.agentId, QStringLiteral("agent-7"));
        QCOMPARE(owned.summary, event->summary);
    }

    void repeatChoices_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("en") << "en" << QStringList { "Once", "Daily", "Weekdays", "Weekly", "Monthly", "Yearly" };
        QTest::newRow("de") << "de"
                            << QStringList { "Einmalig", "Täglich", "Werktags", "Wöchentlich", "Monatlich",
                                   "Jährlich" };
    }
    void repeatChoices()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        // Has to be set before plannerRepeats() is called, as the labels are expected in this
        // language.
        const test::LanguageScope inLanguage(language);
        const auto repeats = plannerRepeats();
        QStringList keys;
        QStringList shown;
        for (const auto &repeat : repeats) {
            // The choice for "once" has no key, so "-" stands in for it in the comparison.
            keys << repeat.key.value_or(QStringLiteral("-"));
            shown << repeat.label;
        }
        // The keys and their order must be the same in both languages. Only the labels may differ.
        QCOMPARE(keys, (QStringList { "-", "daily", "weekdays", "weekly", "monthly", "yearly" }));
        QCOMPARE(shown, labels);
    }
};

HALVO_TEST(PlannerParsingTest)
#include "PlannerParsingTest.moc"
