/*
 * Checks over HTTP which tools an agent may use and which recurring tasks it runs. `SettingsDemo`
 * signs in once and its `send` adds the token to each request, so a test gives just the method,
 * the path and the body. Agents are looked up by name to get the id that goes into the path. Both
 * tests change what the service holds and read it back, so the order of their requests matters,
 * and the expected run times depend on the fixed clock.
 */
#include "DemoOnClock.h"

#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// The demo service at a fixed moment, signed in to the demo account.
struct SettingsDemo : DemoOnClock {
    // Initialised after the base class is constructed, so the service can already answer the
    // login.
    QString token = demoToken();

    struct Answer {
        int status = 0;
        QJsonObject json;
    };

    Answer send(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        const HttpAnswer answer = DemoOnClock::send(method, path, body, token);
        return {answer.status, answer.json()};
    }

    QString agent(const QString &name) { return agentId(token, name); }
};

// Maps each tool id to whether it is allowed. `value()` gives false both for a forbidden tool and
// for one not listed, so a test that means "listed" has to use `contains()`.
QHash<QString, bool> toolsOf(const QJsonObject &answer)
{
    QHash<QString, bool> tools;
    for (const QJsonValue &item : answer["permissions"].toArray())
        tools.insert(item["toolId"].toString(), item["allowed"].toBool());
    return tools;
}

} // namespace

// The demo's tool permissions and recurring tasks, per agent of the account.
class DemoAgentSettingsTest : public EnglishTest {
    Q_OBJECT
private slots:
    void permissionsPerAgent()
    {
        SettingsDemo demo;
        const QString mia = demo.agent("Mia");
        const QString theo = demo.agent("Theo");
        const QString miaPath = QStringLiteral("/v1/agents/%1/permissions").arg(mia);
        const QHash<QString, bool> offered = toolsOf(demo.send("GET", miaPath).json);
        // True here means offered and allowed; the `contains` checks after it only ask whether the
        // tool is offered, whatever its setting.
        QVERIFY(offered.value("mail.send"));
        QVERIFY(offered.contains("workspace.execute"));
        QVERIFY(toolsOf(demo.send("GET", QStringLiteral("/v1/agents/%1/permissions").arg(theo)).json)
                    .contains("workspace.bash"));

        // The answer names just the changed tool, so the full list is fetched again to see that
        // the change was kept.
        const SettingsDemo::Answer changed = demo.send("POST", miaPath, {{"toolId", "mail.send"}, {"allowed", false}});
        QCOMPARE(changed.json, (QJsonObject{{"toolId", "mail.send"}, {"allowed", false}}));
        QVERIFY(!toolsOf(demo.send("GET", miaPath).json).value("mail.send"));
        // Not every tool id can be set: this one answers 400, while an unknown agent answers 404.
        QCOMPARE(demo.send("POST", miaPath, {{"toolId", "workspace.network"}, {"allowed", true}}).status, 400);
        QCOMPARE(demo.send("GET", "/v1/agents/nobody/permissions").status, 404);
    }

    void recurringTasks()
    {
        SettingsDemo demo;
        const QString path = QStringLiteral("/v1/agents/%1/schedules").arg(demo.agent("Mia"));
        // Mia runs two (one more has ended), Theo one.
        QCOMPARE(demo.send("GET", path).json["schedules"].toArray().size(), 3);
        QCOMPARE(demo.send("GET", QStringLiteral("/v1/agents/%1/schedules").arg(demo.agent("Theo")))
                     .json["schedules"]
                     .toArray()
                     .size(),
                 1);

        // 19:00 in Berlin is 18:00 UTC in January, still to come today.
        const SettingsDemo::Answer made =
            demo.send("POST", path, {{"prompt", "Send me the news"}, {"time", "19:00"}, {"repeat", "weekly"}});
        QCOMPARE(made.status, 201);
        // A week in minutes: 7 * 24 * 60 = 10080.
        QCOMPARE(made.json["everyMinutes"].toInt(), 10080);
        QCOMPARE(made.json["nextRunAt"].toString(), QStringLiteral("2027-01-16T18:00:00.000Z"));
        const SettingsDemo::Answer once =
            demo.send("POST", path, {{"prompt", "Book the table"}, {"time", "09:30"}, {"repeat", "once"}});
        // A single run has no interval, which is null and not 0. 09:30 in Berlin is 08:30 UTC,
        // already past at the fixed moment, so the run falls on the next day.
        QVERIFY(once.json["everyMinutes"].isNull());
        QCOMPARE(once.json["nextRunAt"].toString(), QStringLiteral("2027-01-17T08:30:00.000Z"));
        QCOMPARE(demo.send("POST", path, {{"prompt", "Bad"}, {"time", "25:00"}, {"repeat", "daily"}}).status, 400);
        QCOMPARE(demo.send("POST", path, {{"prompt", "Bad"}, {"time", "10:00"}, {"repeat", "hourly"}}).status, 400);

        // At most five run at once; the ended one does not count.
        QCOMPARE(demo.send("POST", path, {{"prompt", "Five"}, {"time", "10:00"}, {"repeat", "daily"}}).status, 201);
        // Mia's two running tasks plus the weekly one, the single one and "Five" make five, so the
        // sixth is a conflict. The two refused requests added nothing.
        QCOMPARE(demo.send("POST", path, {{"prompt", "Six"}, {"time", "10:00"}, {"repeat", "daily"}}).status, 409);

        const QString id = made.json["id"].toString();
        QCOMPARE(demo.send("DELETE", path + "/" + id).status, 200);
        QCOMPARE(demo.send("DELETE", path + "/" + id).status, 404);
        // Three at the start, three made and one deleted leave five; the ended task is still
        // listed although it does not count towards the limit.
        QCOMPARE(demo.send("GET", path).json["schedules"].toArray().size(), 5);
    }
};

HALVO_TEST(DemoAgentSettingsTest)
#include "DemoAgentSettingsTest.moc"
