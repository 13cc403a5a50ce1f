// The demo account holds a state of every page: what a reset keeps, the
// answers' tool calls, refusals in the request's language, a tool that waits
// for a key, the workspace's odd folders and files, approvals, tasks,
// knowledge and calendars of every kind, and the accounts of the usage states.
#include "DemoOnClock.h"

#include "application/rules/ChatTools.h"
#include "design/UsagePace.h"
#include "domain/ToolGroup.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>

using namespace halvo;
using namespace halvo::test;

namespace {

// The demo service with a signed-in session of one of its accounts.
struct DemoStates : DemoOnClock {
    // Taken after the base class is built, so a new DemoStates starts out with a session that the
    // helpers below and the tests pass along.
    QString token = demoToken();

    // Gives just the JSON body and drops the status, so a refused request shows up as missing
    // keys, which read as empty arrays or strings. Tests that care about the status call send
    // themselves.
    QJsonObject get(const QString &path, const QUrlQuery &query = {}) const
    {
        return send("GET", path, {}, token, query).json();
    }
    // Asks the service again at each call, so the result shows the state after earlier requests of
    // the same test. An unknown name gives an empty object, and the id read from it is then an
    // empty string.
    QJsonObject agent(const QString &name) const
    {
        for (const QJsonValue &each : get(QStringLiteral("/v1/agents")).value(u"agents").toArray())
            if (each[u"name"].toString() == name)
                return each.toObject();
        return {};
    }
    // The rest must bring its own leading slash: "/files" gives "/v1/agents/<id>/files". Looking
    // the id up by name keeps ids out of the tests.
    QString agentPath(const QString &name, const char *rest) const
    {
        return QStringLiteral("/v1/agents/") + agent(name).value(u"id").toString() + QLatin1String(rest);
    }
    // Goes from the name to the agent's conversationId and from there to the messages, since the
    // messages hang on the conversation and not on the agent.
    QJsonArray history(const QString &name) const
    {
        return get(QStringLiteral("/v1/conversations/%1/messages").arg(agent(name).value(u"conversationId").toString()))
            .value(u"messages")
            .toArray();
    }
};

// An empty value still adds the key, so queryOf("path", "") asks for the root folder with a path
// that is present but empty.
QUrlQuery queryOf(const char *key, const QString &value)
{
    QUrlQuery query;
    query.addQueryItem(QLatin1String(key), value);
    return query;
}

// The last "done" event's data of a reply stream.
QJsonObject doneOf(const QByteArray &stream)
{
    // The event's name is not looked at: each line that starts with "data: {" replaces the one
    // before, so the last one wins. This holds as long as the done event closes the stream and its
    // JSON stays on one line. Without such a line the object is empty.
    QJsonObject done;
    for (const QByteArray &event : stream.split('\n'))
        if (event.startsWith("data: {"))
            done = QJsonDocument::fromJson(event.mid(6)).object();
    return done;
}

// A record without the key adds an empty string instead of being skipped, so the list keeps the
// length and order of the records and two lists can be compared directly.
QStringList texts(const QJsonArray &records, const char *key)
{
    QStringList found;
    for (const QJsonValue &record : records)
        found << record[QLatin1String(key)].toString();
    return found;
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the rows for the slot of the
// same name without that ending. The tests share no state: each builds its own demo service, so
// what one resets or connects does not reach another.
class DemoStatesTest : public EnglishTest {
    Q_OBJECT
private slots:
    void resetEndsTheRunsAndKeepsTheHistory();
    void answersFindTheirToolCalls();
    void mailboxRefusalsInTheRequestsLanguage_data();
    void mailboxRefusalsInTheRequestsLanguage();
    void mailToolWaitsForAKeyAndLeadsToTheCredentials();
    void workspaceOddCases();
    void agentsOfEveryKind();
    void approvalsOfEveryOutcome();
    void tasksAndRecurringTasksOfEveryKind();
    void knowledgeStates();
    void calendarStates();
    void usageStatesByAccount_data();
    void usageStatesByAccount();
};

void DemoStatesTest::resetEndsTheRunsAndKeepsTheHistory()
{
    DemoStates demo;
    const QJsonArray before = demo.history(QStringLiteral("Mia"));
    // Without this floor, two empty histories would compare as equal below and the test would pass
    // without having shown anything.
    QVERIFY(before.size() >= 4);
    QCOMPARE(demo.send("POST", demo.agentPath(QStringLiteral("Mia"), "/reset"), {}, demo.token).status, 200);
    // Comparing the ids in order shows that the messages are the same ones, not merely as many as
    // before.
    QCOMPARE(texts(demo.history(QStringLiteral("Mia")), "id"), texts(before, "id"));
    // The chat is free again: a new turn gets its answer.
    const QString conversation = demo.agent(QStringLiteral("Mia")).value(u"conversationId").toString();
    const QByteArray stream = demo.send("POST", QStringLiteral("/v1/conversations/%1/messages").arg(conversation),
                                        {{QStringLiteral("text"), QStringLiteral("Still there?")}}, demo.token)
                                  .body;
    // A turn that ended without an answer would lack the reply key, or leave no data line at all,
    // and both fail here.
    QVERIFY(doneOf(stream).contains(u"reply"));
}

void DemoStatesTest::answersFindTheirToolCalls()
{
    DemoStates demo;
    // The answers of the history.
    int withCalls = 0;
    for (const QString &name : {QStringLiteral("Mia"), QStringLiteral("Theo")}) {
        for (const QJsonValue &message : demo.history(name)) {
            // A message without usage gives an empty object, which reads as zero tool calls, so
            // the next lines skip it together with answers that called no tool.
            const QJsonObject usage = message[u"usage"].toObject();
            if (usage.value(u"toolCalls").toInteger() == 0)
                continue;
            ++withCalls;
            const QString runId = usage.value(u"runId").toString();
            // The runId ties an answer to its calls: the count that the message states must match
            // the list that the agent's tool-calls page gives for that run.
            const QJsonArray calls =
                demo.get(demo.agentPath(name, "/tool-calls"), queryOf("runId", runId)).value(u"calls").toArray();
            QCOMPARE(calls.size(), usage.value(u"toolCalls").toInteger());
            // The run's own usage page must know the same run, so the link from a message leads
            // somewhere.
            QCOMPARE(demo.get(QStringLiteral("/v1/runs/%1/usage").arg(runId)).value(u"runId").toString(), runId);
        }
    }
    // Counts over both agents. It keeps the loop honest: if the messages lost their usage, the
    // loop would skip them all and check nothing.
    QCOMPARE(withCalls, 3);

    // A new answer.
    const QString conversation = demo.agent(QStringLiteral("Theo")).value(u"conversationId").toString();
    // The reply inside the done event carries the same usage object as a message of the history,
    // so the link by runId can be checked in the same way.
    const QJsonObject usage =
        doneOf(demo.send("POST", QStringLiteral("/v1/conversations/%1/messages").arg(conversation),
                         {{QStringLiteral("text"), QStringLiteral("Which parser is fastest?")}}, demo.token)
                   .body)
            .value(u"reply")[u"usage"]
            .toObject();
    const QJsonArray calls = demo.get(demo.agentPath(QStringLiteral("Theo"), "/tool-calls"),
                                      queryOf("runId", usage.value(u"runId").toString()))
                                 .value(u"calls")
                                 .toArray();
    // Must come before the look at the first call, because first() needs a list that is not empty.
    QVERIFY(usage.value(u"toolCalls").toInteger() > 0);
    QCOMPARE(calls.size(), usage.value(u"toolCalls").toInteger());
    // The call's query is the text that was just sent, which shows that the calls belong to this
    // new answer and are not a fixed sample.
    QCOMPARE(calls.first()[u"input"][u"query"].toString(), QStringLiteral("Which parser is fastest?"));
}

void DemoStatesTest::mailboxRefusalsInTheRequestsLanguage_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("english");
    // The rows start from this complete body and spoil one field each, so a refusal can come from
    // that field alone. Keep it acceptable when the rules for a mailbox change, or the rows no
    // longer test what they name.
    const QJsonObject good{{QStringLiteral("host"), QStringLiteral("smtp.example.com")},
                           {QStringLiteral("port"), 587},
                           {QStringLiteral("user"), QStringLiteral("me@example.com")},
                           {QStringLiteral("password"), QStringLiteral("demo")}};
    // QJsonObject copies by value, so changing the copy leaves the good body as it is for the next
    // row.
    QJsonObject port = good;
    port.insert(QStringLiteral("port"), 25);
    QJsonObject host = good;
    host.insert(QStringLiteral("host"), QString());
    QJsonObject password = good;
    password.insert(QStringLiteral("password"), QStringLiteral("wrong"));
    QTest::newRow("port") << port << "The SMTP port must be 465, 587 or 2525.";
    QTest::newRow("server") << host << "Check the SMTP server.";
    QTest::newRow("password") << password
                              << "Sign-in refused. The user name or password is wrong; Gmail and iCloud need an app "
                                 "password.";
}

void DemoStatesTest::mailboxRefusalsInTheRequestsLanguage()
{
    QFETCH(QJsonObject, body);
    QFETCH(QString, english);
    DemoStates demo;
    const HttpAnswer answer =
        demo.send("POST", demo.agentPath(QStringLiteral("Kai"), "/credentials/mailbox"), body, demo.token);
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.json().value(u"error").toString(), english);
    // The error is the text in the request's language, and errorSource is the text before
    // translation. If both were equal, nothing would have been translated and the check of the
    // error above would prove little.
    QVERIFY(answer.json().value(u"errorSource").toString() != english);
}

