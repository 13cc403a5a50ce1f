// The chats: their history in pages, new turns and their streamed runs, a
// stopped turn, the chat's context, reports and the runs' usage.
#include "DemoService.h"
#include "DemoSupport.h"

#include "DemoContent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <utility>

namespace halvo::demo {

namespace {

// sendMessage answers with this 409 while a run of the same chat is unfinished.
Reply busy(const Request &request)
{
    return refusal(request, 409, QStringLiteral("Warte, bis die laufende Antwort oder Aufgabe beendet ist."),
                   QStringLiteral("Wait until the running answer or task has ended."));
}

} // namespace

// ---- conversations and runs

Reply DemoService::messages(const Request &request, Account &account)
{
    // The lookup goes through the account, so a chat the account does not have gets the same
    // answer as one that does not exist.
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat)
        return notFound(request);
    // A page of the newest messages before the cursor (the id of the oldest message the client has).
    qsizetype end = chat->messages.size();
    // The cursor message itself stays out of the page, because its index becomes the exclusive
    // end. An id that is not in the history is refused and does not fall back to the newest page.
    // The id of the very first message gives end 0 and so an empty page.
    if (request.query.hasQueryItem(QStringLiteral("before"))) {
        end = indexById(chat->messages, request.query.queryItemValue(QStringLiteral("before")));
        if (end < 0)
            return checkDetails(request);
    }
    bool limitOk = false;
    const int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk);
    // A missing or unreadable limit means 50, and a readable one is held to 1 through 100, so 0
    // gives one message and 500 gives a hundred. With 120 messages and no parameters, begin is 70
    // and the page holds indexes 70 to 119. Asking again before message 70 gives 20 to 69, then 0
    // to 19.
    const qsizetype begin = std::max<qsizetype>(0, end - (limitOk ? std::clamp(limit, 1, 100) : 50));
    QJsonObject answer{{QStringLiteral("messages"), arrayOf(chat->messages.mid(begin, end - begin))}};
    // The next cursor is sent only while older messages remain, so its absence tells the client
    // that it has reached the start of the history.
    if (begin > 0)
        answer.insert(QStringLiteral("before"), chat->messages[begin].value(u"id"));
    return Reply::json(200, answer);
}

