// The event and alarm sheets: their defaults by the time they open, the
// pickers' rules for start and end, what saving hands back, and when the save
// button is open.
#include "design/Overlay.h"
#include "design/ThemedLabel.h"
#include "features/calendar/CalendarSheets.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>


using namespace halvo;
using namespace halvo::test;

namespace {

// The name is the id in capitals, so the two differ: a result that compares equal to "a2" shows
// that the sheet hands back the id and not the shown name "A2".
Agent sheetAgent(const QString &id)
{
    Agent::Data data;
    data.id = id;
    data.name = id.toUpper();
    return Agent(std::move(data));
}

// The order matters: the tests pick index 1 in the agent box and expect "a2".
const QList<Agent> twoAgents{sheetAgent("a1"), sheetAgent("a2")};

// A window that holds the sheet's form, so its pickers open over it.
struct Host {
    QWidget window;
    // Adding the form to the layout makes it a child of the window, which then deletes it. That is
    // why the tests create a hosted sheet with new and never delete it themselves.
    explicit Host(QWidget *form)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(form);
        window.resize(600, 800);
        window.show();
    }
    // Skips widgets of the same name that are hidden within the window and gives null if no
    // visible one is left. Most callers use the result unchecked, so a misspelt name crashes the
    // test instead of failing it.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        for (T *widget : window.findChildren<T *>(name))
            if (widget->isVisibleTo(&window))
                return widget;
        return nullptr;
    }
    // Opens a time picker with the button and picks hour:minute in it.
    bool pickTime(const QString &button, QTime time) const
    {
        // The picker's fields are searched in the same window as the sheet's, so this works only
        // while the picker opens as a child of that window.
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        auto *hour = find<QSpinBox>(QStringLiteral("time-picker-hour"));
        auto *minute = find<QSpinBox>(QStringLiteral("time-picker-minute"));
        if (!hour || !minute)
            return false;
        hour->setValue(time.hour());
        minute->setValue(time.minute());
        QTest::mouseClick(find<QPushButton>(QStringLiteral("dialog-confirm")), Qt::LeftButton);
        // The picker counts as closed once no overlay is open over the window. The cast is needed
        // because the window is const within this const method.
        if (!QTest::qWaitFor([&] { return Overlay::openOverlays(const_cast<QWidget *>(&window)).isEmpty(); }))
            return false;
        QTest::qWait(10);   // the sheet takes the picked time once the picker's wait resumes
        return true;
    }
};

} // namespace

// Each slot ending in _data fills a table for the slot of the same name, which Qt Test then runs
// once per row.
class CalendarSheetsTest : public EnglishTest {
    Q_OBJECT
    const TimeZoneScope _berlin{"Europe/Berlin"};

private slots:
    void eventStartsAtTheNextFullHour_data();
    void eventStartsAtTheNextFullHour();
    void movingTheStartCarriesAnEarlierEnd_data();
    void movingTheStartCarriesAnEarlierEnd();
    void eventResultIsTrimmedAndKeepsTheChoices();
    void oneAgentNeedsNoChoice();
    void alarmDefaultsAndWhatItNeeds();
};

// The default is one hour long and stays within the day. At 21:59 the next full hour, 22:00, still
// leaves room for an end at 23:00; at 23:10 it would be midnight, so the sheet falls back to 22:00
// to 23:00 of the same day.
void CalendarSheetsTest::eventStartsAtTheNextFullHour_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("14:20") << QTime(14, 20) << "2025-03-04T15:00" << "2025-03-04T16:00";
    QTest::newRow("23:10") << QTime(23, 10) << "2025-03-04T22:00" << "2025-03-04T23:00";
    QTest::newRow("00:30") << QTime(0, 30) << "2025-03-04T01:00" << "2025-03-04T02:00";
    QTest::newRow("21:59") << QTime(21, 59) << "2025-03-04T22:00" << "2025-03-04T23:00";
}