void DemoStatesTest::mailToolWaitsForAKeyAndLeadsToTheCredentials()
{
    DemoStates demo;
    // Read before the mailbox is connected; the checks on readiness below describe this earlier
    // state and not the one after the POST.
    const QList<ToolGroup> groups = ToolGroup::listFromJson(demo.get(demo.agentPath(QStringLiteral("Kai"), "/tool-groups")));
    const auto mail = std::find_if(groups.cbegin(), groups.cend(),
                                   [](const ToolGroup &group) { return group.id == QLatin1String("mail.send"); });
    // Guards the two lines after it, which dereference the iterator.
    QVERIFY(mail != groups.cend());
    QVERIFY(!mail->ready());
    // The place is what leads the user onward: a mail tool without its key must point to the mail
    // credentials and not to some other setting.
    QCOMPARE(toolFix(*mail).place, ToolFixPlace::mail);
    // The mailbox connects, and then it is among the agent's credentials.
    QCOMPARE(demo.send("POST", demo.agentPath(QStringLiteral("Kai"), "/credentials/mailbox"),
                       {{QStringLiteral("host"), QStringLiteral("smtp.example.com")},
                        {QStringLiteral("port"), 587},
                        {QStringLiteral("user"), QStringLiteral("kai@example.com")},
                        {QStringLiteral("password"), QStringLiteral("demo")}},
                       demo.token)
                 .status,
             200);
    // The mailbox is listed under the provider name of its password entry, so that name is what
    // shows the connection was stored.
    QVERIFY(texts(demo.get(demo.agentPath(QStringLiteral("Kai"), "/credentials")).value(u"credentials").toArray(),
                  "provider")
                .contains(QStringLiteral("workspace.SMTP_PASSWORD")));
}

