// What WorkspaceChange::between says about each kind of edit, on a workspace
// large enough that its messages span many shared chunks in more than one
// group of chunks.
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <functional>

using namespace halvo;

namespace {

using Edit = std::function<Workspace(const Workspace &)>;

// Gives 2 * 2100 + 1 = 4201 messages. The rows in WorkspaceFormatTest take a run as 64 messages
// and a group as 64 runs, which is 4096 messages, so this list goes past one group.
constexpr int messagesPerAgent = 2'100;

Message message(const QString &id, const QString &agentId, int second, bool pending = false)
{
    Message::Data d;
    d.id = id;
    d.agentId = agentId;
    d.text = QStringLiteral("text of ") + id;
    // The cast comes before the product, because 4200 * 1000000 does not fit a 32-bit int.
    d.createdAt = Timestamp::utcFromMicros(1714555800000000 + qint64(second) * 1000000);
    // An even second makes a user's message. In base() that covers all of a1's finished messages
    // and none of a2's.
    d.fromUser = !pending && second % 2 == 0;
    d.pending = pending;
    return Message(d);
}

Agent agent(const QString &id)
{
    Agent::Data d;
    d.id = id;
    d.name = QStringLiteral("Agent ") + id;
    // The expected changes below name a conversation by its agent id, such as a1, and not by this
    // value, c-a1.
    d.conversationId = QStringLiteral("c-") + id;
    return Agent(d);
}

// Two agents whose messages alternate, the last one a reply under way.
Workspace base()
{
    Workspace::Data d;
    d.agents = {agent(QStringLiteral("a1")), agent(QStringLiteral("a2"))};
    for (int i = 0; i < messagesPerAgent; ++i) {
        d.messages.append(message(QStringLiteral("a1-%1").arg(i), QStringLiteral("a1"), 2 * i));
        d.messages.append(message(QStringLiteral("a2-%1").arg(i), QStringLiteral("a2"), 2 * i + 1));
    }
    // Second 4200 puts the reply after the last finished message, a2-2099 at second 4199.
    d.messages.append(message(QStringLiteral("reply"), QStringLiteral("a1"), 2 * messagesPerAgent, true));
    d.tasks = {AgentTask{QStringLiteral("t1"), QStringLiteral("a1"), QStringLiteral("Plan"), QStringLiteral("Heute"),
                         TaskStatus::planned}};
    d.agentServiceUrl = QStringLiteral("https://svc.example");
    d.apiToken = QStringLiteral("tok");
    d.accountEmail = QStringLiteral("ada@example.com");
    return Workspace(std::move(d));
}

QSet<QString> ids(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromUtf8(name));
    return set;
}

QSet<QString> allMessageIds(const Workspace &workspace)
{
    QSet<QString> set;
    for (const Message &m : workspace.messages())
        set.insert(m.id());
    return set;
}

} // namespace

// Test columns hold their values as QVariant, so both types are registered here, in the global
// namespace and before addColumn uses them.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(halvo::WorkspaceChange)

class WorkspaceChangeTest : public QObject {
    Q_OBJECT

private slots:
    void describesEachKindOfEdit_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<WorkspaceChange>("expected");

        // Taking the edit as an Edit turns each lambda into the column's type. A bare lambda has a
        // type of its own and would not fit the column.
        const auto row = [](const char *name, Edit edit, WorkspaceChange expected) {
            QTest::newRow(name) << edit << expected;
        };

        // Fields left unset in an expected change are compared too, so a row also states what must
        // not be reported.
        WorkspaceChange token;
        token.conversations = ids({"a1"});
        token.messageIds = ids({"reply"});
        row("a token", [](const Workspace &w) {
            return *w.withMessage(QStringLiteral("reply"), w.message(QStringLiteral("reply"))->stream(QStringLiteral("Hel")));
        }, token);

        // a2-0 is the second message of the list, so this difference lies at the opposite end from
        // the streaming reply.
        WorkspaceChange early;
        early.conversations = ids({"a2"});
        early.messageIds = ids({"a2-0"});
        row("an edit in the oldest chunk", [](const Workspace &w) {
            return *w.withMessage(QStringLiteral("a2-0"), w.message(QStringLiteral("a2-0"))->markFailed(QStringLiteral("x")));
        }, early);

