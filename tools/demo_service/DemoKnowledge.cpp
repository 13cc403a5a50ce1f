// The demo's knowledge: each agent's memories, journal and nights, and the
// knowledge that all agents of an account share, kept in memory per account.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>

namespace halvo::demo {

namespace {

// The trimmed "content" of the body, at most 4,000 characters; empty when unusable.
QString contentOf(const Request &request)
{
    // A missing value, one that is not a string, blank text and text over the limit all come back
    // empty, so callers need a single check. Text that is too long is refused, not cut.
    const QString content = bodyOf(request).value(u"content").toString().trimmed();
    return content.size() <= 4000 ? content : QString();
}

Reply noContent(const Request &request)
{
    return refusal(request, 400, QStringLiteral("Bitte einen Text angeben."),
                            QStringLiteral("Please give a text."));
}

} // namespace

// Each handler reaches the knowledge through here, which fills in the starting entries on first
// use. An empty agent id stands for the shared part alone. The reference points into the account,
// so changes made through it last.
DemoService::Account::Knowledge &DemoService::knowledgeOf(Account &account, const QString &agentId)
{
    Account::Knowledge &knowledge = account.knowledge;
    if (!knowledge.sharedSeeded) {
        // Seeding is remembered by a flag and not judged by an empty list. Otherwise the starting
        // entries would return after a user had deleted them all.
        knowledge.sharedSeeded = true;
        seedSharedKnowledge(knowledge);
    }
    if (agentId.isEmpty() || knowledge.seededAgents.contains(agentId))
        return knowledge;
    knowledge.seededAgents.insert(agentId);
    seedAgentKnowledge(knowledge, agentId);
    return knowledge;
}

// The pattern for a single entry matches exactly one more path segment, so DELETE on the bare path
// clears everything and DELETE with an id forgets one entry. The handlers read that id by
// position, segment 4 for an agent's memories and 2 for shared ones, so a change of the paths must
// be carried over to them.
void DemoService::addKnowledgeRoutes()
{
    const QString memories = QStringLiteral("/memories");
    routeAgent(QStringLiteral("GET"), memories, &DemoService::memories);
    routeAgent(QStringLiteral("POST"), memories, &DemoService::addMemory);
    routeAgent(QStringLiteral("DELETE"), memories, &DemoService::clearMemories);
    routeAgent(QStringLiteral("PATCH"), memories + QStringLiteral("/[^/]+"), &DemoService::changeMemory);
    routeAgent(QStringLiteral("DELETE"), memories + QStringLiteral("/[^/]+"), &DemoService::forgetMemory);
    routeAgent(QStringLiteral("GET"), QStringLiteral("/journal"), &DemoService::journal);
    routeAgent(QStringLiteral("GET"), QStringLiteral("/sleep"), &DemoService::nights);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/sleep/undo"), &DemoService::undoNight);
    const QString shared = QStringLiteral("/v1/shared-memories");
    routeSigned(QStringLiteral("GET"), shared, &DemoService::sharedMemories);
    routeSigned(QStringLiteral("POST"), shared, &DemoService::addSharedMemory);
    routeSigned(QStringLiteral("PATCH"), shared + QStringLiteral("/[^/]+"), &DemoService::changeSharedMemory);
    routeSigned(QStringLiteral("DELETE"), shared + QStringLiteral("/[^/]+"), &DemoService::forgetSharedMemory);
}

// --- An agent's memories -----------------------------------------------------------

Reply DemoService::memories(const Request &, Account &account, const QString &agentId)
{
    // An agent without entries gets an empty array; reading with value() adds no list for it.
    return Reply::json(200, QJsonObject{{QStringLiteral("memories"),
                                         arrayOf(knowledgeOf(account, agentId).memories.value(agentId))}});
}

Reply DemoService::addMemory(const Request &request, Account &account, const QString &agentId)
{
    const QString content = contentOf(request);
    if (content.isEmpty())
        return noContent(request);
    // The expiry is sent as an explicit null, so the key is present in new memories too.
    const QJsonObject memory{{QStringLiteral("id"), nextId(QStringLiteral("memory"))},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("expiresAt"), QJsonValue::Null}};
    knowledgeOf(account, agentId).memories[agentId] << memory;
    return Reply::json(200, memory);
}

Reply DemoService::changeMemory(const Request &request, Account &account, const QString &agentId)
{
    // The list is held by reference, so the edit below reaches the stored entry. The id is checked
    // before the text: an unknown memory is reported as not found even when the new text is
    // unusable as well.
    QList<QJsonObject> &list = knowledgeOf(account, agentId).memories[agentId];
    const qsizetype index = indexById(list, pathSegment(request, 4));
    if (index < 0)
        return notFound(request);
    const QString content = contentOf(request);
    if (content.isEmpty())
        return noContent(request);
    // Only the text is replaced; the id and the expiry stay as they were.
    list[index].insert(QStringLiteral("content"), content);
    return Reply::json(200, list[index]);
}

Reply DemoService::forgetMemory(const Request &request, Account &account, const QString &agentId)
{
    QList<QJsonObject> &list = knowledgeOf(account, agentId).memories[agentId];
    const qsizetype index = indexById(list, pathSegment(request, 4));
    if (index < 0)
        return notFound(request);
    list.removeAt(index);
    return ok();
}

