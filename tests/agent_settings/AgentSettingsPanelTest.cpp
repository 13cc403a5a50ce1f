/*
 * Checks the agent settings panel from outside, finding widgets by object name, reading their
 * texts and counting what reaches a fake service. A test sets the service's routes first, then
 * opens the panel for the agent a1, at a given tab if it needs one, and taps or types. Which tabs
 * and controls exist depends on the service's answers, so the QTRY macros wait for a control
 * before it is used. Held replies fix whether an answer comes before or after an action of the
 * user, and ScheduleService keeps tasks that change between requests. Timed steps go by the
 * fixture's clock, which the tests advance themselves.
 */
#include "agent_settings/AgentSettingsTestSupport.h"
#include "application/AgentOperations.h"
#include "design/DesignTestSupport.h"
#include "design/BusyButton.h"
#include "design/LazyRows.h"
#include "design/Perform.h"
#include "design/Switch.h"
#include "design/ThemedLabel.h"
#include "desktop/AgentTasksCard.h"
#include "features/agents/AbilityList.h"
#include "l10n/Language.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextCursor>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;
using Request = FakeAgentService::Request;

namespace {

// Tab names stay German in the English interface too, as they serve as keys: the panel takes and
// returns them, and the object names are built from them, as in settings-tab-Persönlichkeit.
const QString personality = QStringLiteral("Persönlichkeit");
const QString abilities = QStringLiteral("Fähigkeiten");

// A service answer of the table: a status and a body.
struct Answer {
    // An Answer that sets nothing is a 404.
    int status = 404;
    QJsonValue body;
};

// Sends the body as an object in any case: a value of another kind, such as the null of an Answer
// that sets nothing, goes out as {}.
Reply replyOf(const Answer &answer)
{
    return Reply::json(answer.status, QJsonDocument(answer.body.toObject()).toJson(QJsonDocument::Compact));
}

// Recurring tasks kept by the fake service, as the panel reads and changes them.
struct ScheduleService {
    QJsonArray schedules;
    // Numbers the tasks made through POST: s1, s2 and so on. A deletion does not turn it back, so
    // two created tasks do not share an id.
    int next = 1;

    // Registers handlers that read and change schedules through this, so the object must stay in
    // place and alive for as long as requests can come in. A GET after a POST or DELETE therefore
    // shows the change.
    void serve(FakeAgentService &service)
    {
        service.on("GET", "/v1/agents/a1/schedules",
                   [this](const Request &) { return Reply::json(200, QJsonObject{{"schedules", schedules}}); });
        service.on("POST", "/v1/agents/a1/schedules", [this](const Request &request) {
            const QJsonObject body = request.json().toObject();
            // The repeat becomes minutes: weekly gives 7 × 24 × 60 = 10080, any other value 1440,
            // which is one day. The time in the request is not kept.
            QJsonObject schedule{{"id", QStringLiteral("s%1").arg(next++)},
                                 {"prompt", body["prompt"]},
                                 {"everyMinutes", body["repeat"] == QJsonValue("weekly") ? 10080 : 1440}};
            schedules.append(schedule);
            return Reply::json(201, schedule);
        });
        service.on("DELETE", "/v1/agents/a1/schedules/.*", [this](const Request &request) {
            // Split at the slashes, /v1/agents/a1/schedules/s1 has an empty section 0 and the id
            // in section 5. section() runs on to the end of the path, so an id that holds a slash
            // itself, such as a/b c, comes back whole.
            const QString id = request.path.section(QLatin1Char('/'), 5);
            for (qsizetype i = 0; i < schedules.size(); ++i)
                if (schedules[i].toObject()["id"].toString() == id) {
                    // Returning right after the removal ends the loop before the index could meet
                    // the shortened array.
                    schedules.removeAt(i);
                    return Reply::json(200, QJsonObject{{"ok", true}});
                }
            return Reply::json(404, QJsonObject{{"error", "Not found."}});
        });
    }
};

// The lines under the listed tasks, in the order in which findChildren meets the labels; the
// caller compares them with the order of the tasks.
QStringList metaLines(QWidget *panel)
{
    QStringList lines;
    for (ThemedLabel *label : panel->findChildren<ThemedLabel *>("plan-meta"))
        lines << label->text();
    return lines;
}

} // namespace

// Test tables hold their cells through Qt's meta types, so a struct used as a column has to be
// declared to them.
Q_DECLARE_METATYPE(Answer)

