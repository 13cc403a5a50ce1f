// The tasks page against the fake service: the list by status, ticking,
// the status sheet, the new-task form, the agents' routines and the
// requests the service addresses to this device.
#include "application/WorkspaceController.h"
#include "data/device/DeviceService.h"
#include "design/LazyRows.h"
#include "design/PromptPreparer.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "features/tasks/TaskList.h"
#include "features/tasks/TaskStatusSheet.h"
#include "features/tasks/TasksScreen.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QJsonArray>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

using Reply = FakeAgentService::Reply;

// The title and the due label are fixed: id "t1" gives "Task t1" and "Friday", the texts that the
// cases below expect in rows and in the sheet. The agent is a1 unless a case names another.
AgentTask task(const QString &id, TaskStatus status, const QString &agentId = QStringLiteral("a1"))
{
    return AgentTask{id, agentId, QStringLiteral("Task ") + id, QStringLiteral("Friday"), status};
}

// Starts from the data of makeAgent() and changes only type and name, so the agent is otherwise
// like those the other cases use.
Agent agentOfType(const QString &id, AgentType type, const QString &name)
{
    Agent::Data data = makeAgent(id).data();
    data.agentType = type;
    data.name = name;
    return Agent(std::move(data));
}

// The service's answer is an object with the list under "schedules", not a bare array.
QJsonObject schedulesOf(QJsonArray schedules)
{
    return {{QStringLiteral("schedules"), schedules}};
}

// 1440 minutes are 24 hours, which is why the routine's line reads "Every day" in
// routinesOfTheTeam().
QJsonObject scheduleWith(const QString &id, const QString &prompt)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("prompt"), prompt}, {QStringLiteral("everyMinutes"), 1440}};
}

// A device that creates what it is asked to, and counts the asks.
class CreatingDevice : public DeviceService {
public:
    // Mutable because the overridden methods are const and still have to count.
    mutable int created = 0;
    // The texts are ignored and the answer is true at once, so a case learns only that the page
    // asked, through the counter, and sees how it goes on after a success.
    QCoro::Task<bool> createEvent(QString, QString, QString) const override
    {
        ++created;
        co_return true;
    }
    QCoro::Task<bool> createReminder(QString) const override
    {
        ++created;
        co_return true;
    }
};

} // namespace

// Each case runs against its own ScreenFixture, which holds the fake service, the controller and
// the window. The order in a case is fixed: start() gives the service its quiet default answers,
// the case lays its own answers over them, and openTasks() shows the page, which begins to read.
// After that a case taps widgets found by object name and compares three things: the requests the
// service received, the tasks the controller holds and what the page shows. Answers arrive through
// the event loop, so their effects are waited for with the QTRY macros.
class TasksScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> s;

    // Null while another kind of page is shown, which is what openTasks() waits on.
    TasksScreen *page() const { return qobject_cast<TasksScreen *>(s->page()); }
    // The ids in the order of the list's items, after the chip's filter. It asks the list, not the
    // row widgets, so it does not depend on which rows are in view.
    QStringList shownTaskIds() const
    {
        QStringList ids;
        for (const TaskListItem &item : page()->list()->items())
            ids << item.task.id;
        return ids;
    }
    // The team is the single agent a1. A task given to any other id, such as "gone", therefore has
    // no agent in the team.
    Workspace::Data withTasks(QList<AgentTask> tasks) const
    {
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
        data.tasks = std::move(tasks);
        return data;
    }
    // Answers that the page reads on opening must be registered before this call. The width
    // matters to cases about layout.
    void openTasks(Workspace::Data data, int width = 600)
    {
        s->open(QStringLiteral("/tasks"), s->account(std::move(data)), width);
        QTRY_VERIFY(page());
    }
    // What the controller holds now, apart from what the page draws; comparing both shows that a
    // change was stored and not just painted.
    QList<AgentTask> storedTasks() const { return s->controller->value()->tasks(); }