void CalendarSheetsTest::eventStartsAtTheNextFullHour()
{
    QFETCH(QTime, now);
    QFETCH(QString, start);
    QFETCH(QString, end);
    // The defaults can be read without showing the sheet, so it needs no window here and lives on
    // the stack. The second agent is preselected, so a sheet that merely took the first one would
    // fail.
    EventSheet sheet(QDate(2025, 3, 4), twoAgents, QStringLiteral("a2"), now);
    const QVariantMap result = sheet.result();
    QCOMPARE(result.value("start").toString(), start);
    QCOMPARE(result.value("end").toString(), end);
    QCOMPARE(result.value("agent").toString(), QStringLiteral("a2"));
}

void CalendarSheetsTest::movingTheStartCarriesAnEarlierEnd_data()
{
    // An invalid QTime in the first two columns means that this picker is left alone.
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<QString>("sentStart");
    QTest::addColumn<QString>("sentEnd");
    QTest::addColumn<QString>("endLabel");
    // Opened at 14:20: 15:00 to 16:00.
    QTest::newRow("start after the end takes the end along")
        << QTime(18, 30) << QTime() << "2025-03-04T18:30" << "2025-03-04T18:30" << "bis 6:30 PM";
    // Only the start moves: 15:30 is still before the default end of 16:00, so the event shrinks
    // to half an hour instead of keeping its length.
    QTest::newRow("start before the end keeps it") << QTime(15, 30) << QTime() << "2025-03-04T15:30"
                                                   << "2025-03-04T16:00" << "bis 4:00 PM";
    // The rule works one way only. Picking 09:15 as the end neither moves the start from 15:00 nor
    // corrects the end.
    QTest::newRow("an end before the start is sent as picked") << QTime() << QTime(9, 15) << "2025-03-04T15:00"
                                                               << "2025-03-04T09:15" << "bis 9:15 AM";
}

void CalendarSheetsTest::movingTheStartCarriesAnEarlierEnd()
{
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(QString, sentStart);
    QFETCH(QString, sentEnd);
    QFETCH(QString, endLabel);
    auto *sheet = new EventSheet(QDate(2025, 3, 4), twoAgents, QStringLiteral("a1"), QTime(14, 20));
    Host host(sheet);
    if (start.isValid())
        QVERIFY(host.pickTime(QStringLiteral("event-start"), start));
    if (end.isValid())
        QVERIFY(host.pickTime(QStringLiteral("event-end"), end));
    QCOMPARE(sheet->result().value("start").toString(), sentStart);
    QCOMPARE(sheet->result().value("end").toString(), sentEnd);
    // The button must follow the end even when it was moved by picking a start, and it shows a
    // 12-hour time where the result has a 24-hour one.
    QCOMPARE(host.find<QPushButton>("event-end")->text(), endLabel);
}

void CalendarSheetsTest::eventResultIsTrimmedAndKeepsTheChoices()
{
    auto *sheet = new EventSheet(QDate(2025, 3, 4), twoAgents, QStringLiteral("a1"), QTime(9, 0));
    Host host(sheet);
    auto *save = host.find<QPushButton>("event-save");
    QVERIFY(!save->isEnabled());
    // Blanks alone don't count as a title, so the button stays closed. They remain in the field,
    // and the next typing follows them, giving blanks on both sides of the word to be trimmed.
    QTest::keyClicks(host.find<QLineEdit>("event-title"), QStringLiteral("   "));
    QVERIFY(!save->isEnabled());
    // Neither repeat nor reminder chosen: both stay none.
    QVERIFY(!sheet->result().value("repeat").isValid());
    // Reading a missing key from the map gives an invalid value too, so this holds whether the
    // sheet leaves the key out or sets it to nothing.
    QVERIFY(!sheet->result().value("remind").isValid());

    QTest::keyClicks(host.find<QLineEdit>("event-title"), QStringLiteral("Dentist  "));
    QVERIFY(save->isEnabled());
    // The choices are made by position, which ties this test to the order of the entries: index 3
    // must be the weekly repeat, index 4 the reminder 60 minutes ahead.
    host.find<QComboBox>("event-agent")->setCurrentIndex(1);
    host.find<QComboBox>("event-repeat")->setCurrentIndex(3);
    host.find<QComboBox>("event-reminder")->setCurrentIndex(4);
    QVariantMap saved;
    // Connected before the click, so that the result is caught. If the signal never came, the map
    // would stay empty and the first comparison below would fail.
    connect(sheet, &EventSheet::saved, this, [&saved](const QVariantMap &result) { saved = result; });
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(saved.value("summary").toString(), QStringLiteral("Dentist"));
    QCOMPARE(saved.value("agent").toString(), QStringLiteral("a2"));
    QCOMPARE(saved.value("repeat").toString(), QStringLiteral("weekly"));
    QCOMPARE(saved.value("remind").toInt(), 60);
    QCOMPARE(host.find<QComboBox>("event-reminder")->currentText(), QStringLiteral("1 hour before"));
}