void DemoStatesTest::workspaceOddCases()
{
    DemoStates demo;
    const QString files = demo.agentPath(QStringLiteral("Theo"), "/files");
    const QJsonObject root = demo.get(files, queryOf("path", QString()));
    QStringList kinds;
    // Kind and name are joined, as in "directory:drafts", so one lookup checks that the entry
    // exists and also has the right kind.
    for (const QJsonValue &entry : root.value(u"entries").toArray())
        kinds << entry[u"kind"].toString() + QLatin1Char(':') + entry[u"name"].toString();
    QVERIFY(kinds.contains(QStringLiteral("directory:drafts")));
    QVERIFY(kinds.contains(QStringLiteral("socket:agent.sock")));

    // An empty folder and a missing one would both read as no entries, so the status has to be
    // checked as well: 200 for drafts, 404 for drafts/none.
    const HttpAnswer empty = demo.send("GET", files, {}, demo.token, queryOf("path", QStringLiteral("drafts")));
    QCOMPARE(empty.status, 200);
    QVERIFY(empty.json().value(u"entries").toArray().isEmpty());
    QCOMPARE(demo.send("GET", files, {}, demo.token, queryOf("path", QStringLiteral("drafts/none"))).status, 404);

    const QJsonObject logs = demo.get(files, queryOf("path", QStringLiteral("logs")));
    // The listing stops at 1000 entries and says so through truncated; the notes folder below
    // shows that the flag stays false for a listing that was not cut.
    QCOMPARE(logs.value(u"entries").toArray().size(), 1000);
    QCOMPARE(logs.value(u"truncated").toBool(), true);
    QCOMPARE(demo.get(files, queryOf("path", QStringLiteral("notes"))).value(u"truncated").toBool(), false);

    const QString content = demo.agentPath(QStringLiteral("Theo"), "/files/content");
    const QJsonObject big = demo.get(content, queryOf("path", QStringLiteral("data/big.log")));
    QCOMPARE(big.value(u"truncated").toBool(), true);
    // The content is cut at 512 * 1024 = 524288. QString counts UTF-16 units, so this equals the
    // number of bytes just as long as the log is plain ASCII.
    QCOMPARE(big.value(u"content").toString().size(), 512 * 1024);
    const QJsonObject broken = demo.get(content, queryOf("path", QStringLiteral("pictures/broken.png")));
    QCOMPARE(broken.value(u"encoding").toString(), QStringLiteral("base64"));
    // The base64 itself is delivered as for other binary files, but the decoded bytes are no image
    // Qt can load, so a viewer has to cope with a null image.
    QVERIFY(QImage::fromData(QByteArray::fromBase64(broken.value(u"content").toString().toLatin1())).isNull());
}