// Forgets the entries, the note and what was learned; answers with the agent.
Reply DemoService::clearMemories(const Request &, Account &account, const QString &agentId)
{
    // The agent stays marked as seeded, so its starting memories do not come back with the next
    // request. Journal and nights are left alone.
    knowledgeOf(account, agentId).memories[agentId].clear();
    // The index is used directly, so agentId must name an agent of this account.
    QJsonObject &agent = account.agents[indexById(account.agents, agentId)];
    agent.insert(QStringLiteral("memory"), QString());
    agent.insert(QStringLiteral("dreamMemory"), QString());
    return Reply::json(200, agent);
}

// --- Journal and nights ------------------------------------------------------------

Reply DemoService::journal(const Request &, Account &account, const QString &agentId)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("entries"),
                                         arrayOf(knowledgeOf(account, agentId).journal.value(agentId))}});
}

Reply DemoService::nights(const Request &, Account &account, const QString &agentId)
{
    QJsonArray nights;
    // Each night is a copy, so the two keys are removed from the answer only. The stored night
    // keeps them, because undoNight needs them to know what to take back.
    for (QJsonObject night : knowledgeOf(account, agentId).nights.value(agentId)) {
        night.remove(QStringLiteral("addedIds"));
        night.remove(QStringLiteral("journalDays"));
        nights.append(night);
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("nights"), nights}});
}

// Takes back what the newest undoable night remembered and the journal days it
// wrote (condensed entries stay); the night is then no longer shown, and the
// one before it is.
Reply DemoService::undoNight(const Request &request, Account &account, const QString &agentId)
{
    Account::Knowledge &knowledge = knowledgeOf(account, agentId);
    for (QJsonObject &night : knowledge.nights[agentId]) {
        // Nights with any other status are passed over, including those already undone. The first
        // one that is "ok" decides: if it can't be undone, the search ends in the refusal and no
        // older night is tried. With an undone night first and an undoable "ok" night second, the
        // second is taken back.
        if (night.value(u"status").toString() != QLatin1String("ok"))
            continue;
        if (!night.value(u"canUndo").toBool())
            break;
        for (const QJsonValue id : night.value(u"addedIds").toArray()) {
            QList<QJsonObject> &list = knowledge.memories[agentId];
            const qsizetype index = indexById(list, id.toString());
            // A memory of that night may have been forgotten by hand since; its id is then
            // skipped.
            if (index >= 0)
                list.removeAt(index);
        }
        const QJsonArray days = night.value(u"journalDays").toArray();
        // An entry goes only if it is of the "day" tier and its start is among the days of this
        // night. Entries of another tier stay even when their start matches.
        knowledge.journal[agentId].removeIf([&days](const QJsonObject &entry) {
            return entry.value(u"tier").toString() == QLatin1String("day") && days.contains(entry.value(u"start"));
        });
        // The new status makes the next call pass over this night and look at the one before it.
        night.insert(QStringLiteral("status"), QStringLiteral("undone"));
        night.insert(QStringLiteral("canUndo"), false);
        return ok();
    }
    // Also the answer when the agent has no nights at all.
    return refusal(request, 409, QStringLiteral("Diese Nacht lässt sich nicht mehr zurücknehmen."),
                            QStringLiteral("This night can no longer be undone."));
}

// --- Shared knowledge ----------------------------------------------------------------

Reply DemoService::sharedMemories(const Request &, Account &account)
{
    // The empty agent id seeds and reads only the shared part; no agent's own knowledge is
    // touched.
    return Reply::json(200, QJsonObject{{QStringLiteral("memories"), arrayOf(knowledgeOf(account, {}).shared)}});
}

Reply DemoService::addSharedMemory(const Request &request, Account &account)
{
    const QString content = contentOf(request);
    if (content.isEmpty())
        return noContent(request);
    // An entry added by the user is active at once, with no step of confirmation.
    const QJsonObject memory{{QStringLiteral("id"), nextId(QStringLiteral("shared"))},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("status"), QStringLiteral("active")}};
    knowledgeOf(account, {}).shared << memory;
    return Reply::json(200, memory);
}

// Text and status can be changed together or alone: a body with just the status "active" keeps the
// text. Unusable text is refused before the status is looked at, so a refused request changes
// nothing.
Reply DemoService::changeSharedMemory(const Request &request, Account &account)
{
    QList<QJsonObject> &shared = knowledgeOf(account, {}).shared;
    const qsizetype index = indexById(shared, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    const QJsonObject body = bodyOf(request);
    if (body.contains(u"content")) {
        const QString content = contentOf(request);
        if (content.isEmpty())
            return noContent(request);
        shared[index].insert(QStringLiteral("content"), content);
    }
    // "active" is the only status a client can set; any other value is ignored and the entry comes
    // back as it was.
    if (body.value(u"status").toString() == QLatin1String("active"))
        shared[index].insert(QStringLiteral("status"), QStringLiteral("active"));
    return Reply::json(200, shared[index]);
}

Reply DemoService::forgetSharedMemory(const Request &request, Account &account)
{
    QList<QJsonObject> &shared = knowledgeOf(account, {}).shared;
    const qsizetype index = indexById(shared, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    // The entry is gone for all agents of the account, as they share this one list.
    shared.removeAt(index);
    return ok();
}

} // namespace halvo::demo