// Settles the whole turn before the first word goes out: text, reply id, usage and closing event
// are computed here, and the run only plays them back. The caller fills in the account, agent,
// conversation and question ids first, since they are copied into the usage and the closing event.
std::shared_ptr<DemoRun> DemoService::startRun(Turn turn, const QString &agentName, const QString &userText)
{
    const QString runId = nextId(QStringLiteral("run"));
    const QString text = demoReply(agentName, userText);
    const QStringList pieces = wordPieces(text);
    // One delay for each piece and one more: 99 pieces at 40 ms give 4,000 ms. The reply's time
    // stamp and the usage are both derived from this, so they agree with each other.
    const qint64 duration = qint64(pieces.size() + 1) * _options.wordDelayMs;
    turn.replyId = messageId();
    turn.replyCreatedAt = stamp(duration);
    turn.text = text;
    // An agent with tools looks the question up on the web first; the call
    // joins its workspace's log under the answer's run.
    qint64 toolCalls = 0;
    const auto account = _state.accounts.find(turn.accountEmail);
    // A missing account or agent gives -1, which skips the tool call but still starts the run.
    const qsizetype agent = account == _state.accounts.end() ? -1 : indexById(account->agents, turn.agentId);
    if (agent >= 0 && account->agents[agent].value(u"agentType").toString() != QLatin1String("chat")) {
        seedWorkspace(*account, turn.agentId);
        // The run id links the logged call to this answer, and the query keeps at most the first
        // 120 characters of the question.
        account->toolCalls[turn.agentId]
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("web.search")},
                           {QStringLiteral("input"), QJsonObject{{QStringLiteral("query"), userText.left(120)}}},
                           {QStringLiteral("result"), QJsonObject{{QStringLiteral("results"), 3}}},
                           {QStringLiteral("runId"), runId},
                           {QStringLiteral("createdAt"), stamp()}};
        toolCalls = 1;
    }
    // The token counts are estimates: a base of 180 plus a quarter of the question's length in,
    // one per piece out. A question of 400 characters counts as 280 input tokens. The duration is
    // in milliseconds, hence the factor of 1000 for the micros.
    turn.usage = QJsonObject{{QStringLiteral("runId"), runId},
                             {QStringLiteral("agentId"), turn.agentId},
                             {QStringLiteral("toolCalls"), toolCalls},
                             {QStringLiteral("settled"), true},
                             {QStringLiteral("model"), QStringLiteral("demo")},
                             {QStringLiteral("inputTokens"), qint64(180 + userText.size() / 4)},
                             {QStringLiteral("outputTokens"), qint64(pieces.size())},
                             {QStringLiteral("inferenceMicros"), duration * 1000},
                             {QStringLiteral("toolCents"), 0},
                             {QStringLiteral("chargedCents"), 0}};
    QJsonObject reply = chatMessage(turn.replyId, text, false, turn.replyCreatedAt);
    reply.insert(QStringLiteral("usage"), turn.usage);
    // This object travels as the data of the run's last event. sendMessage and storedRequest read
    // it back from there for a finished run, so a change of its keys changes what they answer too.
    const QJsonObject done{{QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), turn.userMessageId},
                                                                 {QStringLiteral("createdAt"), turn.userCreatedAt}}},
                           {QStringLiteral("reply"), reply}};
    turn.run = std::make_shared<DemoRun>(runId, pieces, _options.wordDelayMs,
                                         QString::fromUtf8(QJsonDocument(done).toJson(QJsonDocument::Compact)));
    // The pointer is copied before the turn is moved into the table, as the local turn can't be
    // relied on afterwards. The table and the caller then share the same run.
    auto run = turn.run;
    _state.turns.insert(runId, std::move(turn));
    return run;
}

// The order of the checks matters: a repeated client key is handled before the busy check, so a
// client that resends its running turn joins that run and is not refused. Only then is the
// question put into the history and a new run started.
Reply DemoService::sendMessage(const Request &request, Account &account)
{
    const QString conversationId = pathSegment(request, 2);
    Conversation *chat = conversationOf(account, conversationId);
    // One index covers both failures: an unknown chat, and a chat whose agent is no longer in the
    // account.
    const qsizetype agent = chat ? indexById(account.agents, chat->agentId) : -1;
    if (agent < 0)
        return notFound(request);
    if (account.agents[agent].value(u"status").toString() == QLatin1String("paused"))
        return refusal(request, 409, QStringLiteral("Der Agent ist pausiert."), QStringLiteral("The agent is paused."));
    const QJsonObject body = bodyOf(request);
    const QString text = stringOf(body, "text").trimmed();
    const QString clientKey = stringOf(body, "clientKey");
    // The length is measured after trimming, so a message of nothing but white space is refused
    // and 1500 characters is the longest accepted.
    if (text.isEmpty() || text.size() > 1500)
        return checkDetails(request);

    Turn turn;
    // Lower case, because startRun looks the account up under this form of the address.
    turn.accountEmail = account.email.toLower();
    turn.startedAt = now();
    turn.conversationId = conversationId;
    turn.agentId = chat->agentId;
    // A client key the service knows (a turn sent again): the run that still goes
    // on, from its first event; the stored answer; or a new run of a cancelled turn.
    if (const auto known = _state.turns.find(chat->runByClientKey.value(clientKey)); !clientKey.isEmpty() && known != _state.turns.end()) {
        // Three outcomes for a known key: an unfinished run is followed, a completed one answers
        // with its closing event as plain JSON, and a cancelled one falls through and lends its
        // question's id and time to the new turn. The history thus does not gain a second question
        // in any of them.
        if (!known->run->finished())
            return DemoRun::follow(known->run);
        if (!known->run->cancelled())
            return Reply::json(200, known->run->event(known->run->eventCount() - 1).data.toUtf8());
        turn.userMessageId = known->userMessageId;
        turn.userCreatedAt = known->userCreatedAt;
    }
    // A chat has at most one unfinished run. The check covers the runs under all its client keys,
    // including turns that were sent without a key.
    for (const QString &runId : std::as_const(chat->runByClientKey))
        if (_state.turns.contains(runId) && !_state.turns[runId].run->finished())
            return busy(request);
    // The key is looked up again because the earlier iterator ended with its if statement. The
    // exchange empties the stored question as it is handed back, so it can return to the history
    // only once. It is appended at the end, after anything written since the stop.
    if (const auto known = _state.turns.find(chat->runByClientKey.value(clientKey));
        !clientKey.isEmpty() && known != _state.turns.end() && !known->withdrawnQuestion.isEmpty()) {
        // The stopped question comes back under the id it had.
        chat->messages << std::exchange(known->withdrawnQuestion, QJsonObject());
    } else if (turn.userMessageId.isEmpty()) {
        // Reached only by a new question; a turn that took over the id of a cancelled one already
        // has its message id and adds no second message.
        turn.userMessageId = messageId();
        turn.userCreatedAt = stamp();
        QJsonObject sent = chatMessage(turn.userMessageId, text, true, turn.userCreatedAt);
        // The history keeps the pictures and the other files of a message together.
        QJsonArray files = body.value(u"attachments").toArray();
        for (const QJsonValue &file : body.value(u"files").toArray())
            files.append(file);
        if (!files.isEmpty())
            sent.insert(QStringLiteral("attachments"), files);
        chat->messages << sent;
    }
    // The turn is moved away here, so nothing below may read it.
    const auto run = startRun(std::move(turn), account.agents[agent].value(u"name").toString(), text);
    // A turn without a client key is filed under its own run id, which keeps it visible to the
    // busy check. For a repeated key the entry now points to the new run, and the cancelled one is
    // no longer reached through it.
    chat->runByClientKey.insert(clientKey.isEmpty() ? run->id() : clientKey, run->id());
    return DemoRun::follow(run);
}