void DemoStatesTest::agentsOfEveryKind()
{
    DemoStates demo;
    QCOMPARE(demo.agent(QStringLiteral("Lina")).value(u"agentType").toString(), QStringLiteral("chat"));
    QCOMPARE(demo.agent(QStringLiteral("Rosa")).value(u"agentType").toString(), QStringLiteral("research"));
    // Compared as a JSON value, because toBool would also give false for a missing key. Here the
    // agent must state false outright.
    QCOMPARE(demo.agent(QStringLiteral("Rosa")).value(u"memoryEnabled"), QJsonValue(false));
    QCOMPARE(demo.agent(QStringLiteral("Paul")).value(u"status").toString(), QStringLiteral("paused"));
    QHash<QString, bool> allowed;
    for (const QJsonValue &tool :
         demo.get(demo.agentPath(QStringLiteral("Mia"), "/permissions")).value(u"permissions").toArray())
        allowed.insert(tool[u"toolId"].toString(), tool[u"allowed"].toBool());
    // value() gives false for an id that is not in the hash, so a true result proves both that the
    // permission is listed and that it is allowed.
    QCOMPARE(allowed.value(QStringLiteral("google.gmail.read")), true);
    QCOMPARE(allowed.value(QStringLiteral("google.calendar.create")), true);
    // A paused agent does not answer.
    const QString conversation = demo.agent(QStringLiteral("Paul")).value(u"conversationId").toString();
    QCOMPARE(demo.send("POST", QStringLiteral("/v1/conversations/%1/messages").arg(conversation),
                       {{QStringLiteral("text"), QStringLiteral("Hello")}}, demo.token)
                 .status,
             409);
}

