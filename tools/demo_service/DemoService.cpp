// What ties the demo service's areas together: the routes of every area
// (each in a Demo*.cpp of its own), the signed-in and agent routes, the
// accounts' sessions and codes, the agents' chats, and the refusal of what the
// demo does not serve. The state it serves is DemoState.h; what it holds at
// start is DemoSeed.cpp.
#include "DemoService.h"

#include "DemoSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

namespace halvo::demo {

namespace {

// The salt bytes come before the UTF-8 form of the password, and the digest covers both.
// setPassword stores what this returns and passwordMatches compares against it, so a change to the
// order, encoding or algorithm has to reach both through this one function.
QByteArray hashOf(const QByteArray &salt, const QString &password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

// The stream is kept as a reference and written to for as long as requests and codes come in, so
// it must outlive this object. The options are copied, the clock function included.
DemoService::DemoService(const DemoOptions &options, QTextStream &out, QObject *parent)
    : QObject(parent), _options(options), _out(out), _service(options.port, this)
{
    // A service that runs for hours keeps no record of what it was sent.
    _service.setRecording(false);
    connect(&_service, &FakeAgentService::requestReceived, this, [this](const Request &request) {
        // The path alone: no query, no headers, no body.
        if (_options.logRequests)
            _out << request.method << ' ' << request.path << Qt::endl;
        // Runs whether or not logging is on: no timer in this class collects finished replies, so
        // each signalled request is the occasion to move them into their chats.
        settleRuns();
    });
    seed();
    addRoutes();
}

QString DemoService::nextId(const QString &prefix)
{
    // One counter serves all prefixes and is raised before use, so a number is not repeated across
    // kinds. With the counter at 4, addAgent gets "agent-5" and then "conversation-6".
    return QStringLiteral("%1-%2").arg(prefix).arg(++_state.next);
}

void DemoService::route(const QString &method, const QString &pattern,
                        Reply (DemoService::*handler)(const Request &))
{
    _service.on(method, pattern, [this, handler](const Request &request) { return (this->*handler)(request); });
}

// The session is resolved anew on each request, so a token taken out of the sessions stops working
// with the next one. The handler gets a reference and needs no null check, because a request
// without an account is answered before it runs.
void DemoService::routeSigned(const QString &method, const QString &pattern,
                              Reply (DemoService::*handler)(const Request &, Account &))
{
    _service.on(method, pattern, [this, handler](const Request &request) {
        Account *account = accountOf(request);
        if (!account)
            return pleaseSignIn(request);
        return (this->*handler)(request, *account);
    });
}

// The sign-in check comes before the agent lookup, so a request without a session learns nothing
// about which agents exist. Handlers may rely on the id belonging to the account.
void DemoService::routeAgent(const QString &method, const QString &pattern,
                             Reply (DemoService::*handler)(const Request &, Account &, const QString &))
{
    _service.on(method, QStringLiteral("/v1/agents/[^/]+") + pattern, [this, handler](const Request &request) {
        Account *account = accountOf(request);
        if (!account)
            return pleaseSignIn(request);
        // Segments count from zero: in "/v1/agents/agent-7/tool-groups", "v1" is 0, "agents" is 1
        // and "agent-7" is 2. The fixed prefix above keeps the id in that place whatever pattern
        // follows.
        const QString agentId = pathSegment(request, 2);
        if (indexById(account->agents, agentId) < 0)
            return notFound(request);
        return (this->*handler)(request, *account, agentId);
    });
}

void DemoService::addRoutes()
{
    // What the demo does not serve gets its refusal; the newest route wins, so
    // this one goes first.
    for (const char *method : {"GET", "POST", "PATCH", "PUT", "DELETE"})
        _service.on(QLatin1String(method), QStringLiteral("/.*"), [this](const Request &request) { return unserved(request); });

    // The routes from here to the desktop exchange work without an account session. Their handlers
    // get the request alone, so whatever a token or code must prove is theirs to check.
    route(QStringLiteral("GET"), QStringLiteral("/v1/version"), &DemoService::version);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/login"), &DemoService::login);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/register"), &DemoService::registerAccount);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify-email"), &DemoService::verifyEmail);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/resend-code"), &DemoService::resendCode);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/forgot"), &DemoService::forgotPassword);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/reset"), &DemoService::resetPassword);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/guest"), &DemoService::startGuest);
    route(QStringLiteral("POST"), QStringLiteral("/v1/guest/chat"), &DemoService::guestChat);
    // Both providers share one handler. Another name in that place does not match and falls
    // through to the refusal of unserved paths.
    route(QStringLiteral("GET"), QStringLiteral("/v1/portal/(apple|google)/start"), &DemoService::portalStart);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/desktop"), &DemoService::exchangePortalCode);

    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/auth/revoke"), &DemoService::revoke);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/account/password"), &DemoService::changePassword);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/account"), &DemoService::deleteAccount);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/devices"), &DemoService::accepted);
    // A guest's token asks for the guest allowance, an account's for the account's volume.
    _service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), [this](const Request &request) {
        // The guest is tried first, and only a token that belongs to no guest is looked up among
        // the account sessions. A request that is neither is asked to sign in.
        if (Guest *guest = guestOf(request))
            return Reply::json(200, guestUsage(*guest));
        Account *account = accountOf(request);
        return account ? tokenUsage(request, *account) : pleaseSignIn(request);
    });
    // Although the path speaks of guests, this needs an account's session, since the handler works
    // on the account given to it.
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/guest/import"), &DemoService::importGuestChats);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/notifications"), &DemoService::notices);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/notifications/[^/]+"), &DemoService::openNotice);

    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents"), &DemoService::agents);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents"), &DemoService::createAgent);
    // This route and the two after it carry an agent id but go through routeSigned, so the id has
    // not been checked against the account when the handler starts. The handler has to look it up
    // itself, unlike those added with routeAgent.
    routeSigned(QStringLiteral("PATCH"), QStringLiteral("/v1/agents/[^/]+"), &DemoService::changeAgent);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/[^/]+"), &DemoService::deleteAgent);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/reset"), &DemoService::resetAgent);
    routeAgent(QStringLiteral("PUT"), QStringLiteral("/files/upload"), &DemoService::uploadFile);
    routeAgent(QStringLiteral("GET"), QStringLiteral("/tool-groups"), &DemoService::toolGroups);

    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/tasks"), &DemoService::tasks);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/tasks"), &DemoService::addTask);
    routeSigned(QStringLiteral("PATCH"), QStringLiteral("/v1/tasks/[^/]+"), &DemoService::changeTask);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/tasks/[^/]+"), &DemoService::deleteTask);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/tasks/[^/]+/replay"), &DemoService::replayTask);

    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/approvals"), &DemoService::approvals);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/approvals/[^/]+/decision"), &DemoService::decideApproval);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/approvals/[^/]+/reaction"), &DemoService::approvalReaction);

    // For the conversation and run routes only the session is checked here. Whether a conversation
    // belongs to the account is what conversationOf answers.
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/conversations/[^/]+/messages"), &DemoService::messages);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/conversations/[^/]+/messages"), &DemoService::sendMessage);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/conversations/[^/]+/requests/[^/]+"),
                &DemoService::storedRequest);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/conversations/[^/]+/cancel"), &DemoService::cancel);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/conversations/[^/]+/context"), &DemoService::context);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/conversations/[^/]+/context"), &DemoService::changeContext);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/conversations/[^/]+/messages/[^/]+/report"),
                &DemoService::report);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/runs/[^/]+/events"), &DemoService::runEvents);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/runs/[^/]+/usage"), &DemoService::runUsage);
    // The areas add their routes last, so where one of their patterns overlaps a pattern above,
    // theirs wins.
    addAgentSettingsRoutes();
    addAccountPageRoutes();
    addTasksRoutes();
    addSecretsRoutes();
    addWorkspaceRoutes();
    addCalendarRoutes();
    addKnowledgeRoutes();
    addPromptRoutes();
}

