// The busy account: a year of use, served by the same routes as the demo
// account's data, with the same paging.
#include "DemoOnClock.h"

#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace halvo;
using namespace halvo::test;

namespace {

// Signs in and loads the list of agents once, while it is constructed. The tests then address an
// agent by its index in `agents`.
struct BusyAccount : DemoOnClock {
    // 11:00 UTC is noon in Berlin in January, so the date is 16 January in both zones.
    BusyAccount() : DemoOnClock(QDateTime(QDate(2027, 1, 16), QTime(11, 0), Qt::UTC), true) {}

    // Members are initialised in the order they are declared. `agents` below is filled through
    // `get`, which reads `token`, so `token` has to stay above it.
    QString token = send("POST", QStringLiteral("/v1/auth/login"),
                         {{QStringLiteral("email"), demo::DemoService::busyEmail()},
                          {QStringLiteral("password"), demo::DemoService::demoPassword()}})
                        .json()
                        .value(u"token")
                        .toString();
    QJsonArray agents = get(QStringLiteral("/v1/agents")).value(u"agents").toArray();

    // Drops the status: a failed request shows up only as missing fields, which read as empty.
    QJsonObject get(const QString &path, const QUrlQuery &query = {}) const
    {
        return send("GET", path, {}, token, query).json();
    }
    // `rest` brings its own leading slash, as in "/memories".
    QString agentPath(int index, const char *rest) const
    {
        return QStringLiteral("/v1/agents/") + agents[index][u"id"].toString() + QLatin1String(rest);
    }
    // A list missing from the answer counts as 0, so a refused request fails the comparison with
    // the expected size.
    qsizetype count(const QString &path, const char *list, const QUrlQuery &query = {}) const
    {
        return get(path, query).value(QLatin1String(list)).toArray().size();
    }
};

} // namespace

class DemoBusyAccountTest : public QObject {
    Q_OBJECT
private slots:
    void listsOfAYear()
    {
        BusyAccount busy;
        QVERIFY(!busy.token.isEmpty());
        QCOMPARE(busy.agents.size(), 10);
        // These lists come whole in a single answer, unlike the messages of a conversation, which
        // come in pages.
        QCOMPARE(busy.count(QStringLiteral("/v1/approvals"), "approvals"), 2010);
        QCOMPARE(busy.count(QStringLiteral("/v1/tasks"), "tasks"), 1000);
        QCOMPARE(busy.count(QStringLiteral("/v1/device-requests"), "requests"), 200);
        QCOMPARE(busy.count(QStringLiteral("/v1/shared-memories"), "memories"), 300);
        QCOMPARE(busy.count(busy.agentPath(0, "/memories"), "memories"), 5000);
        QCOMPARE(busy.count(busy.agentPath(0, "/journal"), "entries"), 5000);
        qsizetype schedules = 0;
        // Schedules are served per agent, so the total for the account is summed over all of them.
        for (int i = 0; i < busy.agents.size(); ++i)
            schedules += busy.count(busy.agentPath(i, "/schedules"), "schedules");
        QCOMPARE(schedules, 50);
    }

    void oneAnswerWithAThousandToolCallsAndAMegabyteReply()
    {
        BusyAccount busy;
        const QString conversation = busy.agents[0][u"conversationId"].toString();
        const QString messages = QStringLiteral("/v1/conversations/%1/messages").arg(conversation);
        // Without a cursor the service answers with the newest messages, 50 of them, and the long
        // reply is the last on the page.
        const QJsonObject newest = busy.get(messages);
        const QJsonArray page = newest.value(u"messages").toArray();
        QCOMPARE(page.size(), 50);
        const QString reply = page.last()[u"text"].toString();
        QVERIFY(!page.last()[u"fromUser"].toBool());
        // `size()` counts UTF-16 units, so this asks for at least 1,048,576 of them.
        QVERIFY(reply.size() >= 1024 * 1024);
        // Traces of a table, a code block, a numbered list and a quote, so that the long reply is
        // also rich in Markdown. The second argument names the missing one on failure.
        for (const char *part : {"|---|", "```python", "\n1. ", "\n> "})
            QVERIFY2(reply.contains(QLatin1String(part)), part);

        // The message is found by its count of tool calls, not by its place on the page. Its run
        // id then links it to the calls themselves, which are served by another route.
        QString runId;
        for (const QJsonValue &message : page)
            if (message[u"usage"][u"toolCalls"].toInteger() == 1000)
                runId = message[u"usage"][u"runId"].toString();
        QVERIFY(!runId.isEmpty());
        QUrlQuery run;
        run.addQueryItem(QStringLiteral("runId"), runId);
        QCOMPARE(busy.count(busy.agentPath(0, "/tool-calls"), "calls", run), 1000);

        // Older pages follow the cursor back to the first message.
        qsizetype total = page.size();
        // The cursor comes with each page and is missing or empty on the last one, which ends the
        // loop. A message repeated or skipped between two pages would change the total of 204.
        QString before = newest.value(u"before").toString();
        while (!before.isEmpty()) {
            QUrlQuery older;
            older.addQueryItem(QStringLiteral("before"), before);
            const QJsonObject next = busy.get(messages, older);
            total += next.value(u"messages").toArray().size();
            before = next.value(u"before").toString();
        }
        QCOMPARE(total, 204);
    }