void DemoStatesTest::approvalsOfEveryOutcome()
{
    DemoStates demo;
    const QJsonArray approvals = demo.get(QStringLiteral("/v1/approvals")).value(u"approvals").toArray();
    // Holds "executionStatus tool" pairs, such as "failed mail.send", of the approved requests
    // alone; waiting or declined ones do not count as outcomes.
    QSet<QString> outcomes;
    QSet<QString> agentIds;
    for (const QJsonValue &agent : demo.get(QStringLiteral("/v1/agents")).value(u"agents").toArray())
        agentIds.insert(agent[u"id"].toString());
    bool orphan = false;
    QString unconfirmed;
    for (const QJsonValue &approval : approvals) {
        if (approval[u"status"].toString() == QLatin1String("approved"))
            outcomes.insert(approval[u"executionStatus"].toString() + QLatin1Char(' ') + approval[u"tool"].toString());
        // True once an approval names an agent that is not in the agents list, a case the pages
        // have to show without finding a name.
        orphan = orphan || !agentIds.contains(approval[u"agentId"].toString());
        if (approval[u"subject"].toString() == QLatin1String("Minutes of the board meeting"))
            unconfirmed = approval[u"id"].toString();
    }
    // QVERIFY2 prints the pair that is missing, which a plain QVERIFY in a loop would not tell.
    for (const char *outcome : {"failed mail.send", "pending mail.send", "not_started mail.send",
                                "succeeded google.calendar.create"})
        QVERIFY2(outcomes.contains(QLatin1String(outcome)), outcome);
    QVERIFY(orphan);
    const QJsonObject decision = demo.send("POST", QStringLiteral("/v1/approvals/%1/decision").arg(unconfirmed),
                                           {{QStringLiteral("decision"), QStringLiteral("approved")}}, demo.token)
                                     .json();
    QCOMPARE(decision.value(u"status").toString(), QStringLiteral("approved"));
    // Being approved and being carried out are separate: the decision is taken, yet the mail has
    // not started, so the answer must not be read as sent.
    QCOMPARE(decision.value(u"executionStatus").toString(), QStringLiteral("not_started"));
}

void DemoStatesTest::tasksAndRecurringTasksOfEveryKind()
{
    DemoStates demo;
    QSet<QString> agentIds;
    for (const QJsonValue &agent : demo.get(QStringLiteral("/v1/agents")).value(u"agents").toArray())
        agentIds.insert(agent[u"id"].toString());
    const QJsonArray tasks = demo.get(QStringLiteral("/v1/tasks")).value(u"tasks").toArray();
    QVERIFY(std::any_of(tasks.begin(), tasks.end(),
                        [](const QJsonValue &task) { return task[u"status"].toString() == QLatin1String("done"); }));
    // A task may outlive its agent in the list, so at least one must carry an agentId that the set
    // does not hold.
    QVERIFY(std::any_of(tasks.begin(), tasks.end(),
                        [&](const QJsonValue &task) { return !agentIds.contains(task[u"agentId"].toString()); }));

    // Gathered from three agents first, since the odd cases are spread over them and the flags
    // below ask whether a case occurs anywhere.
    QJsonArray schedules;
    for (const QString &name : {QStringLiteral("Mia"), QStringLiteral("Theo"), QStringLiteral("Rosa")})
        for (const QJsonValue &schedule : demo.get(demo.agentPath(name, "/schedules")).value(u"schedules").toArray())
            schedules.append(schedule);
    bool withoutEnabled = false;
    bool everyFewHours = false;
    bool unreadableNextRun = false;
    for (const QJsonValue &schedule : schedules) {
        // Asks for the key itself, because a missing enabled and a false one would look the same
        // through toBool.
        withoutEnabled = withoutEnabled || !schedule.toObject().contains(u"enabled");
        const int minutes = schedule[u"everyMinutes"].toInt();
        // True for whole hours below a day: 240 passes, 90 fails as it leaves 30, and 1440 fails
        // as it is a full day. A missing value reads as 0 and fails too.
        everyFewHours = everyFewHours || (minutes > 0 && minutes < 1440 && minutes % 60 == 0);
        unreadableNextRun = unreadableNextRun || !UsagePace::time(schedule[u"nextRunAt"]);
    }
    QVERIFY(withoutEnabled);
    QVERIFY(everyFewHours);
    QVERIFY(unreadableNextRun);
}

