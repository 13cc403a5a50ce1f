/*
 * Pins down which spellings of a date and time Timestamp::parse accepts, which instant in
 * microseconds they give and how toIso8601 writes them back. Text with a Z or an offset must come
 * out as UTC, while text without one is read as local time and stays marked as local. The process
 * time zone is set to Berlin before the first test, and the local cases count on it.
 */
#include "domain/Timestamp.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;

class TimestampTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots. The local cases expect 11:30 to be 09:30 UTC,
    // which needs a zone two hours ahead on that day.
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void parsesUtcForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("written");
        // 2024-05-01T09:30:00Z
        const qint64 base = 1714555800000000;
        QTest::newRow("milliseconds Z") << "2024-05-01T09:30:00.000Z" << base << "2024-05-01T09:30:00.000Z";
        QTest::newRow("microseconds") << "2024-05-01T09:30:00.123456Z" << base + 123456 << "2024-05-01T09:30:00.123456Z";
        QTest::newRow("one fraction digit") << "2024-05-01T09:30:00.5Z" << base + 500000 << "2024-05-01T09:30:00.500Z";
        // Digits past the sixth are cut, not rounded: .123456789 gives 123456, where rounding
        // would give 123457.
        QTest::newRow("nine digits cut to micros") << "2024-05-01T09:30:00.123456789Z" << base + 123456 << "2024-05-01T09:30:00.123456Z";
        QTest::newRow("no seconds") << "2024-05-01T09:30Z" << base << "2024-05-01T09:30:00.000Z";
        // The offset is taken off to reach UTC, so 11:30 minus two hours is 09:30, and the written
        // form no longer shows it.
        QTest::newRow("positive offset") << "2024-05-01T11:30:00+02:00" << base << "2024-05-01T09:30:00.000Z";
        QTest::newRow("negative offset, no colon") << "2024-05-01T04:30:00-0500" << base << "2024-05-01T09:30:00.000Z";
        QTest::newRow("hour-only offset") << "2024-05-01T10:30:00+01" << base << "2024-05-01T09:30:00.000Z";
        QTest::newRow("space and lower-case z") << "2024-05-01 09:30:00z" << base << "2024-05-01T09:30:00.000Z";
        QTest::newRow("basic form") << "20240501T093000Z" << base << "2024-05-01T09:30:00.000Z";
        // A negative count must still give a positive fraction: -1 is one whole second before the
        // epoch plus 999999 microseconds.
        QTest::newRow("before the epoch") << "1969-12-31T23:59:59.999999Z" << qint64(-1) << "1969-12-31T23:59:59.999999Z";
        QTest::newRow("leap day") << "2024-02-29T00:00:00.001Z" << qint64(1709164800001000) << "2024-02-29T00:00:00.001Z";
    }
    void parsesUtcForms()
    {
        QFETCH(QString, text);
        const auto parsed = Timestamp::parse(text);
        // Ends the function on failure, so an empty result is not dereferenced below.
        QVERIFY(parsed);
        QVERIFY(parsed->isUtc());
        QTEST(parsed->microsSinceEpoch(), "micros");
        QTEST(parsed->toIso8601(), "written");
    }

    void localTimesStayLocal()
    {
        // Summer time in Berlin: two hours ahead of UTC.
        const auto local = Timestamp::parse(u"2024-05-01T11:30:00.000001");
        QVERIFY(local);
        QVERIFY(!local->isUtc());
        // 11:30 in Berlin is 09:30 UTC, and the last digit adds one microsecond.
        QCOMPARE(local->microsSinceEpoch(), qint64(1714555800000001));
        QCOMPARE(local->toIso8601(), QStringLiteral("2024-05-01T11:30:00.000001"));
        QCOMPARE(local->toUtc().toIso8601(), QStringLiteral("2024-05-01T09:30:00.000001Z"));
        const auto milliseconds = Timestamp::parse(u"2024-05-01T11:30:00.250");
        QVERIFY(milliseconds && !milliseconds->isUtc());
        QCOMPARE(milliseconds->microsSinceEpoch(), qint64(1714555800250000));
        const auto dateOnly = Timestamp::parse(u"2024-05-01");
        QVERIFY(dateOnly && !dateOnly->isUtc());
        QCOMPARE(dateOnly->toIso8601(), QStringLiteral("2024-05-01T00:00:00.000"));
        // Same instant, different zone flag: not the same timestamp.
        QVERIFY(!(local->toUtc() == *local));
    }

    void rejectsWhatIsNotADate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "yesterday";
        QTest::newRow("month 13") << "2024-13-01T00:00:00Z";
        QTest::newRow("30 February") << "2024-02-30T00:00:00Z";
        // This has the very layout toIso8601 writes, so the shape fits and just the calendar rules
        // the day out.
        QTest::newRow("29 February of a common year, as we write it") << "2023-02-29T00:00:00.000Z";
        QTest::newRow("hour 24, as we write it") << "2024-05-01T24:00:00.000Z";
        QTest::newRow("letter in the month, as we write it") << "2024-0a-01T00:00:00.000Z";
        QTest::newRow("letter in the fraction, as we write it") << "2024-05-01T09:30:00.12xZ";
        QTest::newRow("hour 25") << "2024-05-01T25:00:00Z";
        QTest::newRow("trailing text") << "2024-05-01T09:30:00Z tomorrow";
        QTest::newRow("empty fraction") << "2024-05-01T09:30:00.Z";
        QTest::newRow("five-digit year") << "20245-05-01";
    }
    void rejectsWhatIsNotADate()
    {
        QFETCH(QString, text);
        QVERIFY(!Timestamp::parse(text));
    }
};

HALVO_TEST(TimestampTest)
#include "TimestampTest.moc"
