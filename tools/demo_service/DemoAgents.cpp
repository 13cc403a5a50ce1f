// The account's agents: made, changed, deleted and reset, uploads into their
// workspaces, their tool groups and the notices they leave.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>

namespace halvo::demo {

// ---- agents, tasks, approvals

Reply DemoService::agents(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("agents"), arrayOf(account.agents)}});
}

Reply DemoService::createAgent(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    const QString name = stringOf(body, "name").trimmed();
    // Measured after trimming, so a name of spaces is refused; 30 characters still pass.
    if (name.isEmpty() || name.size() > 30)
        return checkDetails(request);
    // The whole body is handed on, so further fields the client sends reach addAgent too. Only the
    // name is replaced, by its trimmed form.
    QJsonObject agent = body;
    agent.insert(QStringLiteral("name"), name);
    // Set after the checks, so a refused request leaves the onboarding open.
    account.onboardingCompleted = true;
    return Reply::json(201, addAgent(account, agent));
}

// Merges the body into the agent: fields that are sent replace or extend the stored ones, and the
// others stay as they are.
Reply DemoService::changeAgent(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.agents, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    QJsonObject &agent = account.agents[index];
    const QJsonObject body = bodyOf(request);
    // These three keys are skipped without an error. Other methods find the agent by its id and
    // its chat by conversationId, so a client that sends back a whole agent must not alter them.
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1String("id") && it.key() != QLatin1String("conversationId")
            && it.key() != QLatin1String("unread"))
            agent.insert(it.key(), it.value());
    return Reply::json(200, agent);
}

// Ends the agent's running answers first, then removes its chat, the agent, and its files, tasks
// and approvals.
Reply DemoService::deleteAgent(const Request &request, Account &account)
{
    const QString id = pathSegment(request, 2);
    const qsizetype index = indexById(account.agents, id);
    if (index < 0)
        return notFound(request);
    // Read before removeAt, because afterwards the index points to the next agent or past the end.
    const QString conversationId = account.agents[index].value(u"conversationId").toString();
    // The turns are cancelled but stay in the list. As cancelled turns, they no longer count in
    // tokenUsage.
    for (auto it = _state.turns.begin(); it != _state.turns.end(); ++it)
        if (it->conversationId == conversationId)
            it->run->cancel();
    _state.conversations.remove(conversationId);
    account.agents.removeAt(index);
    // File keys start with the agent's id and a slash. The slash belongs to the test: without it,
    // deleting "agent-1" would also remove the files of "agent-12".
    account.files.removeIf([&id](const auto &file) { return file.key().startsWith(id + QLatin1Char('/')); });
    const auto ofAgent = [&id](const QJsonObject &record) { return record.value(u"agentId").toString() == id; };
    account.tasks.removeIf(ofAgent);
    account.approvals.removeIf(ofAgent);
    return ok();
}

// The agent, its files and its settings stay untouched; just the unfinished turns of its chat are
// affected.
Reply DemoService::resetAgent(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.agents, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    const QString conversationId = account.agents[index].value(u"conversationId").toString();
    // Running answers end; the chat's history stays. A stopped question
    // leaves the history as with Stop: the app keeps its own copy of it.
    Conversation &chat = _state.conversations[conversationId];
    for (Turn &turn : _state.turns) {
        // Finished turns are skipped, so their questions and answers remain in the history.
        if (turn.conversationId != conversationId || turn.run->finished())
            continue;
        turn.run->cancel();
        // The index is negative when the question is no longer among the messages; the turn is
        // then cancelled without a withdrawn question.
        const qsizetype question = indexById(chat.messages, turn.userMessageId);
        // takeAt moves the message from the chat into the turn, so it is kept there.
        if (question >= 0)
            turn.withdrawnQuestion = chat.messages.takeAt(question);
    }
    return ok();
}