void DemoStatesTest::knowledgeStates()
{
    DemoStates demo;
    const QJsonArray shared = demo.get(QStringLiteral("/v1/shared-memories")).value(u"memories").toArray();
    int proposals = 0;
    bool withoutAuthor = false;
    for (const QJsonValue &entry : shared)
        if (entry[u"status"].toString() == QLatin1String("proposed")) {
            ++proposals;
            // Looked at for proposals alone: an entry that has another status and no author does
            // not satisfy the check.
            withoutAuthor = withoutAuthor || !entry.toObject().contains(u"authorName");
        }
    QCOMPARE(proposals, 2);
    QVERIFY(withoutAuthor);
    QVERIFY(texts(demo.get(demo.agentPath(QStringLiteral("Mia"), "/journal")).value(u"entries").toArray(), "tier")
                .contains(QStringLiteral("year")));
    const QJsonArray nights = demo.get(demo.agentPath(QStringLiteral("Theo"), "/sleep")).value(u"nights").toArray();
    QCOMPARE(nights.first()[u"status"].toString(), QStringLiteral("ok"));
    // A night can end well and still have nothing to count, so a reader of the counts must accept
    // an empty object.
    QVERIFY(nights.first()[u"counts"].toObject().isEmpty());
}

void DemoStatesTest::calendarStates()
{
    DemoStates demo;
    // The day is taken in Berlin time, not UTC: at 23:30 UTC in winter it is already 00:30 of the
    // next day there, and the range would otherwise ask for the wrong day.
    const QDate today = demo.now.toTimeZone(QTimeZone("Europe/Berlin")).date();
    QUrlQuery range;
    range.addQueryItem(QStringLiteral("from"), today.toString(Qt::ISODate) + QStringLiteral("T00:00"));
    range.addQueryItem(QStringLiteral("to"), today.addDays(1).toString(Qt::ISODate) + QStringLiteral("T00:00"));
    int agentsToday = 0;
    for (const QJsonValue &agent : demo.get(QStringLiteral("/v1/agents")).value(u"agents").toArray()) {
        const HttpAnswer events = demo.send("GET", QStringLiteral("/v1/agents/%1/calendar").arg(agent[u"id"].toString()),
                                            {}, demo.token, range);
        if (agent[u"name"].toString() == QLatin1String("Kai")) {
            // Kai stands for the calendar that fails, so the loop expects the refusal and leaves
            // this agent out of the count.
            QCOMPARE(events.status, 503);
            QCOMPARE(events.json().value(u"error").toString(), QStringLiteral("The calendar cannot be reached right now."));
            continue;
        }
        agentsToday += events.json().value(u"events").toArray().isEmpty() ? 0 : 1;
    }
    QVERIFY(agentsToday >= 5);

    // Paul's night train spans the night on which the clocks change.
    QUrlQuery year;
    // A full year from today takes in both clock changes, so the train is found whatever the day
    // of the demo's clock.
    year.addQueryItem(QStringLiteral("from"), today.toString(Qt::ISODate) + QStringLiteral("T00:00"));
    year.addQueryItem(QStringLiteral("to"), today.addYears(1).toString(Qt::ISODate) + QStringLiteral("T00:00"));
    const QJsonArray paul = demo.get(demo.agentPath(QStringLiteral("Paul"), "/calendar"), year).value(u"events").toArray();
    const auto train = std::find_if(paul.begin(), paul.end(), [](const QJsonValue &event) {
        return event[u"summary"].toString().startsWith(QLatin1String("Night train"));
    });
    QVERIFY(train != paul.end());
    const QTimeZone berlin("Europe/Berlin");
    // Only the date part is read, and noon keeps clear of the night hours in which the clocks
    // change. Berlin is 3600 seconds ahead of UTC in winter and 7200 in summer, so different
    // offsets at the two noons mean that a change lies between them.
    const QDateTime start(QDate::fromString((*train)[u"start"].toString().left(10), Qt::ISODate), QTime(12, 0), berlin);
    const QDateTime end(QDate::fromString((*train)[u"end"].toString().left(10), Qt::ISODate), QTime(12, 0), berlin);
    QVERIFY(start.offsetFromUtc() != end.offsetFromUtc());

    const QJsonArray alarms = demo.get(demo.agentPath(QStringLiteral("Mia"), "/alarms")).value(u"alarms").toArray();
    // ISO dates sort as text in the order of time, so "2027-01-09" is less than "2027-01-16". The
    // alarm sought lies before today and has no repeat that would bring it back.
    QVERIFY(std::any_of(alarms.begin(), alarms.end(), [&today](const QJsonValue &alarm) {
        return alarm[u"at"].toString().left(10) < today.toString(Qt::ISODate) && !alarm.toObject().contains(u"repeat");
    }));
}