private slots:
    // Qt Test calls init() before and cleanup() after each data row, so no row sees the requests
    // or tasks of another. Cases with a language column call start() again and replace this
    // English fixture.
    void init() { start("en"); }
    void cleanup() { s.reset(); }

    // A few notes stand whole under the chips; thousands scroll in their own
    // box and leave the task list its room.
    void deviceNotesStayInTheirBox_data()
    {
        // Both sizes run through one test function, which branches on the number because the two
        // layouts keep different rules.
        QTest::addColumn<int>("requests");
        QTest::newRow("two") << 2;
        QTest::newRow("thousands") << 5000;
    }
    void deviceNotesStayInTheirBox()
    {
        QFETCH(int, requests);
        QJsonArray list;
        // This name is for neither an event nor a reminder, so each request becomes a note and not
        // a button. Ids and notes count from 0: 5000 requests end at device-note-4999.
        for (int i = 0; i < requests; ++i)
            list.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"name", "device.other"}, {"status", "pending"}});
        s->service.on("GET", "/v1/device-requests", Reply::json(200, QJsonObject{{"requests", list}}));
        openTasks(withTasks({task("t1", TaskStatus::planned)}), 600);
        QTRY_VERIFY(s->find(QStringLiteral("device-note-0")));
        auto *notes = s->find<LazyRows>(QStringLiteral("device-notes"));
        QVERIFY(notes);
        QScrollBar *bar = notes->verticalScrollBar();
        // Two notes fit whole: nothing is left to scroll, and the box ends where its second row
        // ends, at that row's top plus its height.
        if (requests == 2) {
            QTRY_COMPARE(bar->maximum(), 0);
            QVERIFY(s->find(QStringLiteral("device-note-1")));
            QCOMPARE(notes->height(), notes->rowTop(1) + notes->rowHeight(1));
            return;
        }
        // Of the 5000 notes fewer than 20 have a widget, and the box stops at 160 pixels. Without
        // that limit the notes would push the task list out of the window.
        QVERIFY(notes->height() <= 160);
        QVERIFY(notes->liveCount() < 20);
        QTRY_VERIFY(page()->list()->height() > 100);
        // A row far down has no widget until it comes into view, so the last note can be found
        // only after scrolling to the end.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(s->find(QStringLiteral("device-note-4999")));
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("device-note-4999"))->text(),
                 QStringLiteral("On the device. Not carried out on this device yet."));
    }

    // Thousands of recurring tasks: rows only for what is in view, each
    // prompt cut for show, and the last one can be ended.
    void longRoutineListsMakeOnlyTheRowsInView()
    {
        // The first prompt is 1 << 20, or 1,048,576, characters long. Together with s1 to s2999
        // that makes 3000 routines, the number the chip has to show.
        QJsonArray schedules;
        schedules.append(scheduleWith(QStringLiteral("s0"), QString(1 << 20, u'p')));
        for (int i = 1; i < 3000; ++i)
            schedules.append(scheduleWith(QStringLiteral("s%1").arg(i), QStringLiteral("Summary %1").arg(i)));
        // Registered after the general pattern from start(), which also matches this path; the
        // later answer is the one used.
        s->service.on("GET", "/v1/agents/a1/schedules", Reply::json(200, schedulesOf(schedules)));
        openTasks(withTasks({}));
        // The count appears once the answer has been read, so this also waits for the load before
        // the chip is tapped.
        QTRY_COMPARE(s->find<QPushButton>(QStringLiteral("routines-chip"))->text(), QStringLiteral("Recurring (3000)"));
        QVERIFY(s->tap(QStringLiteral("routines-chip")));
        QTRY_VERIFY(s->find(QStringLiteral("routine-s0")));
        auto *list = s->find<LazyRows>(QStringLiteral("routines-list"));
        QVERIFY(list->liveCount() < 30);
        // The row shows at most 1000 characters and ends in U+2026, the ellipsis, so the huge
        // prompt is never laid out whole.
        const QString prompt = s->find(QStringLiteral("routine-s0"))->findChild<ThemedLabel *>("routine-prompt")->text();
        QVERIFY(prompt.size() <= 1000);
        QVERIFY(prompt.endsWith(QChar(0x2026)));
        // At the end the last routine has its stop button and the row of s0 is gone. The live
        // count stays below 30, so rows are let go as others come in, not merely added.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_VERIFY(s->find(QStringLiteral("stop-routine-s2999")));
        QVERIFY(!s->find(QStringLiteral("routine-s0")));
        QVERIFY(list->liveCount() < 30);
    }

private:
    // Builds a fixture in the given language with default answers. It may run twice in a case, and
    // the second run drops everything registered before it, so a case that calls it does so before
    // its own service.on() calls. It stands outside the private slots, where Qt Test looks for
    // test functions.
    void start(const QString &language)
    {
        // The old fixture is gone before the new one is built. The assignment alone would
        // construct the new one first, and two would be alive at once.
        s.reset();
        // The temporary byte array lives until the end of this statement, so the pointer is good
        // for the constructor call.
        s = std::make_unique<ScreenFixture>(language.toLatin1().constData());
        // Nothing to read unless a case says so: no routines, no device requests.
        s->service.on("GET", "/v1/agents/[^/]+/schedules", Reply::json(200, schedulesOf({})));
        // Changes get an empty object with status 200, so a case that only needs a tick or a
        // deletion to succeed registers nothing itself.
        s->service.on("GET", "/v1/device-requests", Reply::json(200, QJsonObject{{"requests", QJsonArray()}}));
        s->service.on("PATCH", "/v1/tasks/[^/]+", Reply::json(200, QJsonObject{}));
        s->service.on("DELETE", "/v1/tasks/[^/]+", Reply::json(200, QJsonObject{}));
    }

