#include "agent_settings/AgentSettingsTestSupport.h"
#include "design/BusyButton.h"
#include "design/LazyRows.h"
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
#include <QSpinBox>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;
using Request = FakeAgentService::Request;

namespace {

const QString personality = QStringLiteral("Persönlichkeit");
const QString abilities = QStringLiteral("Fähigkeiten");

// A service answer of the table: a status and a body.
struct Answer {
    int status = 404;
    QJsonValue body;
};

Reply replyOf(const Answer &answer)
{
    return Reply::json(answer.status, QJsonDocument(answer.body.toObject()).toJson(QJsonDocument::Compact));
}

// Recurring tasks kept by the fake service, as the panel reads and changes them.
struct ScheduleService {
    QJsonArray schedules;
    int next = 1;

    void serve(FakeAgentService &service)
    {
        service.on("GET", "/v1/agents/a1/schedules",
                   [this](const Request &) { return Reply::json(200, QJsonObject{{"schedules", schedules}}); });
        service.on("POST", "/v1/agents/a1/schedules", [this](const Request &request) {
            const QJsonObject body = request.json().toObject();
            QJsonObject schedule{{"id", QStringLiteral("s%1").arg(next++)},
                                 {"prompt", body["prompt"]},
                                 {"everyMinutes", body["repeat"] == QJsonValue("weekly") ? 10080 : 1440}};
            schedules.append(schedule);
            return Reply::json(201, schedule);
        });
        service.on("DELETE", "/v1/agents/a1/schedules/.*", [this](const Request &request) {
            const QString id = request.path.section(QLatin1Char('/'), 5);
            for (qsizetype i = 0; i < schedules.size(); ++i)
                if (schedules[i].toObject()["id"].toString() == id) {
                    schedules.removeAt(i);
                    return Reply::json(200, QJsonObject{{"ok", true}});
                }
            return Reply::json(404, QJsonObject{{"error", "Not found."}});
        });
    }
};

QStringList metaLines(QWidget *panel)
{
    QStringList lines;
    for (ThemedLabel *label : panel->findChildren<ThemedLabel *>("plan-meta"))
        lines << label->text();
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class AgentSettingsPanelTest : public QObject {
    Q_OBJECT
private slots:
    void tabsFollowWhatLoaded_data()
    {
        QTest::addColumn<AgentType>("type");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<Answer>("permissions");
        QTest::addColumn<Answer>("schedules");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("requests");
        const Answer none{200, QJsonObject{{"permissions", QJsonArray{}}}};
        const Answer calendarOff{200, permissionList({{"web.search", true}, {"google.calendar.read", false}})};
        const Answer searchOnly{200, permissionList({{"web.search", true}})};
        const Answer noList{200, QJsonObject{{"permissions", "web.search"}}};
        const Answer failing{500, QJsonObject{{"error", "Down."}}};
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
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
            if (button->objectName().startsWith("settings-tab-") && button->isVisibleTo(panel))
                shown << button->objectName().mid(13);
        QCOMPARE(shown, tabs);
        QTRY_COMPARE(s.service.requestsTo("GET", "/v1/agents/a1/.*").size(), requests);
        QTest::qWait(50);
        QCOMPARE(panel->tabs(), tabs);
    }

    // A requested tab shows once it is there, with its tool highlighted for a
    // moment; a tab that names nothing opens on the first.
    void requestedTabTakesOver()
    {
        ScreenFixture s("en");
        auto open = std::make_shared<bool>(false);
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::heldJson(200,
                                     QJsonDocument(permissionList({{"web.search", true}, {"mail.send", false}}))
                                         .toJson(QJsonDocument::Compact),
                                     open));
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()),
                                                      abilities, "mail.send");
        QCOMPARE(panel->selectedTab(), personality);
        QVERIFY(s.find("settings-save-bar"));
        *open = true;
        QTRY_COMPARE(panel->selectedTab(), abilities);
        QVERIFY(!s.find("settings-save-bar"));
        QTRY_VERIFY(s.find(AbilityList::focusKey));
        QVERIFY(!s.find("ability-mail.send"));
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
        QStringList titles;
        for (ThemedLabel *label : card->findChildren<ThemedLabel *>())
            if (label->isVisibleTo(card) && label->text() == QStringLiteral("Email mailbox"))
                titles << label->objectName();
        QCOMPARE(titles, QStringList{"settings-mailbox-card-title"});
        QVERIFY(s.find<QPushButton>("settings-mailbox")->isEnabled());
    }

    // The Google tab takes what the panel read: the permissions are asked
    // for once, and tell the connection that Gmail is among the tools.
    void googleTabUsesThePanelsPermissions()
    {
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, permissionList({{"google.calendar.read", true}, {"google.gmail.read", false}})));
        s.service.on("GET", "/v1/agents/a1/credentials", Reply::json(200, QJsonObject{{"credentials", QJsonArray{}}}));
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Google"));
        QTRY_COMPARE(panel->selectedTab(), QStringLiteral("Google"));
        QTRY_VERIFY(s.find("google-start"));
        QVERIFY(s.find("google-a1"));
        QVERIFY(s.find<ThemedLabel>("google-explanation")->text().startsWith("Connect your Google Calendar and Gmail"));
        QTest::qWait(50);
        QCOMPARE(s.service.requestsTo("GET", "/v1/agents/a1/permissions").size(), 1);
    }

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
        s.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        AgentSettingsPanel *panel = openSettingsPanel(s, accountWith(s, settingsAgent()));
        auto *state = s.find<ThemedLabel>("settings-save-state");
        QCOMPARE(state->text(), QStringLiteral("All saved"));
        QVERIFY(!s.find("settings-discard"));
        QVERIFY(!s.find<QPushButton>("settings-save")->isEnabled());

        QVERIFY(s.type("settings-name", "  Bea  "));
        QCOMPARE(state->text(), QStringLiteral("Unsaved changes"));
        QVERIFY(s.tap("settings-discard"));
        QCOMPARE(s.find<QLineEdit>("settings-name")->text(), QStringLiteral("Ada"));
        QCOMPARE(state->text(), QStringLiteral("All saved"));

        s.find<QLineEdit>("settings-name")->clear();
        QVERIFY(s.type("settings-name", "  Bea  "));
        s.find<QLineEdit>("settings-role")->clear();
        QVERIFY(s.type("settings-role", " Mail and calendar "));
        s.find<QPlainTextEdit>("settings-instructions")->clear();
        QTest::keyClicks(s.find<QPlainTextEdit>("settings-instructions"), "  Short answers.  ");

        // Renamed elsewhere meanwhile: the titles follow, the typed texts stay.
        await(s.controller->updateAgent(renamed(*s.controller->value()->agent("a1"), QStringLiteral("Cleo"))));
        QTRY_COMPARE(s.find<ThemedLabel>("settings-intro")->text(),
                     QStringLiteral("Decide who Cleo is, what Cleo may do and how Cleo works."));
        QCOMPARE(s.find<ThemedLabel>("settings-personality-card-title")->text(), QStringLiteral("Personality of Cleo"));
        QCOMPARE(s.find<QLineEdit>("settings-name")->text(), QStringLiteral("  Bea  "));
        QVERIFY(panel->isDirty());

        QVERIFY(s.tap("settings-save"));
        QTRY_COMPARE(state->text(), QStringLiteral("All saved"));
        const QJsonObject sent = s.service.requestsTo("PATCH", "/v1/agents/a1").last().json().toObject();
        QCOMPARE(sent["name"].toString(), QStringLiteral("Bea"));
        QCOMPARE(sent["role"].toString(), QStringLiteral("Mail and calendar"));
        QCOMPARE(sent["instructions"].toString(), QStringLiteral("  Short answers.  "));
        QCOMPARE(s.messageBarText(), QStringLiteral("Saved."));
    }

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
        const QString tooLong(limit + 5, QLatin1Char('x'));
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

    void rhythm_data()
    {
        QTest::addColumn<QJsonValue>("everyMinutes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("missing") << QJsonValue() << "einmalig" << "einmalig";
        QTest::newRow("zero") << QJsonValue(0) << "einmalig" << "einmalig";
        QTest::newRow("a fraction") << QJsonValue(90.5) << "einmalig" << "einmalig";
        QTest::newRow("a text") << QJsonValue("60") << "einmalig" << "einmalig";
        QTest::newRow("30") << QJsonValue(30) << "every 30 minutes" << "alle 30 Minuten";
        QTest::newRow("90") << QJsonValue(90) << "every 90 minutes" << "alle 90 Minuten";
        QTest::newRow("60") << QJsonValue(60) << "every 1 hours" << "alle 1 Stunden";
        QTest::newRow("180") << QJsonValue(180) << "every 3 hours" << "alle 3 Stunden";
        QTest::newRow("1440") << QJsonValue(1440) << "every day" << "jeden Tag";
        QTest::newRow("10080") << QJsonValue(10080) << "every 7 days" << "alle 7 Tage";
        QTest::newRow("-60") << QJsonValue(-60) << "every -1 hours" << "alle -1 Stunden";
        QTest::newRow("-2880") << QJsonValue(-2880) << "every -2 days" << "alle -2 Tage";
    }
    void rhythm()
    {
        QFETCH(QJsonValue, everyMinutes);
        QFETCH(QString, english);
        QFETCH(QString, german);
        {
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
        const QString nextRun =
            dateFormat("M/d h:mm a").format(QDateTime::fromString("2027-01-16T18:00:00Z", Qt::ISODate).toLocalTime());
        QCOMPARE(metaLines(panel),
                 (QStringList{"every day", "einmalig", QStringLiteral("every 1 hours \u00B7 next run ") + nextRun}));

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
        QCOMPARE(ended.first().rawPath, QByteArray("/v1/agents/a1/schedules/a%2Fb%20c"));
        QVERIFY(!s.find("stop-plan-a/b c"));
        QCOMPARE(s.service.requestsTo("GET", "/v1/agents/a1/schedules").size(), 2);
    }

    // Thousands of tasks from a faulty service: rows only for what is in view,
    // and the form below the list stays in reach.
    void aLongListMakesOnlyTheRowsInView()
    {
        ScreenFixture s("en");
        ScheduleService schedules;
        for (int i = 0; i < 2000; ++i)
            schedules.schedules << QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                                               {"prompt", QStringLiteral("Task number %1").arg(i)},
                                               {"everyMinutes", 1440}};
        schedules.serve(s.service);
        openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Aufgaben"));
        QTRY_VERIFY(s.find("stop-plan-p0"));
        auto *rows = s.find<LazyRows>("plans");
        QCOMPARE(rows->rowCount(), 2000);
        QVERIFY(rows->liveCount() < 100);
        QVERIFY(s.find("plan-task"));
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
        QTest::keyClicks(field, "  1234567  ");
        QVERIFY(!add->isEnabled());
        field->setPlainText(QStringLiteral("  Summary!  "));
        QVERIFY(add->isEnabled());
        field->setPlainText(QString(1501, QLatin1Char('x')));
        QCOMPARE(field->toPlainText().size(), AgentTasksCard::planLimit);
        field->setPlainText(QStringLiteral("  Send me the news  "));

        QCOMPARE(s.find<QPushButton>("plan-time")->text(), QStringLiteral("Time: 19:00"));
        QVERIFY(s.tap("plan-time"));
        QTRY_VERIFY(s.find("time-picker"));
        QCOMPARE(s.find<QSpinBox>("time-picker-hour")->value(), 19);
        s.find<QSpinBox>("time-picker-hour")->setValue(7);
        s.find<QSpinBox>("time-picker-minute")->setValue(5);
        QVERIFY(s.tap("dialog-confirm"));
        QTRY_COMPARE(s.find<QPushButton>("plan-time")->text(), QStringLiteral("Time: 07:05"));
        s.find<QComboBox>("plan-repeat")->setCurrentIndex(1);

        QVERIFY(s.tap("add-plan"));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Task created."));
        const QJsonObject sent = s.service.requestsTo("POST", "/v1/agents/a1/schedules").first().json().toObject();
        QCOMPARE(sent, (QJsonObject{{"prompt", "Send me the news"}, {"time", "07:05"}, {"repeat", "weekly"}}));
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
        s.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        s.service.on("POST", "/v1/agents/a1/reset", Reply::json(200, QJsonObject{{"ok", true}}));
        openSettingsPanel(s, accountWith(s, settingsAgent()), QStringLiteral("Mehr"));
        QCOMPARE(s.find<ThemedLabel>("settings-timezone")->text(), QStringLiteral("Time zone: Europe/Berlin"));
        QCOMPARE(s.find<QPushButton>("settings-pause")->text(), QStringLiteral("Ada pausieren"));
        QVERIFY(s.tap("settings-pause"));
        QTRY_COMPARE(s.find<QPushButton>("settings-pause")->text(), QStringLiteral("Ada fortsetzen"));
        QCOMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").first().json()["status"].toString(),
                 QStringLiteral("paused"));
        QVERIFY(s.messageBarText().isEmpty());

        QVERIFY(s.tap("settings-reset"));
        QTRY_VERIFY(s.find("confirm-dialog"));
        QVERIFY(s.tap("dialog-confirm"));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Ada was reset. You can write again."));
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/reset").size(), 1);
    }

    void shots()
    {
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
            QVERIFY(s.tap("chat-panel-settings"));
            QTRY_VERIFY(s.find("settings-tab-Aufgaben"));
            QVERIFY(s.tap(QStringLiteral("settings-tab-") + tab));
            QTRY_COMPARE(s.find<AgentSettingsPanel>("agent-settings-panel")->selectedTab(), tab);
            s.shot(QStringLiteral("agent-settings-") + tab);
        }
    }
};

HALVO_TEST(AgentSettingsPanelTest)
#include "AgentSettingsPanelTest.moc"
