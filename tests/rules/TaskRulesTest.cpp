// What the tasks page reads from the service by rules of its own: which
// schedules count as routines and how their line reads, and what the device
// requests leave behind with no device, with a device that answers and with
// a service that refuses the answers.
#include "data/device/DeviceService.h"
#include "application/rules/DeviceRequests.h"
#include "application/rules/Routines.h"
#include "support/AwaitTask.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// A device that answers every question and creates everything; it keeps
// what it was asked.
class AnsweringDevice : public DeviceService {
public:
    // Mutable because the overridden questions are const members. Entries are added in the order
    // the questions run.
    mutable QStringList asked;
    // Returns a present optional without awaiting anything. The text is the same on each call, so
    // two calendar reads give equal results.
    QCoro::Task<std::optional<QString>> readCalendar() const override
    {
        asked << QStringLiteral("calendar");
        co_return QStringLiteral("Dentist, Mon 10:00");
    }
    // The query is taken by value, so the coroutine holds its own copy in its frame. It goes into
    // the record, while the reply stays the same for any query.
    QCoro::Task<std::optional<QString>> searchContacts(QString query) const override
    {
        asked << QStringLiteral("contacts:") + query;
        co_return QStringLiteral("Sam Berg");
    }
};

struct Answered {
    QString id;
    QString result;
};

} // namespace

// Qt runs each test slot once per row of the function with the same name and _data at its end. The
// time zone member lives as long as the test object, because the clock times expected in
// routineLines are Berlin times.
class TaskRulesTest : public QObject {
    Q_OBJECT