private slots:
    void chipsFilterTheList_data()
    {
        // The expected ids keep the stored order: "planned" gives t1 and then t4, with the tasks
        // between them left out.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << "tasks-chip-all" << QStringList{"t1", "t2", "t3", "t4"};
        QTest::newRow("in progress") << "tasks-chip-inProgress" << QStringList{"t2"};
        QTest::newRow("planned") << "tasks-chip-planned" << QStringList{"t1", "t4"};
        QTest::newRow("done") << "tasks-chip-done" << QStringList{"t3"};
    }
    void chipsFilterTheList()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, shown);
        // The agent of t4 is not in the team. The task still counts as planned and has to appear
        // under that chip and under "all".
        openTasks(withTasks({task("t1", TaskStatus::planned), task("t2", TaskStatus::inProgress),
                             task("t3", TaskStatus::done), task("t4", TaskStatus::planned, "gone")}));
        // Moves off the filter shown at first, so the "all" row proves that its chip does
        // something. In the "done" row the same chip is tapped twice and has to stay checked.
        QVERIFY(s->tap(QStringLiteral("tasks-chip-done")));
        QVERIFY(s->tap(chip));
        QCOMPARE(shownTaskIds(), shown);
        QVERIFY(s->find<QPushButton>(chip)->isChecked());
        QCOMPARE(s->find<QPushButton>(QStringLiteral("routines-chip"))->isChecked(), false);
        QVERIFY(!s->find(QStringLiteral("tasks-empty")));
    }

    // The agent's name or, for a task whose agent is not in the team, the
    // German mark in both languages; the due label as sent.
    void rowsNameTheAgent_data()
    {
        // Both rows expect the same texts below. Only the language of the fixture differs.
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
    }
    void rowsNameTheAgent()
    {
        QFETCH(QString, language);
        start(language);
        openTasks(withTasks({task("t1", TaskStatus::done), task("t2", TaskStatus::planned, "gone")}));
        // Waits for the later row, after which both can be read without a null check.
        QTRY_VERIFY(page()->list()->rowOf(QStringLiteral("t2")));
        QCOMPARE(page()->list()->rowOf(QStringLiteral("t1"))->subtitle(), QStringLiteral("a1 · Friday"));
        QCOMPARE(page()->list()->rowOf(QStringLiteral("t2"))->subtitle(), QStringLiteral("Nicht zugewiesen · Friday"));
        // The accessible name is the title followed by the German word, in the English run as
        // well.
        QCOMPARE(s->find<QCheckBox>(QStringLiteral("task-check-t1"))->accessibleName(),
                 QStringLiteral("Task t1 erledigt"));
        QVERIFY(s->find<QCheckBox>(QStringLiteral("task-check-t1"))->isChecked());
        QVERIFY(!s->find<QCheckBox>(QStringLiteral("task-check-t2"))->isChecked());
    }

    // The only task is planned, so the "done" filter leaves nothing. The chips have to stay usable
    // in the empty view, since tapping "all" is the way back to the task.
    void emptyViewKeepsTheChips()
    {
        openTasks(withTasks({task("t1", TaskStatus::planned)}));
        QVERIFY(s->tap(QStringLiteral("tasks-chip-done")));
        auto *empty = s->find(QStringLiteral("tasks-empty"));
        QVERIFY(empty);
        QVERIFY(!s->find(QStringLiteral("task-t1")));
        QVERIFY(s->tap(QStringLiteral("tasks-chip-all")));
        QVERIFY(s->find(QStringLiteral("task-t1")));
        QVERIFY(!s->find(QStringLiteral("tasks-empty")));
    }

    // In the dark theme the chip row lies on the page's own ground, with no band of another colour.
    void chipRowShowsThePageGround()
    {
        // Set before the page opens, so it is built in the dark theme. The guard on the next line
        // puts light back even when a check below returns early; otherwise later cases would run
        // dark.
        applyTheme(halvoTheme(Brightness::dark));
        const auto light = qScopeGuard([] { applyTheme(halvoTheme(Brightness::light)); });
        openTasks(withTasks({task("t1", TaskStatus::planned)}));
        QWidget *chips = s->find(QStringLiteral("tasks-chips"));
        QVERIFY(chips);
        // Both colours are read from one picture, so no repaint can fall between them.
        const QImage shot = s->window().grab().toImage();
        // Right of the chips, and just above the row in the heading's margin.
        const QPoint inRow = chips->mapTo(&s->window(), QPoint(chips->width() - 4, chips->height() / 2));
        // A negative y lies outside the row: 2 pixels above its top edge, in the same column as
        // the first point. If the row painted a ground of its own, the two colours would differ.
        const QPoint above = chips->mapTo(&s->window(), QPoint(chips->width() - 4, -2));
        QCOMPARE(shot.pixelColor(inRow), shot.pixelColor(above));
    }

    // Ticking makes a task done; unticking makes it planned, never in progress.
    // The service's id goes into the path as one encoded segment, whatever it holds.
    void tickingSendsTheStatus_data()
    {
        // The status before the tick travels as an int and is cast back in the test. "sent" is
        // both the value in the request and the status stored afterwards.
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("in progress ticked") << "t1" << int(TaskStatus::inProgress) << "done" << QByteArray("/v1/tasks/t1");
        QTest::newRow("planned ticked") << "t1" << int(TaskStatus::planned) << "done" << QByteArray("/v1/tasks/t1");
        QTest::newRow("done unticked") << "t1" << int(TaskStatus::done) << "planned" << QByteArray("/v1/tasks/t1");
        // The space has to arrive as %20, so "t 1" becomes "t%201": the escape followed by the
        // digit 1.
        QTest::newRow("id with a space")
            << "t 1" << int(TaskStatus::planned) << "done" << QByteArray("/v1/tasks/t%201");
    }
    void tickingSendsTheStatus()
    {
        QFETCH(QString, id);
        QFETCH(int, before);
        QFETCH(QString, sent);
        QFETCH(QByteArray, path);
        openTasks(withTasks({task(id, TaskStatus(before))}));
        QVERIFY(s->tap(QStringLiteral("task-check-") + id));
        // The request leaves after the tap has returned, hence the wait. Exactly one is expected,
        // so a tick that sent twice would fail.
        QTRY_COMPARE(s->service.requestsTo("PATCH", "/v1/tasks/.*").size(), 1);
        const auto request = s->service.requestsTo("PATCH", "/v1/tasks/.*").first();
        // The raw path is compared because the encoding is what matters here.
        QCOMPARE(request.rawPath, path);
        QCOMPARE(request.json().toObject(), (QJsonObject{{"status", sent}}));
        // The stored task changes only after the service has answered, so this is waited for too.
        // The box is then checked exactly when the stored status is done.
        QTRY_COMPARE(enumName(storedTasks().first().status), sent);
        QCOMPARE(s->find<QCheckBox>(QStringLiteral("task-check-") + id)->isChecked(), sent == u"done");
    }

    // Tapping a check box flips it at once, before the service has agreed. After a refusal the box
    // has to go back to what is stored.
    void failedTickShowsTheTaskAsItIs()
    {
        s->service.on("PATCH", "/v1/tasks/[^/]+", Reply::json(500, QByteArray(R"({"error": "Database down"})")));
        openTasks(withTasks({task("t1", TaskStatus::planned)}));
        QVERIFY(s->tap(QStringLiteral("task-check-t1")));
        // The message is the sign that the failure has been handled. Checked earlier, the box
        // could still show the tick.
        QTRY_VERIFY(!s->messageBarText().isEmpty());
        QVERIFY(!s->find<QCheckBox>(QStringLiteral("task-check-t1"))->isChecked());
        QCOMPARE(storedTasks().first().status, TaskStatus::planned);
    }

    // The rows are drawn anew after a tick; the box ticked with the keyboard keeps the focus.
    void keyboardTickKeepsTheFocus()
    {
        // Two tasks, with the second one ticked, so focus that jumped to the first row would be
        // noticed.
        openTasks(withTasks({task("t1", TaskStatus::planned), task("t2", TaskStatus::planned)}));
        QTRY_VERIFY(s->find(QStringLiteral("task-check-t2")));
        s->find(QStringLiteral("task-check-t2"))->setFocus();
        QTRY_VERIFY(s->find(QStringLiteral("task-check-t2"))->hasFocus());
        // Sent to whatever has the focus, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(storedTasks().last().status, TaskStatus::done);
        // Looked up again because the tick replaces the rows, and a pointer taken before it could
        // belong to a deleted box.
        auto *box = s->find<QCheckBox>(QStringLiteral("task-check-t2"));
        QTRY_VERIFY(box && box->isChecked());
        QVERIFY(box->hasFocus());
    }

    // The sheet marks the current status, sends the choice (also the current
    // one) or deletes without asking, and closes only after it went through.
    void statusSheet_data()
    {
        // Each row names the button tapped, the service's answer and what has to be true
        // afterwards. An empty "left" means that the task is gone.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("serviceStatus");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("left"); // the tasks afterwards, "id:status"
        QTest::addColumn<bool>("closed");
        QTest::newRow("in progress") << "task-sheet-inProgress" << 200 << "PATCH" << QStringList{"t1:inProgress"}
                                     << true;
        // The task is already done and is set to done again; a PATCH is still expected.
        QTest::newRow("done again") << "task-sheet-done" << 200 << "PATCH" << QStringList{"t1:done"} << true;
        QTest::newRow("delete") << "task-sheet-delete" << 200 << "DELETE" << QStringList{} << true;
        // The service answers 500: the task stays done although planned was chosen, and the sheet
        // stays open for another try.
        QTest::newRow("refused") << "task-sheet-planned" << 500 << "PATCH" << QStringList{"t1:done"} << false;
    }
    void statusSheet()
    {
        QFETCH(QString, choice);
        QFETCH(int, serviceStatus);
        QFETCH(QString, method);
        QFETCH(QStringList, left);
        QFETCH(bool, closed);
        // Replaces the default for the one method the row uses, so the same code covers success
        // and refusal.
        s->service.on(method, "/v1/tasks/[^/]+", Reply::json(serviceStatus, QJsonObject{}));
        openTasks(withTasks({task("t1", TaskStatus::done)}));
        QVERIFY(s->tap(QStringLiteral("task-status-t1")));
        QTRY_VERIFY(s->find(QStringLiteral("task-sheet")));
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("task-sheet-title"))->text(), QStringLiteral("Task t1"));
        // Before anything is chosen the mark has to sit on done, the task's status, and not on
        // planned.
        QVERIFY(s->find<SheetChoice>(QStringLiteral("task-sheet-done"))->isMarked());
        QVERIFY(!s->find<SheetChoice>(QStringLiteral("task-sheet-planned"))->isMarked());
        QVERIFY(s->tap(choice));
        QTRY_COMPARE(s->service.requestsTo(method, "/v1/tasks/t1").size(), 1);
        // On success the sheet closes without a message. On refusal the message is waited for
        // first, since a sheet that is still open proves nothing until the answer has been
        // handled.
        if (closed) {
            QTRY_VERIFY(!s->find(QStringLiteral("task-sheet")));
            QCOMPARE(s->messageBarText(), QString());
        } else {
            QTRY_COMPARE(s->messageBarText(),
                         QStringLiteral("That didn't work. Your change was not saved. Please try again."));
            QVERIFY(s->find(QStringLiteral("task-sheet")));
        }
        // Id and status are joined into one string, such as "t1:done", so one comparison covers
        // the number of tasks, their order and their state.
        QStringList tasks;
        for (const AgentTask &stored : storedTasks())
            tasks << stored.id + QLatin1Char(':') + enumName(stored.status);
        QCOMPARE(tasks, left);
    }

    // Escape closes the sheet while its change is still on the way: the
    // change still lands, and nothing of the closed sheet is touched after.
    void statusSheetClosedWhileItsChangeRuns_data()
    {
        // No closing or failure columns here: both changes succeed, and in both the sheet is
        // closed by hand first.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("status") << "task-sheet-done" << "PATCH" << QStringList{"t1:done"};
        QTest::newRow("delete") << "task-sheet-delete" << "DELETE" << QStringList{};
    }
    void statusSheetClosedWhileItsChangeRuns()
    {
        QFETCH(QString, choice);
        QFETCH(QString, method);
        QFETCH(QStringList, left);
        // The reply is held until this flag turns true. It is shared because the fake service
        // keeps it with the reply while the case sets it.
        auto open = std::make_shared<bool>(false);
        s->service.on(method, "/v1/tasks/[^/]+", Reply::heldJson(200, "{}", open));
        openTasks(withTasks({task("t1", TaskStatus::planned)}));
        QVERIFY(s->tap(QStringLiteral("task-status-t1")));
        QTRY_VERIFY(s->find(QStringLiteral("task-sheet")));
        QVERIFY(s->tap(choice));
        // The request has to be under way before Escape is pressed, or there would be no change
        // left to outlive the sheet.
        QTRY_COMPARE(s->service.requestsTo(method, "/v1/tasks/t1").size(), 1);
        QWidget *sheet = s->find(QStringLiteral("task-sheet"));
        // If no widget has the focus the key goes to the sheet itself, since a key click needs a
        // target.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        QTRY_VERIFY(!s->find(QStringLiteral("task-sheet")));
        *open = true;
        QStringList tasks;
        // The lambda is run anew on each poll, and so it clears the list first; otherwise every
        // round would add the ids again and the lists could never match.
        QTRY_VERIFY([&] {
            tasks.clear();
            for (const AgentTask &stored : storedTasks())
                tasks << stored.id + QLatin1Char(':') + enumName(stored.status);
            return tasks == left;
        }());
        // The late answer must bring neither a message nor the sheet back.
        QCOMPARE(s->messageBarText(), QString());
        QVERIFY(!s->find(QStringLiteral("task-sheet")));
    }

    void newTaskForm_data()
    {
        // An empty "due" marks the row in which nothing may be sent, and the test branches on it.
        // In the others it is the due label expected in the request.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("due");   // sent; empty: nothing is sent
        QTest::addColumn<QString>("error"); // the bar after saving
        // Two spaces count as blank just like an empty field, and both give the word for today in
        // the app's language.
        QTest::newRow("blank when is today") << "en" << "Buy milk" << "  " << "Today" << "";
        QTest::newRow("blank when is heute") << "de" << "Milch kaufen" << "" << "Heute" << "";
        QTest::newRow("typed when") << "en" << "Buy milk" << "Monday" << "Monday" << "";
        // One character is enough to enable the save button but is refused on saving, with the
        // general failure message and no request.
        QTest::newRow("one character")
            << "en" << "x" << "Today" << "" << "That didn't work. Your change was not saved. Please try again.";
    }
    void newTaskForm()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, when);
        QFETCH(QString, due);
        QFETCH(QString, error);
        // Comes before the answer below is registered, because it replaces the service along with
        // the fixture.
        start(language);
        // Answers as a service that stores the task: it returns what was sent with an id and a
        // status added. The new row can therefore be looked for under t9.
        s->service.on("POST", "/v1/tasks", [](const FakeAgentService::Request &request) {
            QJsonObject stored = request.json().toObject();
            stored.insert("id", "t9");
            stored.insert("status", "planned");
            return Reply::json(201, stored);
        });
        Workspace::Data data = withTasks({});
        // A second agent, so that choosing one can be told apart from the preset a1.
        data.agents << agentOfType(QStringLiteral("a2"), AgentType::coding, QStringLiteral("Theo"));
        openTasks(data);
        QVERIFY(s->tap(QStringLiteral("tasks-add")));
        QTRY_VERIFY(s->find(QStringLiteral("task-form")));
        auto *save = s->find<QPushButton>(QStringLiteral("task-save"));
        // With no title yet there is nothing to save. The button is looked at again once the title
        // is typed.
        QVERIFY(!save->isEnabled());
        QCOMPARE(s->find<QLineEdit>(QStringLiteral("task-when"))->text(), language == u"en" ? "Today" : "Heute");
        QVERIFY(s->type(QStringLiteral("task-title"), title));
        QVERIFY(save->isEnabled());
        // Replaces the preset word, so the blank rows test an emptied field and not an untouched
        // one.
        s->find<QLineEdit>(QStringLiteral("task-when"))->setText(when);
        auto *agents = s->find<QComboBox>(QStringLiteral("task-agent"));
        QCOMPARE(agents->currentText(), QStringLiteral("a1"));
        // Index 1 is a2, the agent added above, and its id has to turn up in the request.
        agents->setCurrentIndex(1);
        QVERIFY(s->tap(QStringLiteral("task-save")));
        // After the refusal the form stays open with its title and an enabled button, so the user
        // can correct it. The message is waited for before the check that nothing was posted.
        if (due.isEmpty()) {
            QTRY_COMPARE(s->messageBarText(), error);
            QVERIFY(s->find(QStringLiteral("task-form")));
            QCOMPARE(s->find<QLineEdit>(QStringLiteral("task-title"))->text(), title);
            QVERIFY(save->isEnabled());
            QVERIFY(s->service.requestsTo("POST", "/v1/tasks").isEmpty());
            return;
        }
        QTRY_VERIFY(!s->find(QStringLiteral("task-form")));
        const auto posts = s->service.requestsTo("POST", "/v1/tasks");
        QCOMPARE(posts.size(), 1);
        // The whole object is compared, so an extra field in the request would fail as well as a
        // missing one.
        QCOMPARE(posts.first().json().toObject(),
                 (QJsonObject{{"agentId", "a2"}, {"title", title}, {"due", due}}));
        QTRY_COMPARE(shownTaskIds(), QStringList{"t9"});
    }

    // A team without agents: nothing to assign the task to, so nothing is sent.
    void formWithoutAgentsSendsNothing()
    {
        // Built by hand because withTasks() always adds an agent.
        Workspace::Data data;
        data.onboardingCompleted = true;
        s->open(QStringLiteral("/tasks"), s->signedIn(std::move(data)));
        QTRY_VERIFY(page());
        QVERIFY(s->tap(QStringLiteral("tasks-add")));
        QTRY_VERIFY(s->find(QStringLiteral("task-form")));
        QVERIFY(s->type(QStringLiteral("task-title"), QStringLiteral("Buy milk")));
        // The title is filled in, so the missing agent is the only thing left that can keep the
        // button disabled.
        QVERIFY(!s->find<QPushButton>(QStringLiteral("task-save"))->isEnabled());
        QVERIFY(s->find(QStringLiteral("task-no-agent")));
        QVERIFY(s->find<QPushButton>(QStringLiteral("task-save"))->isVisible());
        // click() does nothing on a disabled button. The events are then run once, so that a
        // request started all the same has a chance to go out before the check.
        s->find<QPushButton>(QStringLiteral("task-save"))->click();
        QCoreApplication::processEvents();
        QVERIFY(s->service.requestsTo("POST", "/v1/tasks").isEmpty());
    }

    void refiningLocksTheSaveButton()
    {
        // Held so that the form can be looked at while the refinement is still running.
        auto open = std::make_shared<bool>(false);
        s->service.on("POST", "/v1/prompts/prepare", Reply::heldJson(200, R"({"text": "Buy oat milk"})", open));
        openTasks(withTasks({}));
        // The app gives its window the service's refinement; here the fixture's window gets it.
        installPromptPreparer(&s->window(), makePromptPreparer([this] { return s->controller->value(); }, s->runtime));
        QVERIFY(s->tap(QStringLiteral("tasks-add")));
        QTRY_VERIFY(s->find(QStringLiteral("task-form")));
        // The title alone would enable the button, so a disabled one further down has to come from
        // the refinement.
        QVERIFY(s->type(QStringLiteral("task-title"), QStringLiteral("milk")));
        QVERIFY(s->tap(QStringLiteral("prepare-prompt")));
        QTRY_COMPARE(s->service.requestsTo("POST", "/v1/prompts/prepare").size(), 1);
        // The request names the agent chosen in the form, here the preset a1.
        QCOMPARE(s->service.requestsTo("POST", "/v1/prompts/prepare").first().json()[u"agentId"].toString(),
                 QStringLiteral("a1"));
        QVERIFY(!s->find<QPushButton>(QStringLiteral("task-save"))->isEnabled());
        *open = true;
        // The suggestion does not go into the field by itself: it is offered first, and the title
        // changes only when it is accepted.
        QTRY_VERIFY(s->find(QStringLiteral("prepared-prompt-accept")));
        QVERIFY(s->tap(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(s->find<QLineEdit>(QStringLiteral("task-title"))->text(), QStringLiteral("Buy oat milk"));
        QTRY_VERIFY(s->find<QPushButton>(QStringLiteral("task-save"))->isEnabled());
    }

    // Only agents that can run routines are asked; one that fails is left out.
    void routinesOfTheTeam()
    {
        // Of these two routines s2 is switched off and is not counted. With nothing from a3, whose
        // read fails, and s4 from a4 the chip shows 1 + 0 + 1 = 2.
        s->service.on("GET", "/v1/agents/a1/schedules",
                      Reply::json(200, schedulesOf({scheduleWith("s1", "Summary at 7"),
                                                    QJsonObject{{"id", "s2"}, {"enabled", false}}})));
        s->service.on("GET", "/v1/agents/a3/schedules", Reply::json(500, QJsonObject{}));
        s->service.on("GET", "/v1/agents/a4/schedules",
                      Reply::json(200, schedulesOf({scheduleWith("s4", "<b>Weekly</b> plan & review")})));
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1")),
                       agentOfType(QStringLiteral("c9"), AgentType::chat, QStringLiteral("Chatty")),
                       agentOfType(QStringLiteral("a3"), AgentType::research, QStringLiteral("Rae")),
                       agentOfType(QStringLiteral("a4"), AgentType::coding, QStringLiteral("Theo"))};
        openTasks(data);
        QTRY_COMPARE(s->find<QPushButton>(QStringLiteral("routines-chip"))->text(), QStringLiteral("Recurring (2)"));
        QStringList asked;
        // Collects every agent asked. The chat agent c9 must be missing, and a3 must be present,
        // since it is asked even though its answer fails.
        for (const auto &request : s->service.requestsTo("GET", "/v1/agents/.*/schedules"))
            asked << request.path;
        QCOMPARE(asked, (QStringList{"/v1/agents/a1/schedules", "/v1/agents/a3/schedules",
                                     "/v1/agents/a4/schedules"}));
        QVERIFY(s->find(QStringLiteral("task-t1")) == nullptr);
        QVERIFY(s->tap(QStringLiteral("routines-chip")));
        QTRY_VERIFY(s->find(QStringLiteral("routine-s4")));
        // Tags and ampersand appear as typed, so the prompt is shown as plain text and not read as
        // markup.
        QCOMPARE(s->find(QStringLiteral("routine-s4"))->findChild<ThemedLabel *>("routine-prompt")->text(),
                 QStringLiteral("<b>Weekly</b> plan & review"));
        QCOMPARE(s->find(QStringLiteral("routine-s4"))->findChild<ThemedLabel *>("routine-line")->text(),
                 QStringLiteral("Theo · Every day"));
        // The routines chip and the status chips exclude each other, though both decide what the
        // same page shows.
        QVERIFY(s->find<QPushButton>(QStringLiteral("routines-chip"))->isChecked());
        QVERIFY(!s->find<QPushButton>(QStringLiteral("tasks-chip-all"))->isChecked());
        // A status chip brings the task list back, filtered.
        QVERIFY(s->tap(QStringLiteral("tasks-chip-done")));
        QVERIFY(!page()->routinesShown());
        QCOMPARE(page()->filter(), std::optional<TaskStatus>(TaskStatus::done));
        QVERIFY(s->find(QStringLiteral("tasks-empty")));
    }

    void endingARoutine_data()
    {
        // One flow for both answers to the question: confirming ends the routine, cancelling must
        // leave it and send nothing.
        QTest::addColumn<bool>("confirm");
        QTest::newRow("ended") << true;
        QTest::newRow("kept") << false;
    }
    void endingARoutine()
    {
        QFETCH(bool, confirm);
        // This answer lies under the next one, which is used for two reads only. Reads one and
        // two, from opening the page and tapping the chip, return both routines; read three, after
        // the deletion, falls through to this one and finds just s2.
        s->service.on("GET", "/v1/agents/a1/schedules", Reply::json(200, schedulesOf({scheduleWith("s2", "Other")})));
        s->service.on("GET", "/v1/agents/a1/schedules",
                      Reply::json(200, schedulesOf({scheduleWith("s/1", "Summary at 7"), scheduleWith("s2", "Other")})),
                      2);
        s->service.on("DELETE", "/v1/agents/a1/schedules/.*", Reply::json(200, QJsonObject{}));
        openTasks(withTasks({}));
        QTRY_COMPARE(page()->routines().size(), 2);
        QVERIFY(s->tap(QStringLiteral("routines-chip")));
        // The second read has to be in before the routine is ended. Otherwise the reload would use
        // up the second of the two answers and show the ended routine again.
        QTRY_COMPARE(s->service.requestsTo("GET", "/v1/agents/a1/schedules").size(), 2);
        QTRY_VERIFY(s->find(QStringLiteral("stop-routine-s/1")));
        QVERIFY(s->tap(QStringLiteral("stop-routine-s/1")));
        QTRY_VERIFY(s->find(QStringLiteral("confirm-dialog")));
        QVERIFY(s->tap(confirm ? QStringLiteral("dialog-confirm") : QStringLiteral("dialog-cancel")));
        // When the dialog has closed no DELETE has gone out, and the row is still there.
        if (!confirm) {
            QTRY_VERIFY(!s->find(QStringLiteral("confirm-dialog")));
            QVERIFY(s->service.requestsTo("DELETE", ".*").isEmpty());
            QVERIFY(s->find(QStringLiteral("routine-s/1")));
            return;
        }
        QTRY_COMPARE(s->messageBarText(), QStringLiteral("Task ended."));
        const auto deletes = s->service.requestsTo("DELETE", ".*");
        QCOMPARE(deletes.size(), 1);
        // The slash inside the id is sent as %2F. Left as it is, it would split the id into two
        // path segments.
        QCOMPARE(deletes.first().rawPath, QByteArray("/v1/agents/a1/schedules/s%2F1"));
        // The list was read again before the message came.
        QCOMPARE(s->service.requestsTo("GET", "/v1/agents/a1/schedules").size(), 3);
        QVERIFY(!s->find(QStringLiteral("routine-s/1")));
        // The chip counts down with the list, from 2 to 1.
        QCOMPARE(s->find<QPushButton>(QStringLiteral("routines-chip"))->text(), QStringLiteral("Recurring (1)"));
    }

    // The end of a routine whose answer comes after the workspace moved to
    // another token is no one's success: no reload, no message. Ending it
    // again for the account now signed in reloads once and tells it once.
    void endingARoutineAfterAnAccountChange()
    {
        s->service.on("GET", "/v1/agents/a1/schedules",
                      Reply::json(200, schedulesOf({scheduleWith("s1", "Summary at 7")})));
        auto open = std::make_shared<bool>(false);
        // The answer for every later deletion; the next one lies over it and holds the first
        // deletion only.
        s->service.on("DELETE", "/v1/agents/a1/schedules/.*", Reply::json(200, QJsonObject{}));
        s->service.on("DELETE", "/v1/agents/a1/schedules/.*", Reply::heldJson(200, "{}", open), 1);
        openTasks(withTasks({}));
        QVERIFY(s->tap(QStringLiteral("routines-chip")));
        QTRY_VERIFY(s->find(QStringLiteral("stop-routine-s1")));
        // Runs the steps up to the confirmation and does not wait for the answer, so it serves for
        // the held deletion and for the second one.
        const auto end = [this] {
            QVERIFY(s->tap(QStringLiteral("stop-routine-s1")));
            QTRY_VERIFY(s->find(QStringLiteral("confirm-dialog")));
            QVERIFY(s->tap(QStringLiteral("dialog-confirm")));
        };
        end();
        // The first deletion has to reach the service under the old token before the token
        // changes.
        QTRY_COMPARE(s->service.requestsTo("DELETE", ".*").size(), 1);
        // Counted here so that the last check speaks only of reads that come after the account
        // change.
        const qsizetype reads = s->service.requestsTo("GET", "/v1/agents/a1/schedules").size();
        s->changeToken();
        *open = true;
        QTRY_VERIFY(!s->find(QStringLiteral("confirm-dialog")));
        end();
        QTRY_COMPARE(s->messageBarText(), QStringLiteral("Task ended."));
        // Two deletions but only one more read: the late answer to the first caused no reload, and
        // the second caused exactly one.
        QCOMPARE(s->service.requestsTo("DELETE", ".*").size(), 2);
        QCOMPARE(s->service.requestsTo("GET", "/v1/agents/a1/schedules").size(), reads + 1);
    }

    // An older load that finishes last must not bring back what a newer one
    // no longer found (a routine ended meanwhile).
    void newestRoutineLoadWins()
    {
        // Only the first read is held, by the count of 1. The second one gets the empty list
        // registered in start() and so finishes first.
        auto open = std::make_shared<bool>(false);
        s->service.on("GET", "/v1/agents/a1/schedules",
                      Reply::heldJson(200, R"({"schedules": [{"id": "s1", "prompt": "Ended"}]})", open), 1);
        openTasks(withTasks({}));
        // Makes sure that the held answer belongs to the load from opening the page, before the
        // tap starts the newer one.
        QTRY_COMPARE(s->service.requestsTo("GET", "/v1/agents/a1/schedules").size(), 1);
        QVERIFY(s->tap(QStringLiteral("routines-chip")));
        QTRY_COMPARE(s->service.requestsTo("GET", "/v1/agents/a1/schedules").size(), 2);
        QTRY_VERIFY(s->find(QStringLiteral("routines-empty")));
        *open = true;
        // Waits until both reads have been delivered. Without it the checks below would pass
        // simply because the old answer had not come yet.
        QVERIFY(delivered(s->service, "GET", "/v1/agents/a1/schedules", 2));
        QVERIFY(page()->routines().isEmpty());
        QVERIFY(s->find(QStringLiteral("routines-empty")));
        // With no routines the chip carries no number, not "(0)".
        QCOMPARE(s->find<QPushButton>(QStringLiteral("routines-chip"))->text(), QStringLiteral("Recurring"));
    }

    void deviceCreations_data()
    {
        // The same requests are offered in both rows; only the ability to carry them out differs.
        QTest::addColumn<bool>("device");
        QTest::newRow("without a device service") << false;
        QTest::newRow("with a device that creates") << true;
    }
    void deviceCreations()
    {
        QFETCH(bool, device);
        auto creating = std::make_shared<CreatingDevice>();
        // The plain base class stands for a device that cannot create anything. It is set before
        // the page opens.
        s->context.device = device ? std::static_pointer_cast<const DeviceService>(creating)
                                   : std::make_shared<DeviceService>();
        // One request of each kind: the read becomes a note, the event and the reminder become
        // buttons.
        s->service.on("GET", "/v1/device-requests", Reply::json(200, QByteArray(R"({"requests": [
            {"id": "r1", "name": "device.calendar.read", "status": "pending"},
            {"id": "e 1", "name": "device.calendar.create", "status": "pending",
             "input": {"summary": "Lunch & talk", "start": "12:00", "end": "13:00"}},
            {"id": "m1", "name": "device.reminders.create", "status": "pending", "input": {"title": "Slides"}}]})")));
        s->service.on("POST", "/v1/device-requests/.*", Reply::json(200, QJsonObject{}));
        openTasks(withTasks({}));
        QTRY_VERIFY(s->find(QStringLiteral("device-event")));
        // The ampersand is doubled because a single one in a Qt button's text marks a shortcut key
        // and would not be shown.
        QCOMPARE(s->find<QPushButton>(QStringLiteral("device-event"))->text(),
                 QStringLiteral("Create event: Lunch && talk"));
        QCOMPARE(s->find<QPushButton>(QStringLiteral("device-reminder"))->text(),
                 QStringLiteral("Create reminder: Slides"));
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("device-note-0"))->text(),
                 QStringLiteral("Read calendar. Not carried out on this device yet."));
        QVERIFY(s->tap(QStringLiteral("device-event")));
        // Nothing was created, so nothing may be reported to the service and the button stays. The
        // round trip before the check gives a wrongly sent request time to show up.
        if (!device) {
            QVERIFY(s->roundTrip());
            QVERIFY(s->service.requestsTo("POST", ".*").isEmpty());
            QVERIFY(s->find(QStringLiteral("device-event")));
            return;
        }
        QTRY_VERIFY(!s->find(QStringLiteral("device-event")));
        const auto posts = s->service.requestsTo("POST", "/v1/device-requests/.*");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().rawPath, QByteArray("/v1/device-requests/e%201"));
        // The service is told the result in words, and the same words then appear as a note.
        QCOMPARE(posts.first().json().toObject(), (QJsonObject{{"result", "Event created."}}));
        // The notes are shown again once the list has taken the answer in.
        const auto note = [this](int index) {
            // The label can be missing while the notes are rebuilt. An empty text then lets the
            // waiting checks poll on instead of reading through a null pointer.
            const auto *label = s->find<ThemedLabel>(QStringLiteral("device-note-%1").arg(index));
            return label ? label->text() : QString();
        };
        // The new result takes place 0 and moves the earlier note to place 1.
        QTRY_COMPARE(note(0), QStringLiteral("Event created."));
        QTRY_COMPARE(note(1), QStringLiteral("Read calendar. Not carried out on this device yet."));
        QVERIFY(s->find(QStringLiteral("device-reminder")));
        // Only the event was tapped, so the reminder's button is still there and the device was
        // asked once.
        QCOMPARE(creating->created, 1);
    }
};

// Adds the class to the registry before main() runs, through a static object. The .moc file on the
// next line belongs to it: a Q_OBJECT class declared in a .cpp file needs its generated code
// included there.
HALVO_TEST(TasksScreenTest)
#include "TasksScreenTest.moc"