    void aFolderOfThreeThousandFilesAndFullMonths()
    {
        BusyAccount busy;
        QUrlQuery archive;
        archive.addQueryItem(QStringLiteral("path"), QStringLiteral("archive"));
        const QJsonObject listing = busy.get(busy.agentPath(0, "/files"), archive);
        // The listing stops at 1000 entries and says so in `truncated`. A file can still be read
        // by its path, as the note numbered 2999 shows.
        QCOMPARE(listing.value(u"entries").toArray().size(), 1000);
        QCOMPARE(listing.value(u"truncated").toBool(), true);
        QUrlQuery note;
        note.addQueryItem(QStringLiteral("path"), QStringLiteral("archive/note-2999.md"));
        QVERIFY(busy.get(busy.agentPath(0, "/files/content"), note).value(u"content").toString().startsWith(
            QStringLiteral("# Note 2999")));

        // Last month, this month and next month, for every agent.
        const QDate today = busy.now.toTimeZone(QTimeZone("Europe/Berlin")).date();
        // With today at 16 January 2027 this is 1 December 2026, and three months on, the end of
        // the range, is 1 March 2027.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        QUrlQuery months;
        months.addQueryItem(QStringLiteral("from"), first.toString(Qt::ISODate) + QStringLiteral("T00:00"));
        months.addQueryItem(QStringLiteral("to"), first.addMonths(3).toString(Qt::ISODate) + QStringLiteral("T00:00"));
        qsizetype events = 0;
        for (int i = 0; i < busy.agents.size(); ++i)
            events += busy.count(busy.agentPath(i, "/calendar"), "events", months);
        QCOMPARE(events, 1500);
    }

    // The calendar colours its agents in turn, chat agents left out: the
    // ninth such agent starts today just after the first, in the same colour.
    void theNinthAgentMeetsTheFirstToday()
    {
        BusyAccount busy;
        // Holds positions in `busy.agents`, because `agentPath` takes an index. Ten agents less
        // one chat agent leave nine.
        QList<int> working;
        for (int i = 0; i < busy.agents.size(); ++i)
            if (busy.agents[i][u"agentType"].toString() != QLatin1String("chat"))
                working << i;
        QCOMPARE(working.size(), 9);
        const QDate today = busy.now.toTimeZone(QTimeZone("Europe/Berlin")).date();
        QUrlQuery day;
        day.addQueryItem(QStringLiteral("from"), today.toString(Qt::ISODate) + QStringLiteral("T00:00"));
        day.addQueryItem(QStringLiteral("to"), today.addDays(1).toString(Qt::ISODate) + QStringLiteral("T00:00"));
        QStringList firstStarts;
        for (const int agent : {working.first(), working.last()}) {
            QStringList starts;
            // Cuts the time out of the start: "2027-01-16T07:00" gives "07:00". With hours and
            // minutes in two digits each, sorting as text is sorting by time.
            for (const QJsonValue &event : busy.get(busy.agentPath(agent, "/calendar"), day).value(u"events").toArray())
                starts << event[u"start"].toString().mid(11, 5);
            starts.sort();
            // `value(0)` gives an empty string for an agent without events, so the comparison
            // fails instead of reading past the end.
            firstStarts << starts.value(0);
        }
        QCOMPARE(firstStarts, (QStringList{QStringLiteral("07:00"), QStringLiteral("07:30")}));
    }
};

HALVO_TEST(DemoBusyAccountTest)
#include "DemoBusyAccountTest.moc"
