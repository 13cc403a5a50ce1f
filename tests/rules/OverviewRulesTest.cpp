// What the overview page decides apart from its views: the greeting, the grid's
// columns, the next run and the open tasks.
#include "application/rules/OverviewRules.h"
#include "l10n/Language.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

using namespace halvo;

// applyAppLocale changes the language and no slot here puts it back, so a test of wording has to
// set its own language before it asks for a text.
class OverviewRulesTest : public QObject {
    Q_OBJECT

private slots:
    void greetingByHour_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("greeting");
        // The hours sit on both sides of a change: morning still holds at 10 and is over at 11,
        // and evening starts between 17 and 18.
        QTest::newRow("10") << "en" << 10 << "Ada" << "Good morning, Ada";
        // Spaces around the name are trimmed before it is put in.
        QTest::newRow("11") << "en" << 11 << " Ada " << "Good afternoon, Ada";
        // Without a name the comma goes too, so the greeting does not end in ", ".
        QTest::newRow("17") << "de" << 17 << "" << "Guten Tag";
        // The text "Dein Profil" is treated as no name at all, just like an empty one.
        QTest::newRow("18") << "de" << 18 << "Dein Profil" << "Guten Abend";
    }
    void greetingByHour()
    {
        QFETCH(QString, language);
        QFETCH(int, hour);
        QFETCH(QString, profile);
        QFETCH(QString, greeting);
        applyAppLocale(QLocale(language));
        QCOMPARE(overviewGreeting(hour, profile), greeting);
    }

    void columnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("339") << 339 << 1;
        QTest::newRow("680") << 680 << 2;
        QTest::newRow("1100") << 1100 << 3;
        QTest::newRow("2000") << 2000 << 4;
        // Even a width of zero gives one column, so the result does not drop to zero.
        QTest::newRow("0") << 0 << 1;
    }
    void columnsByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(overviewColumns(width), columns);
    }

    void nextRunTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("text");
        // Now is 23:30 local time on 10 March 2027.
        QTest::newRow("none") << "en" << QString() << "No scheduled runs";
        QTest::newRow("later today") << "en" << "2027-03-10T23:45:00" << "Next run: today, 11:45 PM";
        // Half an hour after midnight is tomorrow, though less than 24 hours away.
        QTest::newRow("early tomorrow") << "de" << "2027-03-11T00:30:00" << "Nächster Lauf: morgen, 00:30";
        // 24 hours and 15 minutes after now, yet still tomorrow: calendar days decide, not the
        // hours between.
        QTest::newRow("late tomorrow, over 24 hours") << "en" << "2027-03-11T23:45:00"
                                                      << "Next run: tomorrow, 11:45 PM";
        QTest::newRow("later") << "en" << "2027-03-14T09:05:00" << "Next run: Mar 14, 9:05 AM";
        QTest::newRow("later, German") << "de" << "2027-03-14T09:05:00" << "Nächster Lauf: 14. März, 09:05";
    }
    void nextRunTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, run);
        QFETCH(QString, text);
        applyAppLocale(QLocale(language));
        // A fixed moment keeps the rows independent of the clock. The run texts carry no zone, so
        // they are read as local time like this one.
        const QDateTime now(QDate(2027, 3, 10), QTime(23, 30));
        const std::optional<QDateTime> when = run.isEmpty()
            ? std::nullopt
            : std::optional<QDateTime>(QDateTime::fromString(run, Qt::ISODate));
        QCOMPARE(nextRunText(when, now), text);
    }

    void nextRunIsTheEarliestEnabledOne()
    {
        // The earliest time, 10 March, is disabled, and the unreadable time and the number 5 are
        // passed over. The run of 11 March wins although it stands after that of 12 March, so the
        // list need not be sorted.
        const QJsonObject answer{{"schedules", QJsonArray{
            QJsonObject{{"nextRunAt", "2027-03-10T08:00:00Z"}, {"enabled", false}},
            QJsonObject{{"nextRunAt", "not a time"}},
            QJsonObject{{"nextRunAt", "2027-03-12T08:00:00Z"}},
            QJsonObject{{"nextRunAt", "2027-03-11T08:00:00Z"}, {"enabled", true}}, 5}}};
        // The answer gives UTC and the result is local time, hence the conversion of the expected
        // value.
        QCOMPARE(nextScheduledRun(answer), QDateTime(QDate(2027, 3, 11), QTime(8, 0), Qt::UTC).toLocalTime());
        QCOMPARE(nextScheduledRun(QJsonObject{{"schedules", "none"}}), std::nullopt);
    }

    void openTaskTexts()
    {
        applyAppLocale(QLocale(QStringLiteral("en")));
        // Zero takes the plural; the singular is for one.
        QCOMPARE(openTasksText(0), QStringLiteral("0 open tasks"));
        QCOMPARE(openTasksText(1), QStringLiteral("1 open task"));
        applyAppLocale(QLocale(QStringLiteral("de")));
        QCOMPARE(openTasksText(3), QStringLiteral("3 offene Aufgaben"));
    }
};

HALVO_TEST(OverviewRulesTest)
#include "OverviewRulesTest.moc"