// A finished reply joins its chat's history, as the service stores it once its run ends.
void DemoService::settleRuns()
{
    for (Turn &turn : _state.turns) {
        // The recorded flag keeps a reply from being appended again on each later request, as
        // turns stay in the list after they finish. Runs still going are left for a later pass.
        if (turn.recorded || !turn.run->finished())
            continue;
        // Set before the checks below, so a cancelled run or one whose chat is gone is also done
        // with and not looked at again.
        turn.recorded = true;
        if (turn.run->cancelled())
            continue;
        // The turn holds only the chat's id, and the chat may have been removed while the reply
        // was running. The reply is then dropped.
        auto chat = _state.conversations.find(turn.conversationId);
        if (chat == _state.conversations.end())
            continue;
        // The message keeps the id and time noted in the turn, not the time of this pass, which
        // can come well after the run ended.
        QJsonObject reply = chatMessage(turn.replyId, turn.text, false, turn.replyCreatedAt);
        reply.insert(QStringLiteral("usage"), turn.usage);
        chat->messages << reply;
    }
}

DemoService::Account &DemoService::createAccount(const QString &email, const QString &name, const QString &password)
{
    // Accounts are keyed by the lower-case address, while the account keeps the spelling it was
    // given. Every lookup has to lower the address first, or a mixed-case one is not found.
    Account &account = _state.accounts[email.toLower()];
    // An address already present has its account replaced by an empty one, agents and code
    // included. A caller that must not lose an existing account has to check before calling.
    account = Account();
    account.id = nextId(QStringLiteral("user"));
    account.email = email;
    account.name = name;
    setPassword(account, password);
    return account;
}