class AgentSettingsPanelTest : public QObject {
    Q_OBJECT
private slots:
    // A row pairs the service's two answers with the tabs they lead to. The last column tells
    // whether the service is asked at all: 0 times for a chat agent or without an account,
    // otherwise twice, once for each list.
    void tabsFollowWhatLoaded_data()
    {
        QTest::addColumn<AgentType>("type");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<Answer>("permissions");
        QTest::addColumn<Answer>("schedules");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("requests");
        const Answer none{200, QJsonObject{{"permissions", QJsonArray{}}}};
        // The calendar is switched off but listed. Being offered is what brings the Google tab, so
        // the user can find the connection before turning the tool on.
        const Answer calendarOff{200, permissionList({{"web.search", true}, {"google.calendar.read", false}})};
        const Answer searchOnly{200, permissionList({{"web.search", true}})};
        // A 200 with a text where the list belongs. It has the same effect on the tabs as a failed
        // request: Fähigkeiten and Google stay away.
        const Answer noList{200, QJsonObject{{"permissions", "web.search"}}};
        const Answer failing{500, QJsonObject{{"error", "Down."}}};
        // One task without prompt or rhythm will do here, as the test looks at the tab and not at
        // the list in it.
        const Answer oneTask{200, QJsonObject{{"schedules", QJsonArray{QJsonObject{{"id", "s1"}}}}}};
        const QStringList base{"Persönlichkeit", "Avatar"};
        QTest::newRow("chat agent") << AgentType::chat << true << calendarOff << oneTask
                                    << QStringList{"Persönlichkeit", "Avatar", "Mehr"} << 0;
        QTest::newRow("no account") << AgentType::assistant << false << calendarOff << oneTask
                                    << QStringList{"Persönlichkeit", "Avatar", "Mehr"} << 0;
        QTest::newRow("nothing offered, tasks fail") << AgentType::assistant << true << none << failing
                                                     << QStringList{"Persönlichkeit", "Avatar", "Mehr"} << 2;
        QTest::newRow("calendar offered though off") << AgentType::coding << true << calendarOff << oneTask
                                                     << QStringList{"Persönlichkeit", "Avatar", "Fähigkeiten", "Google",
                                                                    "Aufgaben", "Mehr"}
                                                     << 2;
        QTest::newRow("search only") << AgentType::research << true << searchOnly << failing
                                     << QStringList{"Persönlichkeit", "Avatar", "Fähigkeiten", "Mehr"} << 2;
        QTest::newRow("permissions fail, tasks load") << AgentType::assistant << true << failing << oneTask
                                                      << QStringList{"Persönlichkeit", "Avatar", "Aufgaben", "Mehr"}
                                                      << 2;
        QTest::newRow("permissions no list") << AgentType::assistant << true << noList << oneTask
                                             << QStringList{"Persönlichkeit", "Avatar", "Aufgaben", "Mehr"} << 2;
    }
    // The tabs present follow the agent's type, the account and what the
    // service gave; the buttons on screen are those tabs, in that order.
    void tabsFollowWhatLoaded()
    {
        QFETCH(AgentType, type);
        QFETCH(bool, connected);
        QFETCH(Answer, permissions);
        QFETCH(Answer, schedules);
        QFETCH(QStringList, tabs);
        QFETCH(int, requests);
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions", replyOf(permissions));
        s.service.on("GET", "/v1/agents/a1/schedules", replyOf(schedules));
        Workspace workspace = accountWith(s, settingsAgent(type));
        // Replaces the workspace by one with the same agent, a token and an address, but made
        // without accountWith(). Those values alone must not lead to a request.
        if (!connected) {
            Workspace::Data data;
            data.agents = {settingsAgent(type)};
            data.onboardingCompleted = true;
            data.apiToken = QStringLiteral("tok-1");
            data.accountEmail = QStringLiteral("ada@example.com");
            workspace = Workspace(data);
        }
        AgentSettingsPanel *panel = openSettingsPanel(s, workspace);
        QTRY_COMPARE(panel->tabs(), tabs);
        QStringList shown;
        // isVisibleTo(panel) tells whether a button would show if the panel did, whatever the
        // state of the window around it. The prefix settings-tab- has 13 characters, so mid(13)
        // leaves the tab's name.
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
            if (button->objectName().startsWith("settings-tab-") && button->isVisibleTo(panel))
                shown << button->objectName().mid(13);
        QCOMPARE(shown, tabs);
        QTRY_COMPARE(s.service.requestsTo("GET", "/v1/agents/a1/.*").size(), requests);
        QVERIFY(delivered(s.service, "GET", "/v1/agents/a1/.*", requests));
        // Compared a second time now that the requests are through. In a row that ends with the
        // three basic tabs the first comparison can pass before any answer has come, and a tab
        // added later would go unnoticed.
        QCOMPARE(panel->tabs(), tabs);
    }