void DemoStatesTest::usageStatesByAccount_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("paced"); // the report gives a pace (it has a limit)
    QTest::addColumn<bool>("warn");
    QTest::addColumn<double>("used"); // percent
    QTest::newRow("ahead of the pace") << "pace-warning@halvo.test" << 200 << true << true << 45.0;
    QTest::newRow("nearly used up") << "nearly-used@halvo.test" << 200 << true << true << 92.0;
    // At 100 percent the warning is off again, although 92 percent has it: the warning speaks of a
    // limit that is still ahead.
    QTest::newRow("used up") << "used-up@halvo.test" << 200 << true << false << 100.0;
    // Without a pace the test never reads warn and used, so their values in this row and in the
    // failing one are mere fillers.
    QTest::newRow("no limit") << "no-limit@halvo.test" << 200 << false << false << 0.0;
    QTest::newRow("no expected share") << "no-pace@halvo.test" << 200 << true << true << 75.0;
    QTest::newRow("failing report") << "usage-fails@halvo.test" << 503 << false << false << 0.0;
}

void DemoStatesTest::usageStatesByAccount()
{
    QFETCH(QString, email);
    QFETCH(int, status);
    QFETCH(bool, paced);
    QFETCH(bool, warn);
    QFETCH(double, used);
    // A fixed moment keeps the expected figures the same on whatever day the test runs. The plain
    // base is used because the session must belong to the row's account, not to the one DemoStates
    // signs in.
    DemoOnClock demo(QDateTime(QDate(2027, 1, 16), QTime(11, 0), Qt::UTC), true);
    const QString token = demo.send("POST", QStringLiteral("/v1/auth/login"),
                                    {{QStringLiteral("email"), email},
                                     {QStringLiteral("password"), demo::DemoService::demoPassword()}})
                              .json()
                              .value(u"token")
                              .toString();
    QVERIFY(!token.isEmpty());
    // Each has the demo team.
    QCOMPARE(demo.agentId(token, QStringLiteral("Mia")).isEmpty(), false);
    const HttpAnswer answer = demo.send("GET", QStringLiteral("/v1/usage/tokens"), {}, token);
    QCOMPARE(answer.status, status);
    // The failing report goes through the same call: its body must yield no pace, rather than one
    // full of zeros.
    const std::optional<UsagePace> pace = UsagePace::from(answer.json());
    QCOMPARE(pace.has_value(), paced);
    if (pace) {
        QCOMPARE(pace->warn(), warn);
        // QCOMPARE allows doubles a tiny relative difference, so a percentage computed from token
        // counts need not match to the last bit.
        QCOMPARE(pace->usedPercent, used);
    }
}

HALVO_TEST(DemoStatesTest)
#include "DemoStatesTest.moc"
