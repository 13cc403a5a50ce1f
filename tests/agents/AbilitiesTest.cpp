/*
 * Checks how an agent's tool permissions are read from the service, shown as switches and changed.
 * The first tests call the rules directly with JSON and permission maps. The others answer the
 * permissions route from a fake service, open the list through the profile and look at the widgets
 * and the requests sent. A route's answer has to be set before openAbilities, since opening the
 * list loads the permissions.
 */
#include "agents/AgentsTestSupport.h"
#include "application/rules/AbilityCatalogue.h"
#include "design/Switch.h"
#include "design/ThemedLabel.h"
#include "features/agents/AbilityList.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Takes QJsonValue, not bool, so the value goes into the answer with the JSON type the caller gave
// it.
QJsonObject permissionsOf(const QList<QPair<QString, QJsonValue>> &tools)
{
    QJsonArray list;
    for (const auto &[id, allowed] : tools)
        list.append(QJsonObject{{"toolId", id}, {"allowed", allowed}});
    return QJsonObject{{"permissions", list}};
}

Agent agentOfType(AgentType type)
{
    Agent::Data data;
    data.id = QStringLiteral("a1");
    data.name = QStringLiteral("Ada");
    data.conversationId = QStringLiteral("c1");
    data.agentType = type;
    return Agent(std::move(data));
}

// The agent's abilities as the profile opens them, on a narrow window.
void openAbilities(ScreenFixture &s, AgentType type = AgentType::assistant)
{
    Workspace::Data data;
    data.agents = {agentOfType(type)};
    s.open("/chats/agent/a1", s.account(data));
    // A failed QVERIFY returns from this helper only. The calling test is marked as failed but
    // runs on to its own next check.
    QVERIFY(s.tap("profile-abilities"));
}

QStringList texts(const QList<ThemedLabel *> &labels)
{
    QStringList list;
    for (const ThemedLabel *label : labels)
        list << label->text();
    return list;
}

} // namespace

class AbilitiesTest : public QObject {
    Q_OBJECT
private slots:
    void readingPermissions()
    {
        // Six entries, three results. The bare string and the numeric toolId are skipped. The text
        // "true" is not a JSON boolean and counts as false, as does the missing value of
        // "mail.send". "web.fetch" comes twice and the later entry wins, so it ends up true.
        const QJsonObject answer{{"permissions", QJsonArray{"web.search",
                                                            QJsonObject{{"toolId", 7}, {"allowed", true}},
                                                            QJsonObject{{"toolId", "web.search"}, {"allowed", "true"}},
                                                            QJsonObject{{"toolId", "mail.send"}},
                                                            QJsonObject{{"toolId", "web.fetch"}, {"allowed", false}},
                                                            QJsonObject{{"toolId", "web.fetch"}, {"allowed", true}}}}};
        const PermissionMap expected{{"web.search", false}, {"mail.send", false}, {"web.fetch", true}};
        QCOMPARE(readPermissions(answer), std::optional<PermissionMap>(expected));
        // A "permissions" value that is no array gives no map at all, which callers can tell apart
        // from an empty map.
        QCOMPARE(readPermissions(QJsonObject{{"permissions", QJsonObject{}}}), std::nullopt);
    }

    // Qt Test runs this slot first and then computerTool once for each row. The columns are the
    // agent's type and permissions, then what isOffered, isAllowed and serviceToolId must return
    // for the computer row.
    void computerTool_data()
    {
        QTest::addColumn<AgentType>("type");
        QTest::addColumn<PermissionMap>("permissions");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("assistant, executor on") << AgentType::assistant << PermissionMap{{"workspace.execute", true}}
                                                << true << true << "workspace.execute";
        QTest::newRow("research, executor off") << AgentType::research << PermissionMap{{"workspace.execute", false}}
                                                << true << false << "workspace.execute";
        // Offered and allowed part ways here. The executor has no entry, so the row is not offered
        // to an assistant, yet it is expected to count as allowed while the shell's entry is on.
        QTest::newRow("assistant, only the shell") << AgentType::assistant << PermissionMap{{"workspace.bash", true}}
                                                   << false << true << "workspace.execute";
        QTest::newRow("coding, shell on") << AgentType::coding << PermissionMap{{"workspace.bash", true}} << true << true
                                          << "workspace.bash";
        // The reverse does not hold: for a coding agent the executor's entry makes the shell
        // neither offered nor allowed.
        QTest::newRow("coding, only the executor") << AgentType::coding << PermissionMap{{"workspace.execute", true}}
                                                   << false << false << "workspace.bash";
    }
    // The computer row stands for the executor of assistants and researchers
    // and for the shell of every other type.
    void computerTool()
    {
        QFETCH(AgentType, type);
        QFETCH(PermissionMap, permissions);
        QFETCH(bool, offered);
        QFETCH(bool, allowed);
        QFETCH(QString, sent);
        const QString tool = QString::fromLatin1(computerToolId);
        QCOMPARE(isOffered(permissions, tool, type), offered);
        QCOMPARE(isAllowed(permissions, tool, type), allowed);
        // The id to send depends on the type alone; the permissions play no part in it.
        QCOMPARE(serviceToolId(tool, type), sent);
    }