    // A requested tab shows once it is there, with its tool highlighted for a
    // moment; a tab that names nothing opens on the first.
    void requestedTabTakesOver()
    {
        ScreenFixture s("en");
        // Keeps the permissions back until it turns true, so the panel can be examined while the
        // requested tab does not exist yet.
        auto open = std::make_shared<bool>(false);
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::heldJson(200,
                                     QJsonDocument(permissionList({{"web.search", true}, {"mail.send", false}}))
                                         .toJson(QJsonDocument::Compact),
                                     open));
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()),
                                                      abilities, "mail.send");
        // Until then the first tab stands in, together with its save bar, which has to go when the
        // requested tab takes over.
        QCOMPARE(panel->selectedTab(), personality);
        QVERIFY(s.find("settings-save-bar"));
        *open = true;
        QTRY_COMPARE(panel->selectedTab(), abilities);
        QVERIFY(!s.find("settings-save-bar"));
        // While highlighted, the row goes by focusKey in place of its usual ability- name. The
        // names change places when the highlight ends, so one must be missing while the other is
        // found.
        QTRY_VERIFY(s.find(AbilityList::focusKey));
        QVERIFY(!s.find("ability-mail.send"));
        // Moves the fixture's clock by the whole length of the highlight, which spares the test
        // the real wait.
        s.clock.advance(std::chrono::milliseconds(AbilityList::highlightMs));
        QTRY_VERIFY(s.find("ability-mail.send"));
        QVERIFY(!s.find(AbilityList::focusKey));
    }

    // The Abilities tab's mailbox card: its title once, the explanation and
    // the way to the mailbox page.
    void mailboxCard()
    {
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, permissionList({{"mail.send", true}})));
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()), abilities);
        QTRY_COMPARE(panel->selectedTab(), abilities);
        auto *card = s.find<QWidget>("settings-mailbox-card");
        QVERIFY(card);
        // Gathers labels by their text and not by their name, so a second label with the same
        // title would add an entry and fail the comparison.
        QStringList titles;
        for (ThemedLabel *label : card->findChildren<ThemedLabel *>())
            if (label->isVisibleTo(card) && label->text() == QStringLiteral("Email mailbox"))
                titles << label->objectName();
        QCOMPARE(titles, QStringList{"settings-mailbox-card-title"});
        QVERIFY(s.find<QPushButton>("settings-mailbox")->isEnabled());
    }

    // A change that fails after the user moved to another tab is told by
    // the panel, which is still shown, and is undone.
    void failureAfterLeavingTheTab_data()
    {
        // The two rows take different ways: the ability is a switch answered by the permissions
        // route, the pause a button that changes the agent itself.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("route");
        // mail.send starts switched on, so the tap turns it off and the undo has to bring it back
        // on.
        QTest::newRow("ability") << abilities << "ability-switch-mail.send" << "POST" << "/v1/agents/a1/permissions";
        QTest::newRow("pause") << "Mehr" << "settings-pause" << "PATCH" << "/v1/agents/a1";
    }
    void failureAfterLeavingTheTab()
    {
        QFETCH(QString, tab);
        QFETCH(QString, control);
        QFETCH(QString, method);
        QFETCH(QString, route);
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, permissionList({{"mail.send", true}})));
        // Holds the failure until the user has left the tab. Sent at once, it would arrive while
        // the control is still on screen, which is the simpler case.
        auto open = std::make_shared<bool>(false);
        s.service.on(method, route, Reply::heldJson(500, "{}", open));
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()), tab);
        QTRY_VERIFY(s.find(control));
        QVERIFY(s.tap(control));
        // The change has to be under way before the tab is left, or there would be nothing to fail
        // afterwards.
        QTRY_COMPARE(s.service.requestsTo(method, route).size(), 1);
        QVERIFY(s.tap(QStringLiteral("settings-tab-") + personality));
        QTRY_COMPARE(panel->selectedTab(), personality);
        // The control is gone by now, so the failure cannot be told by the tab that started the
        // change.
        QVERIFY(!s.find(control));
        *open = true;
        QTRY_COMPARE(s.messageBarText(), performFailureText());
        // This is the check of the undo for the pause row. In the ability row the status was not
        // touched and is active all along.
        QCOMPARE(s.controller->value()->agent("a1")->status(), AgentStatus::active);
        QVERIFY(s.tap(QStringLiteral("settings-tab-") + tab));
        QTRY_VERIFY(s.find(control));
        // settings-pause is a push button, so the lookup as Switch gives null and this part runs
        // for the ability row alone.
        if (auto *toggle = s.find<Switch>(control))
            QTRY_VERIFY(toggle->isChecked());
    }

    // A reply streaming into the agent's chat leaves the panel alone: the
    // tab row stays where the user scrolled it. A rename still shows.
    void streamedTokensLeaveThePanelAlone()
    {
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, permissionList({{"mail.send", true}, {"google.calendar.read", true}})));
        s.service.on("GET", "/v1/agents/a1/schedules", Reply::json(200, QJsonObject{{"schedules", QJsonArray()}}));
        // Answers with the request's own body, so the service agrees to whatever the rename sends.
        s.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()));
        // 260 px are too few for the tabs, which leaves the row something to scroll. In a panel
        // wide enough the position would be 0 before and after, and the test would show nothing.
        panel->resize(260, panel->height());
        QTRY_VERIFY(s.find("settings-tab-Mehr"));
        auto *strip = s.find<QScrollArea>("settings-tabs");
        QTRY_VERIFY(strip->horizontalScrollBar()->maximum() > 0);
        // Lets pending layout work finish, so the maximum read next is the settled one.
        QCoreApplication::processEvents();
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        const int scrolled = strip->horizontalScrollBar()->value();
        QVERIFY(scrolled > 0);

        for (int token = 1; token <= 3; ++token) {
            s.change([token](const Workspace &w) {
                Workspace::Data data = w.data();
                const QString text = QStringLiteral("Hello").left(token);
                // replace() is false while there is no message m1, so token 1 appends it with H,
                // and tokens 2 and 3 replace its text by He and Hel.
                if (!data.messages.replace(QStringLiteral("m1"), makeMessage("m1", "a1", text, false)))
                    data.messages.append(makeMessage("m1", "a1", text, false));
                return Workspace(std::move(data));
            });
            // Gives the panel the chance to react to the change before the position is compared,
            // once for each token.
            QCoreApplication::processEvents();
            QCOMPARE(strip->horizontalScrollBar()->value(), scrolled);
        }
        // The counterpart to the tokens: a change that does concern the panel must get through, so
        // leaving it alone may not mean ignoring the workspace.
        await(AgentOperations::of(*s.controller).updateAgent(renamed(*s.controller->value()->agent("a1"), QStringLiteral("Cleo"))));
        QTRY_COMPARE(s.find<ThemedLabel>("settings-personality-card-title")->text(), QStringLiteral("Personality of Cleo"));
    }

    // The Google tab takes what the panel read: the permissions are asked
    // for once, and tell the connection that Gmail is among the tools.
    void googleTabUsesThePanelsPermissions()
    {
        ScreenFixture s("en");
        // google.gmail.read is off and the explanation names Gmail all the same: it is enough that
        // the tool is among those offered.
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, permissionList({{"google.calendar.read", true}, {"google.gmail.read", false}})));
        // The account has no credentials yet, and the tab then shows the button that starts the
        // connection.
        s.service.on("GET", "/v1/agents/a1/credentials", Reply::json(200, QJsonObject{{"credentials", QJsonArray{}}}));
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Google"));
        QTRY_COMPARE(panel->selectedTab(), QStringLiteral("Google"));
        QTRY_VERIFY(s.find("google-start"));
        QVERIFY(s.find("google-a1"));
        QVERIFY(s.find<ThemedLabel>("google-explanation")->text().startsWith("Connect your Google Calendar and Gmail"));
        // Waits for the requests made so far before the count below, so a second reading of the
        // permissions by the Google tab would already be in it.
        QVERIFY(delivered(s.service, "GET", "/v1/agents/a1/.*", s.service.requestsTo("GET", "/v1/agents/a1/.*").size()));
        QCOMPARE(s.service.requestsTo("GET", "/v1/agents/a1/permissions").size(), 1);
    }

    // No list is served here, as the first tab does not depend on one. Both sides are checked,
    // what the panel reports and which button is marked, because they could drift apart.
    void unknownTabOpensTheFirst()
    {
        ScreenFixture s("en");
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()),
                                                      QStringLiteral("Nirgends"));
        QCOMPARE(panel->selectedTab(), personality);
        QVERIFY(s.find<QAbstractButton>("settings-tab-Persönlichkeit")->isChecked());
    }

    // Edits mark the form; Discard brings back what is stored; saving trims
    // name and role but keeps the instructions as typed; titles follow a
    // rename while the form keeps what was typed.
    void personalityForm()
    {
        ScreenFixture s("en");
        // Gives the sent fields back as the answer, so what counts as stored after a save is what
        // the form sent.
        s.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()));
        auto *state = s.find<ThemedLabel>("settings-save-state");
        QCOMPARE(state->text(), QStringLiteral("All saved"));
        // With nothing to discard that button is missing altogether, whereas the save button stays
        // in place and is switched off.
        QVERIFY(!s.find("settings-discard"));
        QVERIFY(!s.find<QPushButton>("settings-save")->isEnabled());

        QCOMPARE(state->color(), themeColor(ColorRole::onSurfaceVariant));
        // Typed without clearing the field, as any difference from the stored name is enough to
        // mark the form.
        QVERIFY(s.type("settings-name", "  Bea  "));
        QCOMPARE(state->text(), QStringLiteral("Unsaved changes"));
        // A warm brown, semi-bold: noticeable without reading as an error.
        QCOMPARE(state->color(), QColor::fromRgba(0xFF8A4F27u));
        QCOMPARE(state->textStyle().weight, 600);
        QVERIFY(s.tap("settings-discard"));
        QCOMPARE(s.find<QLineEdit>("settings-name")->text(), QStringLiteral("Ada"));
        QCOMPARE(state->text(), QStringLiteral("All saved"));

        // The fields are cleared first, so each ends up with just the typed text, blanks included.
        // The blanks show later which fields a save trims.
        s.find<QLineEdit>("settings-name")->clear();
        QVERIFY(s.type("settings-name", "  Bea  "));
        s.find<QLineEdit>("settings-role")->clear();
        QVERIFY(s.type("settings-role", " Mail and calendar "));
        s.find<QPlainTextEdit>("settings-instructions")->clear();
        QTest::keyClicks(s.find<QPlainTextEdit>("settings-instructions"), "  Short answers.  ");

        // Renamed elsewhere meanwhile: the titles follow, the typed texts stay.
        await(AgentOperations::of(*s.controller).updateAgent(renamed(*s.controller->value()->agent("a1"), QStringLiteral("Cleo"))));
        QTRY_COMPARE(s.find<ThemedLabel>("settings-intro")->text(),
                     QStringLiteral("Decide who Cleo is, what Cleo may do and how Cleo works."));
        QCOMPARE(s.find<ThemedLabel>("settings-personality-card-title")->text(), QStringLiteral("Personality of Cleo"));
        QCOMPARE(s.find<QLineEdit>("settings-name")->text(), QStringLiteral("  Bea  "));
        // The form is still unsaved: the rename neither counts as its save nor brings the new
        // stored name into the field.
        QVERIFY(panel->isDirty());

        QVERIFY(s.tap("settings-save"));
        QTRY_COMPARE(state->text(), QStringLiteral("All saved"));
        // Takes the last request, as the rename above may have used the same route before the
        // save.
        const QJsonObject sent = s.service.requestsTo("PATCH", "/v1/agents/a1").last().json().toObject();
        QCOMPARE(sent["name"].toString(), QStringLiteral("Bea"));
        QCOMPARE(sent["role"].toString(), QStringLiteral("Mail and calendar"));
        QCOMPARE(sent["instructions"].toString(), QStringLiteral("  Short answers.  "));
        QCOMPARE(s.messageBarText(), QStringLiteral("Saved."));
    }

    // The limits are per field, and the last one belongs to a field of several lines, which the
    // test fills in another way.
    void fieldLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("limit");
        QTest::newRow("name") << "settings-name" << 80;
        QTest::newRow("role") << "settings-role" << 160;
        QTest::newRow("instructions") << "settings-instructions" << 4000;
    }
    void fieldLimits()
    {
        QFETCH(QString, field);
        QFETCH(int, limit);
        ScreenFixture s("en");
        openSettingsPanel(s, accountWith(s, settingsAgent()));
        // Five characters too many, so the name gets 85 and must keep 80. The field has to stop by
        // itself, without a message or a refused save.
        const QString tooLong(limit + 5, QLatin1Char('x'));
        // The instructions are no QLineEdit, so this lookup gives null for them and the other
        // branch runs. There the text goes in as one insertion, like a paste, and the limit has to
        // cut a whole block, not just refuse single keys.
        if (auto *line = s.find<QLineEdit>(field)) {
            line->clear();
            QTest::keyClicks(line, tooLong);
            QCOMPARE(line->text().size(), limit);
        } else {
            auto *text = s.find<QPlainTextEdit>(field);
            text->clear();
            text->insertPlainText(tooLong);
            QCOMPARE(text->toPlainText().size(), limit);
        }
    }

    // Instructions stored over the limit come into the form whole and are
    // sent back whole with the next save; typing cannot lengthen them.
    void storedTextOverTheLimitStaysWhole()
    {
        ScreenFixture s("en");
        s.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        Agent::Changes changes;
        // 4020 letters and the 5 characters of the ending make 4025, 25 over the limit of 4000.
        // The different ending makes a cut tail show up in the comparison.
        const QString stored = QString(4020, QLatin1Char('i')) + QStringLiteral(" end.");
        changes.instructions = stored;
        openSettingsPanel(s, accountWith(s, settingsAgent().copyWith(changes)));
        auto *instructions = s.find<QPlainTextEdit>("settings-instructions");
        QCOMPARE(instructions->toPlainText(), stored);
        // Taking in a text over the limit must not count as an edit, or the form would be unsaved
        // as soon as it opens.
        QCOMPARE(s.find<ThemedLabel>("settings-save-state")->text(), QStringLiteral("All saved"));

        instructions->moveCursor(QTextCursor::End);
        QTest::keyClicks(instructions, "more");
        QCOMPARE(instructions->toPlainText(), stored);
        // Still over the limit after a deletion: nothing new goes in.
        QTest::keyClick(instructions, Qt::Key_Backspace);
        QTest::keyClicks(instructions, "!?");
        // One character fewer leaves 4024, still over 4000: the deletion stands and the two new
        // characters are refused.
        QCOMPARE(instructions->toPlainText(), stored.chopped(1));

        QVERIFY(s.tap("settings-discard"));
        QCOMPARE(instructions->toPlainText(), stored);
        // Another field is changed so that there is something to save. The long instructions go
        // along untouched, and a form that cut them on sending would lose stored text without the
        // user having edited it.
        s.find<QLineEdit>("settings-name")->clear();
        QVERIFY(s.type("settings-name", "Bea"));
        QVERIFY(s.tap("settings-save"));
        QTRY_COMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").size(), 1);
        QCOMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").last().json().toObject()["instructions"].toString(),
                 stored);
    }

    // The largest unit that divides the number evenly is used: 10080 is 7 × 1440 and told in days,
    // 180 is 3 × 60 and told in hours, and 90, no multiple of 60, stays in minutes.
    void rhythm_data()
    {
        QTest::addColumn<QJsonValue>("everyMinutes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // A value that is no whole number, or is zero, counts as a task that runs once. The word
        // for it is the same in both languages.
        QTest::newRow("missing") << QJsonValue() << "einmalig" << "einmalig";
        QTest::newRow("zero") << QJsonValue(0) << "einmalig" << "einmalig";
        QTest::newRow("a fraction") << QJsonValue(90.5) << "einmalig" << "einmalig";
        // A number written as text is not converted: "60" does not become one hour.
        QTest::newRow("a text") << QJsonValue("60") << "einmalig" << "einmalig";
        QTest::newRow("30") << QJsonValue(30) << "every 30 minutes" << "alle 30 Minuten";
        QTest::newRow("90") << QJsonValue(90) << "every 90 minutes" << "alle 90 Minuten";
        // One hour keeps the plural form with its number, while a single day has a wording of its
        // own.
        QTest::newRow("60") << QJsonValue(60) << "every 1 hours" << "alle 1 Stunden";
        QTest::newRow("180") << QJsonValue(180) << "every 3 hours" << "alle 3 Stunden";
        QTest::newRow("1440") << QJsonValue(1440) << "every day" << "jeden Tag";
        QTest::newRow("10080") << QJsonValue(10080) << "every 7 days" << "alle 7 Tage";
        // Negative numbers are divided like the others, -60 by 60 giving -1, and are not taken for
        // a task that runs once.
        QTest::newRow("-60") << QJsonValue(-60) << "every -1 hours" << "alle -1 Stunden";
        QTest::newRow("-2880") << QJsonValue(-2880) << "every -2 days" << "alle -2 Tage";
    }
    void rhythm()
    {
        QFETCH(QJsonValue, everyMinutes);
        QFETCH(QString, english);
        QFETCH(QString, german);
        {
            // The block ends the English scope before the German one begins, so the two do not
            // overlap.
            const LanguageScope scope("en");
            QCOMPARE(scheduleRhythm(everyMinutes), english);
        }
        const LanguageScope scope("de");
        QCOMPARE(scheduleRhythm(everyMinutes), german);
    }

    // Only enabled tasks are listed, each with its rhythm and, when readable,
    // its next run; ending one asks first and sends its id as one segment.
    void listingAndEndingTasks()
    {
        ScreenFixture s("en");
        ScheduleService schedules;
        // Each task brings a case: an id with a slash and a blank plus an unreadable time, a task
        // without a rhythm, a disabled one, and one with a readable time. Where enabled is
        // missing, the task counts as enabled.
        schedules.schedules = {QJsonObject{{"id", "a/b c"}, {"prompt", "Sum up the mail"}, {"everyMinutes", 1440},
                                           {"nextRunAt", "tomorrow"}},
                               QJsonObject{{"id", "s2"}, {"prompt", "Water the plants"}},
                               QJsonObject{{"id", "s3"}, {"prompt", "Old"}, {"enabled", false}},
                               QJsonObject{{"id", "s4"}, {"prompt", "Call Sam"}, {"everyMinutes", 60},
                                           {"nextRunAt", "2027-01-16T18:00:00Z"}}};
        schedules.serve(s.service);
        AgentSettingsPanel *panel =
            openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Aufgaben"));
        QTRY_VERIFY(s.find("stop-plan-a/b c"));
        QVERIFY(!s.find("stop-plan-s3"));
        // The expected text is worked out from the same moment in the computer's local time, so
        // the test holds in any time zone.
        const QString nextRun =
            dateFormat("M/d h:mm a").format(QDateTime::fromString("2027-01-16T18:00:00Z", Qt::ISODate).toLocalTime());
        // Three lines for four tasks, as s3 is disabled. The first has a rhythm but no next run,
        // since "tomorrow" is no date that can be read, and s2 falls back to the word for once.
        QCOMPARE(metaLines(panel),
                 (QStringList{"every day", "einmalig", QStringLiteral("every 1 hours \u00B7 next run ") + nextRun}));

        // Cancels first, to show that the question alone sends nothing and leaves the task in
        // place; then the same task is ended for good.
        QVERIFY(s.tap("stop-plan-a/b c"));
        QTRY_VERIFY(s.find("confirm-dialog"));
        QVERIFY(s.tap("dialog-cancel"));
        QTRY_VERIFY(!s.find("confirm-dialog"));
        QCOMPARE(s.service.requestsTo("DELETE", ".*").size(), 0);

        QVERIFY(s.tap("stop-plan-a/b c"));
        QTRY_VERIFY(s.find("confirm-dialog"));
        QVERIFY(s.tap("dialog-confirm"));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Task ended."));
        const QList<Request> ended = s.service.requestsTo("DELETE", ".*");
        QCOMPARE(ended.size(), 1);
        // rawPath is the path as it was sent. The slash in the id has to travel as %2F and the
        // blank as %20, since a bare slash would split the id into two segments and address
        // something else.
        QCOMPARE(ended.first().rawPath, QByteArray("/v1/agents/a1/schedules/a%2Fb%20c"));
        QVERIFY(!s.find("stop-plan-a/b c"));
        // One reading when the panel loaded and one after the task was ended; the cancelled
        // question caused none.
        QCOMPARE(s.service.requestsTo("GET", "/v1/agents/a1/schedules").size(), 2);
    }

    // Thousands of tasks from a faulty service: rows only for what is in view,
    // and the form below the list stays in reach.
    void aLongListMakesOnlyTheRowsInView()
    {
        ScreenFixture s("en");
        ScheduleService schedules;
        // The ids run from p0 to p1999, so both ends of the list can be looked up by the name of
        // their button.
        for (int i = 0; i < 2000; ++i)
            schedules.schedules << QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                                               {"prompt", QStringLiteral("Task number %1").arg(i)},
                                               {"everyMinutes", 1440}};
        schedules.serve(s.service);
        openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Aufgaben"));
        QTRY_VERIFY(s.find("stop-plan-p0"));
        auto *rows = s.find<LazyRows>("plans");
        // rowCount() tells how many tasks there are, liveCount() how many rows exist as widgets:
        // 2000 against fewer than 100.
        QCOMPARE(rows->rowCount(), 2000);
        QVERIFY(rows->liveCount() < 100);
        // The form's field is there although the user has not scrolled past the 2000 rows.
        QVERIFY(s.find("plan-task"));
        // Jumps to the last index. The rows made for the top must be given up again on the way, or
        // the count of live rows would grow with each stretch that was once in view.
        rows->scrollToRow(1999);
        QTRY_VERIFY(s.find("stop-plan-p1999"));
        QVERIFY(rows->liveCount() < 100);
    }

    // The create button wants eight characters after trimming; the time
    // picker keeps a leading zero; after creating, the field is empty, the
    // repeat and time stay and the new task is listed.
    void creatingATask()
    {
        ScreenFixture s("en");
        ScheduleService schedules;
        schedules.serve(s.service);
        openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Aufgaben"));
        QTRY_VERIFY(s.find("plan-task"));
        QVERIFY(s.find("plans-empty"));
        auto *add = s.find<QPushButton>("add-plan");
        auto *field = s.find<QPlainTextEdit>("plan-task");
        // Eleven characters with the blanks but seven without them, so the button has to stay off.
        QTest::keyClicks(field, "  1234567  ");
        QVERIFY(!add->isEnabled());
        // Exactly eight characters once trimmed, the shortest text that is accepted.
        field->setPlainText(QStringLiteral("  Summary!  "));
        QVERIFY(add->isEnabled());
        // A text set from code is cut to planLimit as well, so the limit does not depend on the
        // keyboard.
        field->setPlainText(QString(1501, QLatin1Char('x')));
        QCOMPARE(field->toPlainText().size(), AgentTasksCard::planLimit);
        // The blanks at both ends are there for the request below, which must carry the text
        // without them.
        field->setPlainText(QStringLiteral("  Send me the news  "));

        // 19:00 is the time offered at the start, and the picker opens on the hour that the button
        // shows.
        QCOMPARE(s.find<QPushButton>("plan-time")->text(), QStringLiteral("Time: 19:00"));
        QVERIFY(s.tap("plan-time"));
        QTRY_VERIFY(s.find("time-picker"));
        QCOMPARE(s.find<QSpinBox>("time-picker-hour")->value(), 19);
        // Two single digits, so the leading zeros have to appear in the button and in the request
        // alike: 7 and 5 give 07:05.
        s.find<QSpinBox>("time-picker-hour")->setValue(7);
        s.find<QSpinBox>("time-picker-minute")->setValue(5);
        QVERIFY(s.tap("dialog-confirm"));
        QTRY_COMPARE(s.find<QPushButton>("plan-time")->text(), QStringLiteral("Time: 07:05"));
        // Index 1 is the weekly entry, as the repeat in the request shows. The stored value is
        // sent and not the visible text, which changes with the language.
        s.find<QComboBox>("plan-repeat")->setCurrentIndex(1);

        QVERIFY(s.tap("add-plan"));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Task created."));
        const QJsonObject sent = s.service.requestsTo("POST", "/v1/agents/a1/schedules").first().json().toObject();
        QCOMPARE(sent, (QJsonObject{{"prompt", "Send me the news"}, {"time", "07:05"}, {"repeat", "weekly"}}));
        // ScheduleService counts from 1, so the first task created is s1. Its button appears once
        // the list shows the new task.
        QTRY_VERIFY(s.find("stop-plan-s1"));
        QVERIFY(!s.find("plans-empty"));
        QCOMPARE(field->toPlainText(), QString());
        QCOMPARE(s.find<QComboBox>("plan-repeat")->currentData().toString(), QStringLiteral("weekly"));
        QCOMPARE(s.find<QPushButton>("plan-time")->text(), QStringLiteral("Time: 07:05"));
    }

    // Pause and resume act at once and relabel the button; a reset asks first
    // and tells the name.
    void pauseAndReset()
    {
        ScreenFixture s("en");
        // The answer repeats the sent status, so the label that follows comes from an accepted
        // change.
        s.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        s.service.on("POST", "/v1/agents/a1/reset", Reply::json(200, QJsonObject{{"ok", true}}));
        openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Mehr"));
        QCOMPARE(s.find<ThemedLabel>("settings-timezone")->text(), QStringLiteral("Time zone: Europe/Berlin"));
        // This label is German in the English interface as well and carries the agent's name.
        QCOMPARE(s.find<QPushButton>("settings-pause")->text(), QStringLiteral("Ada pausieren"));
        QVERIFY(s.tap("settings-pause"));
        QTRY_COMPARE(s.find<QPushButton>("settings-pause")->text(), QStringLiteral("Ada fortsetzen"));
        QCOMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").first().json()["status"].toString(),
                 QStringLiteral("paused"));
        // The new label tells the result by itself, so a successful pause shows no message.
        QVERIFY(s.messageBarText().isEmpty());

        QVERIFY(s.tap("settings-reset"));
        QTRY_VERIFY(s.find("confirm-dialog"));
        QVERIFY(s.tap("dialog-confirm"));
        // The question was confirmed before this point; the message names the agent and is shown
        // once the service has agreed.
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Ada was reset. You can write again."));
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/reset").size(), 1);
    }

    // In German the tab row is wider than a narrow panel: an arrow at the
    // edge shows that more tabs lie beyond, and a tab reached with the
    // keyboard scrolls into view. Where the row fits, there are no arrows.
    void tabRowShowsWhereItScrolls_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("German, narrow panel") << "de" << 440 << true;
        QTest::newRow("English, wide panel") << "en" << 900 << false;
    }
    // Goes through both arrows in the narrow panel: at the start just the one after the tabs, at
    // the end just the one before them, and each one scrolls when tapped.
    void tabRowShowsWhereItScrolls()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, overflows);
        ScreenFixture s(language.toLatin1().constData());
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, permissionList({{"web.search", true}, {"google.calendar.read", true}})));
        ScheduleService schedules;
        schedules.serve(s.service);
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()));
        // The panel keeps to the right edge of the page, so its left edge lies at the page's width
        // minus its own.
        panel->setGeometry(s.page()->width() - width, 0, width, s.page()->height());
        // The search tool, the calendar and the task list, which counts as loaded although it is
        // empty, bring three tabs on top of the basic three. The row has its full width only then,
        // so nothing may be measured earlier.
        QTRY_COMPARE(panel->tabs().size(), 6);
        auto *strip = s.find<QScrollArea>("settings-tabs");
        auto *more = s.find<QAbstractButton>("settings-tab-Mehr");
        // Maps the tab into the visible part of the row and asks whether it lies inside
        // completely; a tab cut at the edge does not count as shown.
        const auto shownWhole = [strip](QWidget *tab) {
            const QRect place(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
            return strip->viewport()->rect().contains(place);
        };
        QTRY_COMPARE(s.find("settings-tabs-after") != nullptr, overflows);
        // The row stands at its beginning, where there is nothing to go back to, whatever the
        // width.
        QVERIFY(!s.find("settings-tabs-before"));
        QCOMPARE(shownWhole(more), !overflows);
        // A row that fits has nothing to scroll, so the remaining steps are for the narrow panel.
        if (!overflows)
            return;

        // Mehr is the last tab, so giving it the focus takes the row all the way to its end.
        more->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(shownWhole(more));
        // Clear of the arrow that now stands at the other edge.
        QTRY_VERIFY(s.find("settings-tabs-before"));
        QVERIFY(!s.find("settings-tabs-after"));
        QVERIFY(more->mapTo(strip->viewport(), QPoint(0, 0)).x() >= s.find("settings-tabs-before")->width());
        // One tap on this arrow has to reach 0, the very beginning. For the other arrow it is
        // enough that the row moves on.
        QVERIFY(s.tap("settings-tabs-before"));
        QTRY_COMPARE(strip->horizontalScrollBar()->value(), 0);
        QTRY_VERIFY(s.find("settings-tabs-after"));
        QVERIFY(s.tap("settings-tabs-after"));
        QTRY_VERIFY(strip->horizontalScrollBar()->value() > 0);
    }

    // Ending a task, resetting and deleting ask a plain question: no title,
    // the question as the text, two text buttons; a dismissal sends nothing.
    void questionsArePlainAlerts_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("action");
        QTest::newRow("end a task") << "Aufgaben" << "stop-plan-s1" << "End this recurring task?" << "End";
        QTest::newRow("reset") << "Mehr" << "settings-reset"
                               << "Running answers of Ada are cancelled. Chat history and memory are kept. Reset?"
                               << "Reset";
        QTest::newRow("delete") << "Mehr" << "settings-delete"
                                << "Permanently delete Ada with chat, knowledge and files?" << "Delete";
    }
    void questionsArePlainAlerts()
    {
        QFETCH(QString, tab);
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, action);
        ScreenFixture s("en");
        ScheduleService schedules;
        // One task is kept ready for the row that ends it; the other two rows work on the agent
        // itself.
        schedules.schedules = {QJsonObject{{"id", "s1"}, {"prompt", "Sum up the mail"}}};
        schedules.serve(s.service);
        openSettingsPanel(s, accountWith(s, settingsAgent()), tab);
        QTRY_VERIFY(s.find(button));
        QVERIFY(s.tap(button));
        QTRY_VERIFY(s.find("confirm-dialog"));
        // The question stands as the text, and an empty title must not be left above it.
        QVERIFY(!s.find("dialog-title"));
        QCOMPARE(s.find<ThemedLabel>("dialog-text")->text(), question);
        QCOMPARE(s.find<QPushButton>("dialog-confirm")->text(), action);
        // Neither answer may stand out as a filled button, so both have to carry the text variant.
        for (const char *key : {"dialog-cancel", "dialog-confirm"})
            QCOMPARE(s.find<QPushButton>(key)->property("variant").toString(), QStringLiteral("text"));
        // Escape dismisses the question without either button and has to count as a no.
        QTest::keyClick(s.find("confirm-dialog"), Qt::Key_Escape);
        QTRY_VERIFY(!s.find("confirm-dialog"));
        // Ending a task goes out as DELETE and a reset as POST, so the sum of both counts has to
        // stay 0.
        QCOMPARE(s.service.requestsTo("DELETE", ".*").size() + s.service.requestsTo("POST", ".*").size(), 0);
    }

    // The delete button is light red with a red outline, not a solid alarm.
    void deleteButtonIsLightRed()
    {
        applyTheme(halvoTheme(Brightness::light)); // the app's style sheet draws the buttons
        ScreenFixture s("en");
        openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Mehr"));
        auto *remove = s.find<QPushButton>("settings-delete");
        QVERIFY(remove);
        // The button is drawn into an image and checked by its pixels, since the colours come from
        // the style sheet and cannot be read from the widget.
        const QImage image = remove->grab().toImage();
        const int middle = image.height() / 2;
        // The topmost pixel at half the width lies on the outline, which is a stronger red than
        // the ground.
        HALVO_COMPARE_COLOR(image.pixelColor(image.width() / 2, 0), QColor::fromRgba(0xFFF0C9C9u));
        // The two points for the ground lie half the button's height in from the sides, past the
        // rounded ends, and close to the upper and lower edge, away from the label. For a button
        // 40 px high the first is at x 20, y 3.
        HALVO_COMPARE_COLOR(image.pixelColor(image.height() / 2, 3), QColor::fromRgba(0xFFFDEEEEu));
        HALVO_COMPARE_COLOR(image.pixelColor(image.width() - image.height() / 2, image.height() - 4),
                            QColor::fromRgba(0xFFFDEEEEu));
        // Counts label pixels along the middle line: red within 39 of 0x9B, so from 116 to 194,
        // and green below 112. The wide margin takes in the softened edges of the letters, while
        // the light ground, with a red of 253, is not counted.
        int ink = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, middle);
            ink += qAbs(pixel.red() - 0x9B) < 40 && pixel.green() < 0x70 ? 1 : 0;
        }
        QVERIFY2(ink > 0, "no label in the red text colour");
    }

    // The task form: the field filled without an outline, and the create
    // button at the far end of the row with the repeat and the time; where
    // the panel is too narrow for the three, it moves below them, still at
    // the end, and no label is cut.
    void taskFormLayout_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("English, wide panel") << "en" << 760 << true;
        QTest::newRow("German, narrow panel") << "de" << 440 << false;
    }
    void taskFormLayout()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        applyTheme(halvoTheme(Brightness::light)); // the app's style sheet draws the field
        ScreenFixture s(language.toLatin1().constData());
        ScheduleService schedules;
        schedules.serve(s.service);
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Aufgaben"));
        // The width has to be set before anything is measured, as it decides whether the three
        // controls share a row.
        panel->setGeometry(s.page()->width() - width, 0, width, s.page()->height());
        QTRY_VERIFY(s.find("plan-task"));
        auto *field = s.find<QPlainTextEdit>("plan-task");
        auto *time = s.find<QPushButton>("plan-time");
        auto *add = s.find<QPushButton>("add-plan");
        QWidget *card = field->parentWidget();
        // Gives places in the card's coordinates, so widgets can be compared even if they have
        // different parents.
        const auto box = [card](QWidget *widget) { return QRect(widget->mapTo(card, QPoint(0, 0)), widget->size()); };
        // Holds in both layouts: the create button ends where the field above it ends.
        QTRY_COMPARE(box(add).right(), box(field).right());
        // The card settles its rows over a few layout passes: wait for the end.
        if (oneRow) {
            // Sharing a row is judged by the vertical centres, with 2 px of leeway, and then by
            // the order from left to right.
            QTRY_VERIFY(qAbs(box(add).center().y() - box(time).center().y()) <= 2);
            QVERIFY(box(add).left() > box(time).right());
        } else {
            // Below means clear of the time button's lower edge, without overlap.
            QTRY_VERIFY(box(add).top() > box(time).bottom());
        }
        // A button narrower than its size hint would cut its label.
        for (QPushButton *button : {time, add})
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        const QImage image = field->grab().toImage();
        const QColor fill = themeColor(ColorRole::surfaceContainerLow);
        // The middles of the left, the top and the right edge: an outline would show in these
        // outermost pixels, so they have to carry the filling colour itself. Corners are avoided,
        // as they may be rounded.
        for (const QPoint edge : {QPoint(0, image.height() / 2), QPoint(image.width() / 2, 0),
                                  QPoint(image.width() - 1, image.height() / 2)})
            HALVO_COMPARE_COLOR(image.pixelColor(edge), fill);
    }

    // A highlighted tool glides to 40 % of the visible height; its tinted
    // ground comes and goes gradually and ends plain.
    void highlightedToolIsScrolledTo()
    {
        ScreenFixture s("en");
        QList<QPair<QString, bool>> all;
        // Nine tools, with the wanted one in seventh place, so the list has to scroll to bring it
        // to its position. They are all switched off, as the highlight does not depend on that.
        for (const char *tool : {"web.search", "web.fetch", "google.gmail.read", "mail.read", "mail.send",
                                 "google.calendar.read", "google.calendar.create", "workspace.execute",
                                 "workspace.network"})
            all.append({QString::fromLatin1(tool), false});
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, permissionList(all)));
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()), abilities,
                                                      "google.calendar.create");
        panel->setGeometry(s.page()->width() - 520, 0, 520, 600);
        QTRY_VERIFY(s.find(AbilityList::focusKey));
        // Taken while the highlight lasts: afterwards the row no longer goes by this name and is
        // looked up by its ability- name.
        QWidget *row = s.find(AbilityList::focusKey);
        auto *scroll = s.find<QScrollArea>("settings-scroll");
        // Measured afresh at each call, since the row keeps moving while the list glides.
        const auto rowTop = [row, scroll] { return row->mapTo(scroll->viewport(), QPoint(0, 0)).y(); };
        // A visible height of 500 px puts the row's upper edge at 200.
        const int target = int(scroll->viewport()->height() * 0.4);
        QTRY_VERIFY2(qAbs(rowTop() - target) <= 2,
                     qPrintable(QStringLiteral("row at %1, wanted %2").arg(rowTop()).arg(target)));
        // The tint runs from 0, plain, to 1, fully tinted. The full value is awaited before the
        // clock is moved, or the end of the highlight could come while the colour is still rising.
        QTRY_COMPARE(row->property("tint").toReal(), 1.0);
        s.clock.advance(std::chrono::milliseconds(AbilityList::highlightMs));
        QTRY_VERIFY(s.find("ability-google.calendar.create"));
        QTRY_COMPARE(s.find("ability-google.calendar.create")->property("tint").toReal(), 0.0);
    }

    // Pictures of the page for a reader, not a check.
    void shots()
    {
        if (qEnvironmentVariableIsEmpty("HALVO_SHOTS"))
            QSKIP("Saves pictures only: set HALVO_SHOTS to take them.");
        // Each tab gets a fixture of its own, so a picture shows no trace of the tab before it.
        // The permissions and the task below are chosen so that the tabs in this list exist.
        for (const QString &tab : {QStringLiteral("Persönlichkeit"), QStringLiteral("Avatar"), abilities,
                                   QStringLiteral("Google"), QStringLiteral("Aufgaben"), QStringLiteral("Mehr")}) {
            ScreenFixture s("en");
            s.service.on("GET", "/v1/agents/a1/permissions",
                         Reply::json(200, permissionList({{"web.search", true}, {"web.fetch", false}, {"mail.send", true},
                                                          {"google.calendar.read", false}, {"workspace.execute", true}})));
            ScheduleService schedules;
            schedules.schedules = {QJsonObject{{"id", "s1"}, {"prompt", "Summarise my day and send it to me."},
                                               {"everyMinutes", 1440}, {"nextRunAt", "2027-01-16T18:00:00Z"}}};
            schedules.serve(s.service);
            // Where it is seen: beside the agent's chat.
            Workspace::Data data;
            data.aiConsent = true;
            data.agents = {settingsAgent()};
            s.open("/chats/chat/a1", s.account(data), 1300);
            // The panel is opened from the chat by its own button here, as a user would, and not
            // through the helper of the other tests.
            QVERIFY(s.tap("chat-panel-settings"));
            // This tab comes with the service's answer, so its button tells that the tasks are
            // loaded before a tab is chosen.
            QTRY_VERIFY(s.find("settings-tab-Aufgaben"));
            QVERIFY(s.tap(QStringLiteral("settings-tab-") + tab));
            // The picture may be taken only once the tab has changed, or it would show the
            // previous one under the new name.
            QTRY_COMPARE(s.find<AgentSettingsPanel>("agent-settings-panel")->selectedTab(), tab);
            s.shot(QStringLiteral("agent-settings-") + tab);
        }
    }
};

// The class is declared in a source file, so the code that moc generates for Q_OBJECT is included
// after it.
HALVO_TEST(AgentSettingsPanelTest)
#include "AgentSettingsPanelTest.moc"