// A fresh 16-byte salt is drawn each time, so setting the same password twice gives different
// hashes. Salt and hash must change together. Sessions already open are not touched here.
void DemoService::setPassword(Account &account, const QString &password)
{
    account.salt = randomBytes(16);
    account.passwordHash = hashOf(account.salt, password);
}

bool DemoService::passwordMatches(const Account &account, const QString &password) const
{
    return hashOf(account.salt, password) == account.passwordHash;
}

// The token is 24 random bytes written as 48 hex characters. It maps to the account's key rather
// than to the account itself, and earlier tokens stay, so one account can be signed in several
// times.
QString DemoService::newSession(const Account &account)
{
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    _state.sessions.insert(token, account.email.toLower());
    return token;
}

// Two lookups, token to address and address to account, and either may fail: a token can outlast
// its account and then counts as not signed in. The pointer leads into the stored accounts, so
// changes through it last, but it should not be kept beyond the request.
DemoService::Account *DemoService::accountOf(const Request &request)
{
    const auto email = _state.sessions.constFind(bearerToken(request));
    if (email == _state.sessions.cend())
        return nullptr;
    auto account = _state.accounts.find(*email);
    return account == _state.accounts.end() ? nullptr : &account.value();
}

// An account has room for one code, whatever it is for, so a new one replaces the last. Printing
// it is how the user gets to see it.
QString DemoService::newCode(Account &account, const QString &what)
{
    account.code = sixDigitCode();
    printCode(what, account.email, account.code);
    return account.code;
}