    const TimeZoneScope _berlin{"Europe/Berlin"};

private slots:
    void routinesOfAnAnswer_data()
    {
        // The column names and types must match the QFETCH lines of the test, since Qt looks them
        // up by name at run time.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("ids");
        // A missing "enabled" counts as on: s1 has none and stays, s2 is true and stays, s3 is
        // false and goes.
        QTest::newRow("enabled missing, true and false")
            << QByteArray(R"({"schedules": [{"id": "s1", "prompt": "a"}, {"id": "s2", "enabled": true},
                                             {"id": "s3", "enabled": false}]})")
            << QStringList{"s1", "s2"};
        // Only a text id makes an item a routine. The number 7, the bare text, the null and the
        // map without an id are passed over without stopping the reading, and s5 is kept though it
        // has no prompt.
        QTest::newRow("an id that is not a text, an item that is not a map")
            << QByteArray(R"({"schedules": [{"id": 7, "prompt": "a"}, "s4", null, {"prompt": "no id"}, {"id": "s5"}]})")
            << QStringList{"s5"};
        // Only the boolean false switches a schedule off. The text "false" is another type, so s6
        // stays.
        QTest::newRow("enabled as a text still counts as on")
            << QByteArray(R"({"schedules": [{"id": "s6", "enabled": "false"}]})") << QStringList{"s6"};
        // A map in place of the list is not taken for a single schedule; the result is empty.
        QTest::newRow("no list") << QByteArray(R"({"schedules": {"id": "s7"}})") << QStringList{};
        QTest::newRow("nothing") << QByteArray("{}") << QStringList{};
    }
    void routinesOfAnAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, ids);
        // The agent's id and name come from the caller, not from the answer, so they have to reach
        // each routine unchanged.
        const QList<Routine> routines =
            routinesOf(QJsonDocument::fromJson(answer).object(), QStringLiteral("a1"), QStringLiteral("Mia"));
        QStringList got;
        for (const Routine &routine : routines) {
            got << routine.id;
            QCOMPARE(routine.agentId, QStringLiteral("a1"));
            QCOMPARE(routine.agentName, QStringLiteral("Mia"));
        }
        // The whole list is compared, so a missing, an extra or a misplaced routine fails. For
        // rows that expect nothing this is the only check, as the loop above never runs.
        QCOMPARE(got, ids);
    }

    void routineLines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("line");
        // 1440 minutes are 24 hours, hence "Every day". In July Berlin is two hours ahead of UTC,
        // so 17:00Z becomes 19:00, written in English as 7:00 PM with the month first.
        QTest::newRow("daily, next run in Berlin summer time")
            << "en" << QByteArray(R"({"id": "s", "everyMinutes": 1440, "nextRunAt": "2026-07-03T17:00:00Z"})")
            << "Mia · Every day · next run 7/3 7:00 PM";
        // 10080 minutes are 7 times 1440, hence weekly. In January the offset is one hour, so
        // 07:30Z becomes 08:30, and German puts the day first with two digits and a 24-hour clock.
        QTest::newRow("weekly, German")
            << "de" << QByteArray(R"({"id": "s", "everyMinutes": 10080, "nextRunAt": "2026-01-05T07:30:00Z"})")
            << "Mia · Jede Woche · nächster Lauf 05.01. 08:30";
        // An interval that is neither a day nor a week gets the general word. Without a next run
        // the last part and its separator are left out.
        QTest::newRow("every hour") << "en" << QByteArray(R"({"id": "s", "everyMinutes": 60})")
                                    << "Mia · Recurring";
        QTest::newRow("null is once") << "de" << QByteArray(R"({"id": "s", "everyMinutes": null})")
                                      << "Mia · Einmal";
        // A time that cannot be read costs only its own part of the line; the agent's name and the
        // rhythm still appear.
        QTest::newRow("missing is once, unreadable time left out")
            << "en" << QByteArray(R"({"id": "s", "nextRunAt": "tomorrow evening"})") << "Mia · Once";
        // A number is not converted into a time, and the daily interval beside it is still used.
        QTest::newRow("a time that is not a text left out")
            << "en" << QByteArray(R"({"id": "s", "everyMinutes": 1440, "nextRunAt": 1767200000})")
            << "Mia · Every day";
    }
    void routineLines()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, schedule);
        QFETCH(QString, line);
        // The language has to be set before the line is built, because both the words and the date
        // format depend on it.
        const LanguageScope scope(language);
        // Each row gives one schedule; it is wrapped here in the list that routinesOf expects from
        // the service.
        const QJsonObject answer{{QStringLiteral("schedules"), QJsonArray{QJsonDocument::fromJson(schedule).object()}}};
        const QList<Routine> routines = routinesOf(answer, QStringLiteral("a1"), QStringLiteral("Mia"));
        // Checked first because first() on an empty list is not allowed; a failed QCOMPARE leaves
        // the function before that call.
        QCOMPARE(routines.size(), 1);
        QCOMPARE(routineLine(routines.first()), line);
    }

    // Every kind of request, with no device behind the channel and with one
    // that answers, and a service that takes or refuses the answers.
    void deviceRequests_data()
    {
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("serviceTakes");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("answered"); // "id=result"
        QTest::addColumn<QString>("event");        // "id summary start end", empty for none
        QTest::addColumn<QString>("reminder");     // "id title", empty for none

        // Two calendar reads with a contact search between them, so that both the handling of
        // repeats and the order of the notes show. Both of the first two rows use it.
        const QByteArray reads = R"([{"id": "r1", "name": "device.calendar.read", "status": "pending"},
            {"id": "r2", "name": "device.contacts.search", "status": "pending", "input": {"query": "Sam"}},
            {"id": "r3", "name": "device.calendar.read", "status": "pending"}])";
        // Without a device each request gets its own note, repeats included, in the order of the
        // requests. Nothing is sent, although the service would take it.
        QTest::newRow("reads without a device")
            << reads << false << true << QStringList{"Read calendar. Not carried out on this device yet.",
                                                     "Contacts on the device. Not carried out on this device yet.",
                                                     "Read calendar. Not carried out on this device yet."}
            << QStringList{} << "" << "";
        // r1 and r3 are both answered to the service but share one note, so success is told per
        // kind while failure is told per request.
        QTest::newRow("reads answered: calendar first, one note per kind")
            << reads << true << true << QStringList{"Calendar read.", "Contacts read."}
            << QStringList{"r1=Dentist, Mon 10:00", "r2=Sam Berg", "r3=Dentist, Mon 10:00"} << "" << "";
        // An answer counts only once the service has taken it. The device does reply here, yet the
        // refusal leaves the same note as having no device.
        QTest::newRow("reads whose answers the service refuses")
            << QByteArray(R"([{"id": "r1", "name": "device.calendar.read", "status": "pending"}])") << true << false
            << QStringList{"Read calendar. Not carried out on this device yet."} << QStringList{} << "" << "";
        // A read without an id could not be answered, and a search needs a query that is present
        // and not empty. All three get the failure note even though device and service are both
        // ready.
        QTest::newRow("incomplete reads are not asked")
            << QByteArray(R"([{"name": "device.calendar.read", "status": "pending"},
                {"id": "r2", "name": "device.contacts.search", "status": "pending", "input": {"query": ""}},
                {"id": "r3", "name": "device.contacts.search", "status": "pending"}])")
            << true << true
            << QStringList{"Read calendar. Not carried out on this device yet.",
                           "Contacts on the device. Not carried out on this device yet.",
                           "Contacts on the device. Not carried out on this device yet."}
            << QStringList{} << "" << "";
        // Creations are handed back to the caller in the result instead of being carried out here,
        // so they need no device and leave no note. There is room for one event: e2 replaces e1
        // without a word about e1. Angle brackets and the ampersand in the title arrive unescaped.
        QTest::newRow("the later of two events, the reminder kept as sent")
            << QByteArray(R"([
                {"id": "e1", "name": "device.calendar.create", "status": "pending",
                 "input": {"summary": "Lunch", "start": "12:00", "end": "13:00"}},
                {"id": "m1", "name": "device.reminders.create", "status": "pending", "input": {"title": "<b>Slides</b> & notes"}},
                {"id": "e2", "name": "device.calendar.create", "status": "pending",
                 "input": {"summary": "Dinner", "start": "19:00", "end": "21:00"}}])")
            << false << true << QStringList{} << QStringList{} << "e2 Dinner 19:00 21:00" << "m1 <b>Slides</b> & notes";
        // An event needs its end and a reminder its id. What is incomplete is not handed back but
        // turned into a note, whether or not a device is there.
        QTest::newRow("an event without an end, a reminder without an id")
            << QByteArray(R"([
                {"id": "e1", "name": "device.calendar.create", "status": "pending",
                 "input": {"summary": "Lunch", "start": "12:00"}},
                {"name": "device.reminders.create", "status": "pending", "input": {"title": "Slides"}}])")
            << true << true
            << QStringList{"Event on the device. Not carried out on this device yet.",
                           "Reminder on the device. Not carried out on this device yet."}
            << QStringList{} << "" << "";
        // Only x1 is both a map and pending, so it alone leaves a note, with a general label
        // because its name is unknown. A status of "done", a missing status and items that are not
        // maps are skipped silently.
        QTest::newRow("unknown names, other statuses and non-maps")
            << QByteArray(R"([{"id": "x1", "name": "device.photos.read", "status": "pending"},
                {"id": "x2", "name": "device.calendar.read", "status": "done"},
                {"id": "x3", "name": "device.calendar.read"}, "pending", 7])")
            << true << true << QStringList{"On the device. Not carried out on this device yet."} << QStringList{}
            << "" << "";
    }
    void deviceRequests()
    {
        QFETCH(QByteArray, requests);
        QFETCH(bool, device);
        QFETCH(bool, serviceTakes);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, answered);
        QFETCH(QString, event);
        QFETCH(QString, reminder);
        const LanguageScope english("en");
        // Shared with the callback below, so the answers it collects can be read here after the
        // call.
        auto sent = std::make_shared<QStringList>();
        // The captures belong to the closure and not to the coroutine's frame, so the closure must
        // live until the coroutine has finished. The local variable does, since awaitTask returns
        // only with the result. The parameters are taken by value for the same reason.
        DeviceAnswer answer = [sent, serviceTakes](QString id, QString result) -> QCoro::Task<bool> {
            // Only answers that were taken are recorded, so a refusing service has to leave the
            // list empty.
            if (serviceTakes)
                *sent << id + QLatin1Char('=') + result;
            co_return serviceTakes;
        };
        // The plain base class plays the part of no device: the reads it gets end in the failure
        // note.
        std::shared_ptr<const DeviceService> service =
            device ? std::make_shared<AnsweringDevice>() : std::make_shared<DeviceService>();
        const DeviceAsks asks =
            awaitTask(handleDeviceRequests(QJsonDocument::fromJson(requests).array(), service, answer));
        QStringList shown;
        for (const DeviceNote &note : asks.notes)
            shown << note.text();
        // Compared as a list, so the order of the notes and the number of repeats count as well.
        QCOMPARE(shown, notes);
        QCOMPARE(*sent, answered);
        // A missing event becomes a null QString, which Qt treats as equal to the empty text the
        // rows use for none.
        const QString shownEvent =
            asks.event ? QStringList{asks.event->id, asks.event->summary, asks.event->start, asks.event->end}.join(' ')
                       : QString();
        QCOMPARE(shownEvent, event);
        QCOMPARE(asks.reminder ? asks.reminder->id + QLatin1Char(' ') + asks.reminder->title : QString(), reminder);
    }

    // A label keeps the language of its reading; the outcome notes follow the app's.
    void notesAndLanguages()
    {
        // Declared outside the block so that the notes outlive the German scope they are read in.
        DeviceAsks asks;
        {
            const LanguageScope german("de");
            const QByteArray requests = R"([{"id": "x", "name": "device.photos.read", "status": "pending"}])";
            // The unknown name leads to no answer, so the empty callback is never needed here.
            asks = awaitTask(handleDeviceRequests(QJsonDocument::fromJson(requests).array(),
                                                  std::make_shared<DeviceService>(), {}));
        }
        const LanguageScope english("en");
        // Added twice on purpose: a second note of the same kind must not appear beside the first,
        // and the created note goes in front of those already there.
        const QList<DeviceNote> notes =
            withCreatedNote(withCreatedNote(asks.notes, DeviceNote::Kind::eventCreated), DeviceNote::Kind::eventCreated);
        QStringList shown;
        for (const DeviceNote &note : notes)
            shown << note.text();
        // The second text mixes languages: its label was fixed while German was set, and its
        // outcome is worded only when text() is called under English. The extra parentheses keep
        // the commas in the braces from splitting the macro's arguments.
        QCOMPARE(shown, (QStringList{"Event created.", "Auf dem Gerät. Not carried out on this device yet."}));
    }
};

HALVO_TEST(TaskRulesTest)
#include "TaskRulesTest.moc"