        // Both new messages belong to a2, so two message ids go with a single conversation.
        WorkspaceChange sent;
        sent.conversations = ids({"a2"});
        sent.messageIds = ids({"u2", "r2"});
        row("a sent message and its placeholder", [](const Workspace &w) {
            MessageList messages = w.messages();
            messages.append(message(QStringLiteral("u2"), QStringLiteral("a2"), 900));
            messages.append(message(QStringLiteral("r2"), QStringLiteral("a2"), 900, true));
            Workspace::Changes changes;
            changes.messages = messages;
            return w.copyWith(changes);
        }, sent);

        // The replaced message is reported under both ids, the one that went and the one that
        // came. The marker moves every later message by one place, yet just three ids may be
        // named, so a comparison position by position would fail here.
        WorkspaceChange committed;
        committed.conversations = ids({"a1"});
        committed.messageIds = ids({"reply", "srv-reply", "marker"});
        row("a reply that takes the service's id, after a new first marker", [](const Workspace &w) {
            MessageList messages = w.messages();
            messages.replace(QStringLiteral("reply"), message(QStringLiteral("srv-reply"), QStringLiteral("a1"), 999));
            messages.prepend(message(QStringLiteral("marker"), QStringLiteral("a1"), 0));
            Workspace::Changes changes;
            changes.messages = messages;
            return w.copyWith(changes);
        }, committed);

        // A list rebuilt from the same messages counts as no change, however it is stored.
        row("the same messages put together afresh", [](const Workspace &w) {
            Workspace::Changes changes;
            changes.messages = MessageList(w.messages().toList());
            return w.copyWith(changes);
        }, WorkspaceChange());

        // a3 has no messages yet, so no conversation is reported.
        WorkspaceChange newAgent;
        newAgent.agents = true;
        newAgent.agentIds = ids({"a3"});
        row("a new agent", [](const Workspace &w) {
            Workspace::Changes changes;
            changes.agents = w.agents() + QList<Agent>{agent(QStringLiteral("a3"))};
            return w.copyWith(changes);
        }, newAgent);

        WorkspaceChange task;
        task.tasks = true;
        row("a task", [](const Workspace &w) {
            QList<AgentTask> tasks = w.tasks();
            tasks[0].status = TaskStatus::done;
            Workspace::Changes changes;
            changes.tasks = tasks;
            return w.copyWith(changes);
        }, task);

        WorkspaceChange setting;
        setting.settings = true;
        row("a setting", [](const Workspace &w) {
            Workspace::Changes changes;
            changes.appearance = Appearance::dark;
            return w.copyWith(changes);
        }, setting);

        WorkspaceChange signOut;
        signOut.agents = true;
        signOut.agentIds = ids({"a1", "a2"});
        signOut.conversations = ids({"a1", "a2"});
        // base() makes the same ids at each call, so this set matches the workspace the test
        // edits.
        signOut.messageIds = allMessageIds(base());
        signOut.tasks = true;
        signOut.account = true;
        row("sign-out", [](const Workspace &w) {
            // Appearance, language and service address are carried over, which is why settings
            // must stay false although the agents, messages, tasks and account go.
            Workspace::Data d;
            d.appearance = w.appearance();
            d.language = w.language();
            d.agentServiceUrl = w.agentServiceUrl();
            return Workspace(std::move(d));
        }, signOut);
    }

    void describesEachKindOfEdit()
    {
        QFETCH(Edit, edit);
        QFETCH(WorkspaceChange, expected);
        const Workspace before = base();
        const Workspace after = edit(before);
        const WorkspaceChange change = WorkspaceChange::between(before, after);

        // Even a sign-out must be described field by field and not covered by this flag.
        QCOMPARE(change.everything, false);
        QCOMPARE(change.agents, expected.agents);
        QCOMPARE(change.agentIds, expected.agentIds);
        QCOMPARE(change.conversations, expected.conversations);
        QCOMPARE(change.messageIds, expected.messageIds);
        QCOMPARE(change.tasks, expected.tasks);
        QCOMPARE(change.approvals, expected.approvals);
        QCOMPARE(change.avatarPresets, expected.avatarPresets);
        QCOMPARE(change.settings, expected.settings);
        QCOMPARE(change.account, expected.account);
        // Whatever the edit, the stored document is what a fresh encoding gives.
        Workspace::Data fresh = after.data();
        // A Message made from plain data brings no kept bytes along, so the comparison cannot
        // repeat a stale encoding.
        for (Message &m : fresh.messages)
            m = Message(m.data());
        QCOMPARE(after.toJson(), Workspace(std::move(fresh)).toJson());
    }
};

HALVO_TEST(WorkspaceChangeTest)
#include "WorkspaceChangeTest.moc"