QJsonObject DemoService::addAgent(Account &account, QJsonObject agent)
{
    const QString id = nextId(QStringLiteral("agent"));
    const QString conversationId = nextId(QStringLiteral("conversation"));
    // The service's own fields win over what the client sent.
    QJsonObject stored{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), QString()},
                       {QStringLiteral("role"), QString()},
                       {QStringLiteral("instructions"), QString()},
                       {QStringLiteral("avatar"), QStringLiteral("emma")},
                       {QStringLiteral("status"), QStringLiteral("active")},
                       {QStringLiteral("memory"), QString()},
                       {QStringLiteral("dreamMemory"), QString()},
                       {QStringLiteral("routine"), QString()},
                       {QStringLiteral("avatarDesign"), QJsonValue::Null},
                       {QStringLiteral("avatarPresetId"), QJsonValue::Null},
                       {QStringLiteral("modelTier"), QStringLiteral("M")},
                       {QStringLiteral("modelId"), QStringLiteral("demo")},
                       {QStringLiteral("modelName"), QStringLiteral("Demo")},
                       {QStringLiteral("agentType"), QStringLiteral("assistant")},
                       {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")},
                       {QStringLiteral("memoryEnabled"), true},
                       {QStringLiteral("monthlyBudgetCents"), 500},
                       {QStringLiteral("promptVersion"), 1}};
    // Only keys among the defaults are taken over, and never the id. Sent {"name": "Ada", "id":
    // "x", "color": "red"}, the agent is named Ada, keeps its generated id and has no color. A
    // sent conversationId is ignored as well, because that key is not in the defaults yet.
    for (auto it = agent.begin(); it != agent.end(); ++it)
        if (stored.contains(it.key()) && it.key() != QLatin1String("id"))
            stored.insert(it.key(), it.value());
    stored.insert(QStringLiteral("conversationId"), conversationId);
    account.agents << stored;
    // The index operator creates the empty chat. Its owner is stored in lower case because
    // conversationOf compares it in that form; otherwise the account could not open its own chat.
    Conversation &chat = _state.conversations[conversationId];
    chat.accountEmail = account.email.toLower();
    chat.agentId = id;
    return stored;
}

// An unknown chat and one of another account both give null, so callers cannot reveal that a
// foreign chat exists.
DemoService::Conversation *DemoService::conversationOf(const Account &account, const QString &conversationId)
{
    auto chat = _state.conversations.find(conversationId);
    if (chat == _state.conversations.end() || chat->accountEmail != account.email.toLower())
        return nullptr;
    return &chat.value();
}

QString DemoService::messageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The offset is added to the service's clock, so 1500 gives a time one and a half seconds ahead
// and a negative value one in the past.
QString DemoService::stamp(qint64 laterMs) const
{
    return isoOf(now().addMSecs(laterMs));
}

void DemoService::printCode(const QString &what, const QString &email, const QString &code)
{
    // Framed by blank lines and rules, so that it stands out in the service's output.
    const QString line = QStringLiteral("%1 code for %2: %3").arg(what, email, code);
    // The line is indented by two spaces, so four extra characters let the rule stand out by two
    // on each side: a line of 40 gets a rule of 44.
    const QString rule(line.size() + 4, QLatin1Char('='));
    _out << '\n' << rule << "\n  " << line << '\n' << rule << "\n\n";
    // Without the flush the code could stay in the stream's buffer while the user is waiting for
    // it.
    _out.flush();
}

// Each call opens a new session, so this is to be called once for a sign-in that has already been
// granted, not to describe an account.
Reply DemoService::session(Account &account, int status)
{
    return Reply::json(status, QJsonObject{{QStringLiteral("token"), newSession(account)},
                                           {QStringLiteral("user"), QJsonObject{
                                                {QStringLiteral("id"), account.id},
                                                {QStringLiteral("name"), account.name},
                                                {QStringLiteral("email"), account.email},
                                                {QStringLiteral("onboardingCompleted"), account.onboardingCompleted}}}});
}

// What the demo does not serve yet: refused with the one text of its own,
// which the app knows and shows in either language. A signed-in request for
// an agent the account does not have is not found, as at the real service.
Reply DemoService::unserved(const Request &request)
{
    // The slash after the id is required: "/v1/agents/agent-9/extra" yields "agent-9", while
    // "/v1/agents/agent-9" does not match and gets the general refusal.
    static const QRegularExpression ofAgent(QStringLiteral("^/v1/agents/([^/]+)/"));
    const QRegularExpressionMatch agent = ofAgent.match(request.path);
    if (agent.hasMatch()) {
        const Account *account = accountOf(request);
        // Without a session nothing is said about the agent, and the request gets the same refusal
        // as any other unserved path.
        if (account && indexById(account->agents, agent.captured(1)) < 0)
            return notFound(request);
    }
    return refusal(request, 404, QStringLiteral("Das bietet der Demo-Dienst noch nicht an."),
                   QStringLiteral("The demo service does not offer this yet."));
}

} // namespace halvo::demo
