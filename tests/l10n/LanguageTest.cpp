/*
 * Checks how the app's language is chosen and switched, and the texts, dates and numbers that
 * follow from it. English and German are supported, and German is the fallback. The applied locale
 * is state shared by all tests here, and the labels and formats read it, so each test relies on
 * starting in German.
 */
#include "l10n/Language.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;

class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row, even a failed one, so English
    // never leaks into the next.
    void cleanup() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void resolvesPreferenceThenSystem_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored en beats German system") << "en" << QStringList{"de_DE"} << "en";
        // Neither the stored "fr" nor the system's fr_FR is supported, so the search goes on to
        // en_US.
        QTest::newRow("unsupported stored falls to system") << "fr" << QStringList{"fr_FR", "en_US"} << "en";
        QTest::newRow("nothing matches gives German") << "" << QStringList{"it_IT"} << "de";
        QTest::newRow("British English is plain en") << "" << QStringList{"en_GB"} << "en";
        // The order of the system's list decides, not which language is the fallback.
        QTest::newRow("first supported system locale wins") << "" << QStringList{"de_AT", "en_US"} << "de";
    }
    void resolvesPreferenceThenSystem()
    {
        QFETCH(QString, preference);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        QList<QLocale> locales;
        for (const auto &name : system)
            locales << QLocale(name);
        const QLocale result = resolveAppLocale(preference, locales);
        QCOMPARE(result.name().left(2), expected);
        // The result may lack a territory; if it has one, its name must have the five-letter form,
        // as in de_AT.
        QCOMPARE(result.territory() == QLocale::AnyTerritory || result.name().size() == 5, true);
    }

    void applyReportsChangeOnlyOnce()
    {
        QCOMPARE(appLanguage(), QStringLiteral("de"));
        QVERIFY(!applyAppLocale(QLocale(QStringLiteral("de"))));
        // French falls back to German, which is already on, so nothing changes and the answer is
        // false.
        QVERIFY(!applyAppLocale(QLocale(QStringLiteral("fr"))));
        QCOMPARE(appLanguage(), QStringLiteral("de"));
        QVERIFY(applyAppLocale(QLocale(QStringLiteral("en_GB"))));
        QCOMPARE(appLanguage(), QStringLiteral("en"));
        QVERIFY(isEnglish());
        QCOMPARE(currentLocalizations().call(), QStringLiteral("Call"));
        QCOMPARE(tx("Cancel", "Abbrechen"), QStringLiteral("Cancel"));
        // en_GB was applied as plain English, so "en" is no change.
        QVERIFY(!applyAppLocale(QLocale(QStringLiteral("en"))));
        QVERIFY(applyAppLocale(QLocale(QStringLiteral("fr"))));
        QCOMPARE(tx("Cancel", "Abbrechen"), QStringLiteral("Abbrechen"));
        // Unlike applyAppLocale, the direct lookup has no fallback and throws.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, lookupAppLocalizations(QLocale(QStringLiteral("fr"))));
    }

    void languageNames()
    {
        QCOMPARE(languageName("en"), QStringLiteral("English"));
        QCOMPARE(languageName("de"), QStringLiteral("Deutsch"));
        // Empty and unsupported codes get the name of the fallback language.
        QCOMPARE(languageName(""), QStringLiteral("Deutsch"));
        QCOMPARE(languageName("fr"), QStringLiteral("Deutsch"));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("number");
        QTest::newRow("en") << "en" << "3:15 PM" << QString::fromUtf8("3/5/2025 · 3:15 PM") << "3/5" << "1,234,567";
        QTest::newRow("de") << "de" << "15:15" << QString::fromUtf8("05.03.2025 · 15:15 Uhr") << "05.03." << "1.234.567";
    }
    void formats()
    {
        QFETCH(QString, language);
        applyAppLocale(QLocale(language));
        // A one-digit day and month show the padding (3/5 against 05.03.), and as they differ, a
        // swapped order would be noticed.
        const QDateTime t(QDate(2025, 3, 5), QTime(15, 15));
        QTEST(timeLabel(t), "time");
        QTEST(dateTimeLabel(t), "dateTime");
        QTEST(dayMonth(t), "day");
        QTEST(formatNumber(1234567), "number");
        QCOMPARE(formatNumber(0), QStringLiteral("0"));
        // The smallest number that needs a separator.
        QCOMPARE(formatNumber(1000), language == "en" ? QStringLiteral("1,000") : QStringLiteral("1.000"));
        // Midnight and noon on the 12-hour clock.
        QCOMPARE(dateFormat("h:mm a").format(QDateTime(QDate(2025, 1, 1), QTime(0, 5))), QStringLiteral("12:05 AM"));
        // Quotes mark literal text and a doubled quote inside them gives one apostrophe; noon is
        // 12, not 0.
        QCOMPARE(dateFormat("h 'o''clock'").format(QDateTime(QDate(2025, 1, 1), QTime(12, 0))), QStringLiteral("12 o'clock"));
    }
};

HALVO_TEST(LanguageTest)
#include "LanguageTest.moc"