void CalendarSheetsTest::oneAgentNeedsNoChoice()
{
    auto *events = new EventSheet(QDate(2025, 3, 4), {sheetAgent("solo")}, QStringLiteral("solo"), QTime(9, 0));
    Host eventHost(events);
    // Null means that the agent box was either not built or is hidden; the sole agent must still
    // be in the result.
    QVERIFY(!eventHost.find("event-agent"));
    QCOMPARE(events->result().value("agent").toString(), QStringLiteral("solo"));
    auto *alarms = new AlarmSheet(QDate(2025, 3, 4), {sheetAgent("solo")}, QStringLiteral("solo"), QDate(2025, 3, 4));
    Host alarmHost(alarms);
    QVERIFY(!alarmHost.find("alarm-agent"));
}

// Follows one sheet from its defaults through the switch to a reminder to saving, so each step
// relies on the state the previous one left.
void CalendarSheetsTest::alarmDefaultsAndWhatItNeeds()
{
    // Opened on a day that has passed, the sheet starts today at 07:00.
    auto *sheet = new AlarmSheet(QDate(2025, 3, 1), twoAgents, QStringLiteral("a2"), QDate(2025, 3, 4));
    Host host(sheet);
    QCOMPARE(sheet->result().value("at").toString(), QStringLiteral("2025-03-04T07:00"));
    // The heading and the save button are looked up once and checked again after the switch, so
    // the sheet has to update these same widgets.
    auto *heading = host.find<ThemedLabel>("alarm-heading");
    QCOMPARE(heading->text(), QStringLiteral("Set alarm"));
    auto *save = host.find<QPushButton>("alarm-save");
    // An alarm may go without a text; a reminder needs one.
    QVERIFY(save->isEnabled());
    // Looked up by the base class of buttons, so the test doesn't depend on which kind of button
    // the sheet uses.
    QTest::mouseClick(host.find<QAbstractButton>("alarm-kind-reminder"), Qt::LeftButton);
    QCOMPARE(sheet->kind(), QStringLiteral("reminder"));
    QCOMPARE(heading->text(), QStringLiteral("Set reminder"));
    QVERIFY(!save->isEnabled());
    QTest::keyClicks(host.find<QLineEdit>("alarm-text"), QStringLiteral("  Call mum "));
    QVERIFY(save->isEnabled());

    // Its date picker offers no day before today.
    QTest::mouseClick(host.find<QPushButton>("alarm-date"), Qt::LeftButton);
    auto *calendarView = host.find<QCalendarWidget>("date-picker-calendar");
    QVERIFY(calendarView);
    // The limit is the today given to the sheet, 4 March, not the 1 March it was opened on.
    QCOMPARE(calendarView->minimumDate(), QDate(2025, 3, 4));
    // Only the limit matters here, so the picker is left without choosing a day.
    QTest::mouseClick(host.find<QPushButton>("dialog-cancel"), Qt::LeftButton);

    QVariantMap saved;
    connect(sheet, &AlarmSheet::saved, this, [&saved](const QVariantMap &result) { saved = result; });
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(saved.value("title").toString(), QStringLiteral("Call mum"));
    QCOMPARE(saved.value("kind").toString(), QStringLiteral("reminder"));
    QCOMPARE(saved.value("agent").toString(), QStringLiteral("a2"));
    // The repeat was never touched, so nothing is set for it.
    QVERIFY(!saved.value("repeat").isValid());
}

// The moc include below is needed because a class with Q_OBJECT is defined in this source file,
// and it must come after that class.
HALVO_TEST(CalendarSheetsTest)
#include "CalendarSheetsTest.moc"