// An upload lands in the agent's folder under its own name; the same name again replaces it.
Reply DemoService::uploadFile(const Request &request, Account &account, const QString &agentId)
{
    // Decoded fully before the check below, so that a slash sent as %2F is seen as a slash and
    // refused.
    const QString folder = request.query.queryItemValue(QStringLiteral("folder"), QUrl::FullyDecoded);
    const QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    // Accepts a single path segment. "a/b", "." and ".." are refused, which keeps the stored key
    // in the form agent/folder/name.
    const auto plain = [](const QString &part) {
        return !part.isEmpty() && !part.contains(QLatin1Char('/')) && part != QLatin1String(".")
            && part != QLatin1String("..");
    };
    if (!plain(folder) || !plain(name) || request.body.isEmpty())
        return checkDetails(request);
    // The limit is 20 * 1024 * 1024 = 20,971,520 bytes; a file of exactly this size still passes.
    if (request.body.size() > 20 * 1024 * 1024)
        return refusal(request, 413, QStringLiteral("Die Datei ist zu groß."), QStringLiteral("The file is too large."));
    const QString path = folder + QLatin1Char('/') + name;
    // The key starts with the agent's id, by which deleteAgent finds the files again. The answer
    // names the path without it.
    account.files.insert(agentId + QLatin1Char('/') + path, request.body);
    return Reply::json(201, QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}});
}

// ---- tool groups and notices

Reply DemoService::toolGroups(const Request &request, Account &account, const QString &agentId)
{
    // An agent without an entry gives an empty set, and so all its groups are available.
    const QSet<QString> toConnect = account.toolsToConnect.value(agentId);
    const QString connectFirst = inEnglish(request) ? QStringLiteral("Connect a mailbox first.")
                                                    : QStringLiteral("Verbinde zuerst ein Postfach.");
    // Builds one group, with its id doubling as its single tool. The approval flag is false unless
    // given, and here mail.send alone sets it.
    const auto group = [&toConnect, &connectFirst](const char *id, const char *label, QStringList keywords, bool approval = false) {
        QJsonObject group{{QStringLiteral("id"), QLatin1String(id)},
                          {QStringLiteral("label"), QLatin1String(label)},
                          {QStringLiteral("tools"), QJsonArray{QLatin1String(id)}},
                          {QStringLiteral("keywords"), QJsonArray::fromStringList(keywords)},
                          {QStringLiteral("status"), QStringLiteral("AVAILABLE")},
                          {QStringLiteral("requiresApproval"), approval}};
        // insert replaces the status set above. The hint in "fix" exists just for a disconnected
        // group, in the language of the request.
        if (toConnect.contains(QLatin1String(id))) {
            group.insert(QStringLiteral("status"), QStringLiteral("DISCONNECTED"));
            group.insert(QStringLiteral("fix"), connectFirst);
        }
        return group;
    };
    // The list is the same for every agent; what differs is the status. Keywords come in English
    // and German, whatever the language of the request.
    const QJsonArray groups{
        group("web.search", "Web search", {QStringLiteral("search"), QStringLiteral("suche"), QStringLiteral("web")}),
        group("web.fetch", "Read web page", {QStringLiteral("link"), QStringLiteral("website"), QStringLiteral("webseite")}),
        group("research", "Deep research", {QStringLiteral("research"), QStringLiteral("recherche")}),
        group("halvo.calendar", "Halvo calendar",
              {QStringLiteral("calendar"), QStringLiteral("kalender"), QStringLiteral("meeting"), QStringLiteral("termin")}),
        group("mail.send", "Send e-mail", {QStringLiteral("mail"), QStringLiteral("e-mail")}, true),
        group("pdf", "Create PDF", {QStringLiteral("pdf")}),
    };
    return Reply::json(200, QJsonObject{{QStringLiteral("groups"), groups}});
}

Reply DemoService::notices(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("notifications"), arrayOf(account.notices)}});
}

// Opening a notice reads it: it leaves the list, and the app opens its agent's chat.
Reply DemoService::openNotice(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.notices, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    // takeAt removes the notice and returns it in one step, so opening the same notice again is
    // answered with notFound.
    const QJsonValue agentId = account.notices.takeAt(index).value(u"agentId");
    return Reply::json(200, QJsonObject{{QStringLiteral("agentId"), agentId}});
}

} // namespace halvo::demo