// Lets a client find out by its own client key what became of a turn, for example after it lost
// the stream. An unknown chat and an unknown key both end in the same not-found answer.
Reply DemoService::storedRequest(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    const auto turn = chat ? _state.turns.constFind(chat->runByClientKey.value(pathSegment(request, 4))) : _state.turns.cend();
    if (turn == _state.turns.cend())
        return notFound(request);
    const DemoRun &run = *turn->run;
    // A run counts as cancelled or done only once it is finished; until then the status is
    // running.
    QJsonObject answer{{QStringLiteral("runId"), run.id()},
                       {QStringLiteral("status"), !run.finished()  ? QStringLiteral("running")
                                                  : run.cancelled() ? QStringLiteral("cancelled")
                                                                    : QStringLiteral("done")}};
    if (run.finished() && !run.cancelled()) {
        // The ids, text and usage are taken from the closing event, so they equal what the stream
        // delivered. Running and cancelled turns get the status alone.
        const QJsonObject done = QJsonDocument::fromJson(run.event(run.eventCount() - 1).data.toUtf8()).object();
        answer.insert(QStringLiteral("message"), done.value(u"message"));
        answer.insert(QStringLiteral("reply"), done.value(u"reply"));
    }
    return Reply::json(200, answer);
}

// A stopped turn leaves no reply, and its question leaves the history with it:
// the app holds the question under its own id and never learns the service's
// (a cancelled turn carries no ids), so a copy here would show it twice.
Reply DemoService::cancel(const Request &request, Account &account)
{
    Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat)
        return notFound(request);
    const auto turn = _state.turns.find(chat->runByClientKey.value(stringOf(bodyOf(request), "clientKey")));
    // Stopping is harmless to repeat: an unknown key, a finished run and a run stopped before all
    // answer ok and change nothing. A run that completed just before the request keeps its
    // question and reply.
    if (turn == _state.turns.end() || turn->run->finished())
        return ok();
    turn->run->cancel();
    const qsizetype question = indexById(chat->messages, turn->userMessageId);
    // The question is moved into the turn, not deleted, so that sendMessage can put it back under
    // its old id when the same client key comes again.
    if (question >= 0)
        turn->withdrawnQuestion = chat->messages.takeAt(question);
    return ok();
}