    // Only what the service offers is listed, under its topic's heading;
    // topics without an offered tool have none.
    void listShowsWhatIsOffered()
    {
        ScreenFixture s("en");
        // "calendar.unknown" is allowed by the service but must not show up. The exact comparisons
        // below, one heading and one label, would fail if it added a row or a section of its own.
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, permissionsOf({{"web.search", true}, {"calendar.unknown", true}})));
        openAbilities(s);
        QTRY_VERIFY(s.find("ability-web.search"));
        QCOMPARE(texts(s.find("ability-list")->findChildren<ThemedLabel *>("ability-section")),
                 QStringList{"RESEARCH"});
        QCOMPARE(texts(s.find("ability-list")->findChildren<ThemedLabel *>("ability-label")),
                 QStringList{"Search the internet"});
        QVERIFY(s.find<Switch>("ability-switch-web.search")->isChecked());
        QCOMPARE(s.find<ThemedLabel>("abilities-intro")->text(),
                 QStringLiteral("This is what Ada may do. These switches apply immediately. Anything that sends "
                                "something out still needs your approval."));
        s.shot(QStringLiteral("agent-abilities"));
        // The page stays open through the change of language, so the heading has to be translated
        // on the page as it stands.
        s.switchLanguage("de");
        QCOMPARE(texts(s.find("ability-list")->findChildren<ThemedLabel *>("ability-section")),
                 QStringList{"RECHERCHE"});
    }

    void failedLoadSaysSo()
    {
        ScreenFixture s("en");
        // The status is 200, so the failure comes from reading the answer: "none" is text where an
        // array is expected.
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, QJsonObject{{"permissions", "none"}}));
        openAbilities(s);
        QTRY_VERIFY(s.find("abilities-not-loaded"));
        QVERIFY(!s.find("ability-list"));
    }

    void refusedChange_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("shown");
        // Shown when the answer has no error text of its own, as in the two rows with status 200.
        const QString general = QStringLiteral("That didn't work. Your change was not saved. Please try again.");
        // The answer carries two texts. With the app in English the one under "error" must be
        // shown.
        QTest::newRow("refused") << 409
                                 << QJsonObject{{"error", "The agent is paused."}, {"errorSource", "Der Agent ist pausiert."}}
                                 << "The agent is paused.";
        // Status 200 alone does not confirm a change. The test sends false for "mail.send", so an
        // answer of true is treated as a refusal, and so is the right value under another tool's
        // id in the next row.
        QTest::newRow("answer keeps the old value") << 200 << QJsonObject{{"toolId", "mail.send"}, {"allowed", true}}
                                                    << general;
        QTest::newRow("answer names another tool") << 200 << QJsonObject{{"toolId", "web.fetch"}, {"allowed", false}}
                                                   << general;
    }
    // A change moves the switch at once and holds it still until the service
    // answers; a change that does not come back confirmed moves it back.
    void refusedChange()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, shown);
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, permissionsOf({{"mail.send", true}})));
        // The test and the held reply share this flag. The answer stays back until the test sets
        // it to true, which leaves time to look at the switch while the request is running.
        auto open = std::make_shared<bool>(false);
        s.service.on("POST", "/v1/agents/a1/permissions",
                     Reply::heldJson(status, QJsonDocument(answer).toJson(QJsonDocument::Compact), open));
        openAbilities(s);
        QTRY_VERIFY(s.find("ability-switch-mail.send"));
        // The same widget is followed to the end of the test, so the move back has to happen on
        // this switch and not on a newly built one.
        auto *control = s.find<Switch>("ability-switch-mail.send");
        QVERIFY(s.tap("ability-switch-mail.send"));
        QVERIFY(!control->isChecked());
        // The first request must have arrived before the second click, so that the count taken at
        // the end can show that the click added none.
        QTRY_COMPARE(s.service.requestsTo("POST", "/v1/agents/a1/permissions").size(), 1);
        // A second flip while the first runs cannot reach the service.
        QVERIFY(!control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton);
        QVERIFY(!control->isChecked());

        *open = true;
        // The switch is enabled again once the answer has been handled. Only then does its
        // position tell the outcome: back to true, as the GET had it.
        QTRY_VERIFY(control->isEnabled());
        QVERIFY(control->isChecked());
        QCOMPARE(s.messageBarText(), shown);
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/permissions").size(), 1);
        const QJsonObject sent = s.service.requestsTo("POST", "/v1/agents/a1/permissions").first().json().toObject();
        // Compares the whole object, so an extra field in the request would fail as well.
        QCOMPARE(sent, (QJsonObject{{"toolId", "mail.send"}, {"allowed", false}}));
    }

    // The computer row of an assistant switches the executor.
    void computerRowSendsTheTypesTool()
    {
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, permissionsOf({{"workspace.execute", false}})));
        // Echoes the request, so the answer names "workspace.execute" although the row is called
        // "workspace.bash". The row has to accept that as its confirmation.
        s.service.on("POST", "/v1/agents/a1/permissions",
                     [](const FakeAgentService::Request &request) { return Reply::json(200, request.json()); });
        openAbilities(s);
        // The row keeps the shell's id in its name even though the service listed only the
        // executor.
        QTRY_VERIFY(s.find("ability-workspace.bash"));
        QVERIFY(s.tap("ability-switch-workspace.bash"));
        QTRY_VERIFY(s.find<Switch>("ability-switch-workspace.bash")->isEnabled());
        QVERIFY(s.find<Switch>("ability-switch-workspace.bash")->isChecked());
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/permissions").first().json()["toolId"].toString(),
                 QStringLiteral("workspace.execute"));
        // An empty message bar shows that the echoed answer was not taken for a refusal.
        QVERIFY(s.messageBarText().isEmpty());
    }
};

HALVO_TEST(AbilitiesTest)
#include "AbilitiesTest.moc"
