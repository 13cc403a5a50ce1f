/*
 * Puts a scripted native side behind the platform channels and checks what the calendar, contact,
 * push and settings functions make of its answers. A test registers a fake with installNative,
 * sets its answer or failure, runs a task to its end with awaitTask, then looks at both the result
 * and the calls the fake recorded. Handlers live in the one PlatformChannels instance that the
 * tests share, so cleanup has to take them out again before the next test or data row runs. The
 * reading functions turn errors and unusable answers into an empty optional, while openAppSettings
 * lets exceptions through.
 */
#include "data/device/DeviceChannel.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"
#include "support/AwaitTask.h"
#include "support/LanguageScope.h"
#include "support/MetaTypes.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QVariantList>
#include <QVariantMap>

using namespace halvo;
using halvo::test::awaitTask;

namespace {

struct Call {
    QString method;
    QVariant arguments;
};

// A scripted native side: records each call and answers with `answer`, or
// with a native error when `fail` is set.
struct FakeNative {
    QList<Call> calls;
    QVariant answer;
    bool fail = false;
};

// The parameters are taken by value because this is a coroutine: its frame then owns the fake, the
// name and the arguments, even after the handler that passed references has returned.
QCoro::Task<QVariant> answerCall(std::shared_ptr<FakeNative> native, QString method, QVariant arguments)
{
    // Recorded before the failure check, so a call that ends in an error still counts;
    // nativeErrorIsNone relies on this to find two calls.
    native->calls << Call { method, arguments };
    if (native->fail)
        throw PlatformException(QStringLiteral("denied"), QStringLiteral("Access denied"));
    co_return native->answer;
}

// The handler and the test share one fake. A test can therefore change answer or fail after
// registering and the next call sees it, and the fake lives on as long as the handler does.
std::shared_ptr<FakeNative> installNative(const char *channel)
{
    auto native = std::make_shared<FakeNative>();
    PlatformChannels::instance().registerHandler(QString::fromLatin1(channel),
        [native](const QString &method, const QVariant &arguments) { return answerCall(native, method, arguments); });
    return native;
}

QVariantMap calendarEntry(const QString &summary, const QString &start)
{
    return { { QStringLiteral("summary"), summary }, { QStringLiteral("start"), start } };
}

QVariantMap contact(const QVariant &name)
{
    return { { QStringLiteral("name"), name } };
}

} // namespace

class DeviceChannelTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this after each test function and each data row, also after a failed check. It
    // must cope with channels that have no handler, since no test here registers both.
    void cleanup()
    {
        PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::device));
        PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::urlOpener));
    }

    // The hasHandler check guards the precondition: with a handler left over from another test,
    // the four empty results would no longer prove what happens when nobody answers.
    void withoutNativeSideEverythingIsNone()
    {
        QVERIFY(!PlatformChannels::instance().hasHandler(QString::fromLatin1(channels::device)));
        QCOMPARE(awaitTask(readDeviceCalendar()), std::nullopt);
        QCOMPARE(awaitTask(searchDeviceContacts(QStringLiteral("Anna"))), std::nullopt);
        QCOMPARE(awaitTask(pendingPushLink()), std::nullopt);
        QCOMPARE(awaitTask(pushDeviceToken()), std::nullopt);
    }

    // A PlatformException thrown by the native side must not reach the caller. The count of two
    // shows that both questions really were asked and did not give up beforehand.
    void nativeErrorIsNone()
    {
        auto native = installNative(channels::device);
        native->fail = true;
        QCOMPARE(awaitTask(readDeviceCalendar()), std::nullopt);
        QCOMPARE(awaitTask(searchDeviceContacts(QStringLiteral("Anna"))), std::nullopt);
        QCOMPARE(native->calls.size(), 2);
    }

    // Both questions read only the first few entries of the device's answer,
    // in the same way; the method column says which one is asked.
    void deviceAnswers_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<std::optional<QString>>("expected");
        // Starts a row and fills its first column, so the rows below go on with language, answer
        // and expected. QTest insists on the exact column type, which is why answers are wrapped
        // in QVariant and results in std::optional.
        const auto calendarRow = [](const char *name) -> QTestData & {
            return QTest::addRow("calendar: %s", name) << QStringLiteral("calendar.read");
        };
        const auto contactRow = [](const char *name) -> QTestData & {
            return QTest::addRow("contacts: %s", name) << QStringLiteral("contacts.search");
        };

        // Two entries more than are read: Event 6 and Event 7 must be missing from the text. The
        // single digit in the date holds only while i stays below 10.
        QVariantList seven;
        for (int i = 1; i <= 7; ++i)
            seven << calendarEntry(QStringLiteral("Event %1").arg(i), QStringLiteral("2025-03-0%1T09:00").arg(i));
        calendarRow("only the first five of seven")
            << "de" << QVariant(seven)
            << std::optional<QString>(QStringLiteral("Event 1, 2025-03-01T09:00\nEvent 2, 2025-03-02T09:00\n"
                                                     "Event 3, 2025-03-03T09:00\nEvent 4, 2025-03-04T09:00\n"
                                                     "Event 5, 2025-03-05T09:00"));

        // An overlong summary drops its whole entry instead of being cut: 201 characters give no
        // line, 200 give a line in full.
        const QString s200(200, QLatin1Char('s'));
        calendarRow("summary of 201 left out, 200 kept")
            << "de"
            << QVariant(QVariantList {
                   calendarEntry(QString(201, QLatin1Char('x')), "today"), calendarEntry(s200, "tomorrow") })
            << std::optional<QString>(s200 + QStringLiteral(", tomorrow"));
        calendarRow("start of 41 left out, 40 kept")
            << "de"
            << QVariant(QVariantList { calendarEntry("A", QString(41, QLatin1Char('1'))),
                   calendarEntry("B", QString(40, QLatin1Char('2'))) })
            << std::optional<QString>(QStringLiteral("B, ") + QString(40, QLatin1Char('2')));
        calendarRow("blanks trimmed, blank summary left out")
            << "de"
            << QVariant(QVariantList { calendarEntry("  Dentist \t", "  Mon 10:00 "), calendarEntry("   ", "Tue") })
            << std::optional<QString>(QStringLiteral("Dentist, Mon 10:00"));
        // Four entries, one line: a bare text, a summary that is a number and a map without a
        // start are passed over, and only the last has text for both keys.
        calendarRow("entries that are not text maps skipped")
            << "de"
            << QVariant(
                   QVariantList { QStringLiteral("Dentist, Mon"), QVariantMap { { "summary", 5 }, { "start", "Mon" } },
                       QVariantMap { { "summary", "Lunch" } }, calendarEntry("Lunch", "Tue 12:00") })
            << std::optional<QString>(QStringLiteral("Lunch, Tue 12:00"));
        // An empty list is a valid answer and becomes a sentence in the current language, unlike
        // an unusable answer, which gives no text at all.
        calendarRow("empty list in German")
            << "de" << QVariant(QVariantList {})
            << std::optional<QString>(QStringLiteral("Keine Termine in den nächsten sieben Tagen."));
        calendarRow("empty list in English")
            << "en" << QVariant(QVariantList {})
            << std::optional<QString>(QStringLiteral("No events in the next seven days."));
        // Entries were there but none could be read, so claiming that there are no events would be
        // false; the result is empty instead.
        calendarRow("only unusable entries")
            << "en" << QVariant(QVariantList { calendarEntry("", "Mon"), 42 }) << std::optional<QString>();
        // The limit of five counts raw entries, not usable ones. The first five have blank
        // summaries, so the good sixth is never reached and nothing is left to report.
        QVariantList lateGood { calendarEntry("", "1"), calendarEntry("", "2"), calendarEntry("", "3"),
            calendarEntry("", "4"), calendarEntry("", "5"), calendarEntry("Late", "Sun") };
        calendarRow("usable entry only after the fifth") << "en" << QVariant(lateGood) << std::optional<QString>();
        calendarRow("a map is not a list") << "en" << QVariant(calendarEntry("A", "B")) << std::optional<QString>();
        calendarRow("a text is not a list") << "en" << QVariant(QStringLiteral("A, B")) << std::optional<QString>();
        calendarRow("no answer") << "en" << QVariant() << std::optional<QString>();

        contactRow("names trimmed, first five only")
            << "de"
            << QVariant(QVariantList { contact(" Anna "), contact("Ben"), contact("Cara"), contact("Dora"),
                   contact("Emil"), contact("Fritz") })
            << std::optional<QString>(QStringLiteral("Anna\nBen\nCara\nDora\nEmil"));
        contactRow("name of 81 left out, 80 kept")
            << "de"
            << QVariant(QVariantList { contact(QString(81, QLatin1Char('x'))), contact(QString(80, QLatin1Char('y'))) })
            << std::optional<QString>(QString(80, QLatin1Char('y')));
        contactRow("unusable entries skipped")
            << "de" << QVariant(QVariantList { contact(7), contact("  "), QStringLiteral("Anna"), contact("Ben") })
            << std::optional<QString>(QStringLiteral("Ben"));
        contactRow("empty list in German")
            << "de" << QVariant(QVariantList {}) << std::optional<QString>(QStringLiteral("Keine passenden Kontakte."));
        contactRow("empty list in English")
            << "en" << QVariant(QVariantList {}) << std::optional<QString>(QStringLiteral("No matching contacts."));
        // The name key is present but holds an invalid QVariant, which counts as unusable just
        // like a number or blanks.
        contactRow("only unusable entries")
            << "en" << QVariant(QVariantList { contact(QVariant()) }) << std::optional<QString>();
        contactRow("not a list") << "en" << QVariant(contact("Anna")) << std::optional<QString>();
    }
    void deviceAnswers()
    {
        QFETCH(QString, method);
        QFETCH(QString, language);
        QFETCH(QVariant, answer);
        QFETCH(std::optional<QString>, expected);
        // Has to be in place before the question is asked, because the sentence for an empty list
        // is chosen by language.
        const test::LanguageScope inLanguage(language);
        auto native = installNative(channels::device);
        native->answer = answer;
        std::optional<QString> result;
        // Stays an invalid QVariant for the calendar, which is asked without arguments; only the
        // contact search sends a map.
        QVariant sent;
        if (method == u"calendar.read") {
            result = awaitTask(readDeviceCalendar());
        } else {
            result = awaitTask(searchDeviceContacts(QStringLiteral("a")));
            sent = QVariantMap { { QStringLiteral("query"), QStringLiteral("a") } };
        }
        QCOMPARE(result, expected);
        QCOMPARE(native->calls.size(), 1);
        QCOMPARE(native->calls[0].method, method);
        QCOMPARE(native->calls[0].arguments, sent);
    }

    void contactQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sent"); // empty: nothing may be called
        QTest::newRow("trimmed before sending") << "  Anna Berg \n"
                                                << "Anna Berg";
        // The limit applies after trimming: 82 characters come in, 80 are left and are sent. The
        // next row has 81 without blanks and is refused.
        QTest::newRow("80 characters after trimming")
            << (" " + QString(80, QLatin1Char('a')) + " ") << QString(80, QLatin1Char('a'));
        QTest::newRow("81 characters after trimming") << QString(81, QLatin1Char('a')) << "";
        QTest::newRow("blanks only") << " \t "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void contactQueries()
    {
        QFETCH(QString, query);
        QFETCH(QString, sent);
        auto native = installNative(channels::device);
        // A usable contact is ready even for the refused queries, so an empty result there can
        // only come from the query and not from the answer.
        native->answer = QVariantList { contact("Anna Berg") };
        const auto result = awaitTask(searchDeviceContacts(query));
        if (sent.isEmpty()) {
            QCOMPARE(result, std::nullopt);
            QVERIFY(native->calls.isEmpty());
            return;
        }
        QCOMPARE(result, std::optional<QString>(QStringLiteral("Anna Berg")));
        QCOMPARE(native->calls.size(), 1);
        QCOMPARE(native->calls[0].method, QStringLiteral("contacts.search"));
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(native->calls[0].arguments.toMap(), (QVariantMap { { QStringLiteral("query"), sent } }));
    }

    // Opening the settings reports more than the reading functions do: the native true or false
    // comes back as the result, a native error arrives as PlatformException, and a channel without
    // a handler as MissingPluginException.
    void appSettingsOpenThroughUrlOpener()
    {
        auto opener = installNative(channels::urlOpener);
        opener->answer = true;
        QVERIFY(awaitTask(openAppSettings()));
        QCOMPARE(opener->calls.size(), 1);
        QCOMPARE(opener->calls[0].method, QStringLiteral("openUrl"));
        QCOMPARE(opener->calls[0].arguments, QVariant(QStringLiteral("app-settings:")));

        opener->answer = false;
        QVERIFY(!awaitTask(openAppSettings()));

        opener->fail = true;
        QVERIFY_THROWS_EXCEPTION(PlatformException, awaitTask(openAppSettings()));
        PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::urlOpener));
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, awaitTask(openAppSettings()));
    }
};

// The .moc include that follows supplies the meta-object code for a Q_OBJECT class defined in a
// .cpp; without it the test would not link.
HALVO_TEST(DeviceChannelTest)
#include "DeviceChannelTest.moc"