Reply DemoService::context(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat)
        return notFound(request);
    // The count includes the markers that changeContext adds, as they are ordinary entries of the
    // history.
    return Reply::json(200, QJsonObject{{QStringLiteral("mode"), chat->contextMode},
                                        {QStringLiteral("messages"), qint64(chat->messages.size())}});
}

// Neither action removes messages: the mode changes and a marker joins the history. Clearing is
// allowed in an empty chat, while compressing one is refused with 409.
Reply DemoService::changeContext(const Request &request, Account &account)
{
    Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat)
        return notFound(request);
    const QString action = stringOf(bodyOf(request), "action");
    if (action != QLatin1String("compact") && action != QLatin1String("clear"))
        return refusal(request, 400, QStringLiteral("Kontext-Aktion prüfen."), QStringLiteral("Check the context action."));
    if (action == QLatin1String("compact") && chat->messages.isEmpty())
        return refusal(request, 409, QStringLiteral("Es gibt noch keinen Gesprächskontext zum Komprimieren."),
                       QStringLiteral("There is no conversation context to compress yet."));
    // The marker is a message with an empty text on the agent's side; its contextEvent sets it
    // apart from a real reply. The same object goes into the history and the answer, so both carry
    // one id.
    QJsonObject marker = chatMessage(messageId(), QString(), false, stamp());
    marker.insert(QStringLiteral("contextEvent"), QJsonObject{{QStringLiteral("mode"), action}});
    chat->messages << marker;
    chat->contextMode = action;
    return Reply::json(200, QJsonObject{{QStringLiteral("mode"), action}, {QStringLiteral("contextMarker"), marker}});
}

// Only checks that the chat and the message exist; the report itself is not stored.
Reply DemoService::report(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat || indexById(chat->messages, pathSegment(request, 4)) < 0)
        return notFound(request);
    return ok();
}

Reply DemoService::runEvents(const Request &request, Account &account)
{
    const auto turn = _state.turns.constFind(pathSegment(request, 2));
    // Run ids are looked up across all accounts, so the conversation must also belong to this one.
    // Someone else's run looks like a missing run.
    if (turn == _state.turns.cend() || !conversationOf(account, turn->conversationId))
        return notFound(request);
    int after = 0;
    if (request.query.hasQueryItem(QStringLiteral("after"))) {
        bool number = false;
        // Without the parameter the replay starts from 0. A negative or unreadable number is
        // refused and not treated as 0.
        after = request.query.queryItemValue(QStringLiteral("after")).toInt(&number);
        if (!number || after < 0)
            return checkDetails(request);
    }
    return Reply::text(200, turn->run->replay(after), "text/event-stream");
}

// Looks among the turns first and then through the stored messages. A known turn is decided in the
// first step: while it runs, or once it is cancelled, the answer is not found and the history is
// not searched.
Reply DemoService::runUsage(const Request &request, Account &account)
{
    const QString runId = pathSegment(request, 2);
    const auto turn = _state.turns.constFind(runId);
    if (turn != _state.turns.cend()) {
        if (!conversationOf(account, turn->conversationId) || !turn->run->finished() || turn->run->cancelled())
            return notFound(request);
        return Reply::json(200, turn->usage);
    }
    // An answer of the history that the demo started with.
    const QString key = account.email.toLower();
    for (const Conversation &chat : std::as_const(_state.conversations)) {
        // Conversations of all accounts share one table, so those of others are skipped before
        // their messages are read.
        if (chat.accountEmail != key)
            continue;
        for (const QJsonObject &message : chat.messages)
            if (message.value(u"usage")[u"runId"].toString() == runId)
                return Reply::json(200, message.value(u"usage").toObject());
    }
    return notFound(request);
}

} // namespace halvo::demo
