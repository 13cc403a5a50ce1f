#include "DemoService.h"

#include "DemoContent.h"
#include "DemoSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <chrono>

#include <utility>

namespace halvo::demo {

namespace {

Reply pleaseSignIn(const Request &request)
{
    return refusal(request, 401, QStringLiteral("Bitte erneut anmelden."), QStringLiteral("Please sign in again."));
}

QByteArray hashOf(const QByteArray &salt, const QString &password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

bool passwordLengthOk(const QString &password)
{
    return password.size() >= 12 && password.size() <= 128;
}

Reply badPassword(const Request &request)
{
    return refusal(request, 400, QStringLiteral("Das Passwort muss 12 bis 128 Zeichen lang sein."),
                   QStringLiteral("The password must have 12 to 128 characters."));
}

Reply busy(const Request &request)
{
    return refusal(request, 409, QStringLiteral("Warte, bis die laufende Antwort oder Aufgabe beendet ist."),
                   QStringLiteral("Wait until the running answer or task has ended."));
}

// Five wrong passwords in a row lock an account's sign-in for a while.
constexpr int signInAttempts = 5;
constexpr auto signInLock = std::chrono::minutes(15);
// A code of the sign-in page is exchanged within this time, or not at all.
constexpr auto portalCodeLife = std::chrono::minutes(10);
// Every account's monthly volume, and the guest allowance.
constexpr qint64 monthlyTokens = 1'000'000;
constexpr qint64 guestTokens = 200'000;
constexpr qint64 guestDailyTokens = 50'000;

// The usage period that holds the moment: the calendar month, Berlin time.
struct Period {
    QDateTime start;
    QDateTime end;
};

Period monthOf(const QDateTime &moment)
{
    const QDate day = moment.toTimeZone(berlin()).date();
    const QDate first(day.year(), day.month(), 1);
    return {QDateTime(first, QTime(0, 0), berlin()).toUTC(), QDateTime(first.addMonths(1), QTime(0, 0), berlin()).toUTC()};
}

// The share of the period that has passed, in percent: what an even pace would have used by now.
double elapsedPercent(const Period &period, const QDateTime &moment)
{
    const double length = double(period.start.msecsTo(period.end));
    return std::clamp(100.0 * double(period.start.msecsTo(moment)) / length, 0.0, 100.0);
}

QString isoOf(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject message(const QString &id, const QString &text, bool fromUser, const QString &createdAt)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("text"), text},
            {QStringLiteral("fromUser"), fromUser},
            {QStringLiteral("createdAt"), createdAt}};
}

} // namespace

DemoService::DemoService(const DemoOptions &options, QTextStream &out, QObject *parent)
    : QObject(parent), _options(options), _out(out), _service(options.port, this)
{
    // A service that runs for hours keeps no record of what it was sent.
    _service.setRecording(false);
    connect(&_service, &FakeAgentService::requestReceived, this, [this](const Request &request) {
        // The path alone: no query, no headers, no body.
        if (_options.logRequests)
            _out << request.method << ' ' << request.path << Qt::endl;
        settleRuns();
    });
    seed();
    addRoutes();
}

QString DemoService::nextId(const QString &prefix)
{
    return QStringLiteral("%1-%2").arg(prefix).arg(++_next);
}

void DemoService::route(const QString &method, const QString &pattern,
                        Reply (DemoService::*handler)(const Request &))
{
    _service.on(method, pattern, [this, handler](const Request &request) { return (this->*handler)(request); });
}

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

void DemoService::routeAgent(const QString &method, const QString &pattern,
                             Reply (DemoService::*handler)(const Request &, Account &, const QString &))
{
    _service.on(method, QStringLiteral("/v1/agents/[^/]+") + pattern, [this, handler](const Request &request) {
        Account *account = accountOf(request);
        if (!account)
            return pleaseSignIn(request);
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

    route(QStringLiteral("GET"), QStringLiteral("/v1/version"), &DemoService::version);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/login"), &DemoService::login);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/register"), &DemoService::registerAccount);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify-email"), &DemoService::verifyEmail);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/resend-code"), &DemoService::resendCode);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/forgot"), &DemoService::forgotPassword);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/reset"), &DemoService::resetPassword);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/guest"), &DemoService::startGuest);
    route(QStringLiteral("POST"), QStringLiteral("/v1/guest/chat"), &DemoService::guestChat);
    route(QStringLiteral("GET"), QStringLiteral("/v1/portal/(apple|google)/start"), &DemoService::portalStart);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/desktop"), &DemoService::exchangePortalCode);

    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/auth/revoke"), &DemoService::revoke);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/account/password"), &DemoService::changePassword);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/account"), &DemoService::deleteAccount);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/devices"), &DemoService::accepted);
    // A guest's token asks for the guest allowance, an account's for the account's volume.
    _service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), [this](const Request &request) {
        if (Guest *guest = guestOf(request))
            return Reply::json(200, guestUsage(*guest));
        Account *account = accountOf(request);
        return account ? tokenUsage(request, *account) : pleaseSignIn(request);
    });
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/guest/import"), &DemoService::importGuestChats);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/notifications"), &DemoService::notices);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/notifications/[^/]+"), &DemoService::openNotice);

    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents"), &DemoService::agents);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents"), &DemoService::createAgent);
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
    for (Turn &turn : _turns) {
        if (turn.recorded || !turn.run->finished())
            continue;
        turn.recorded = true;
        if (turn.run->cancelled())
            continue;
        auto chat = _conversations.find(turn.conversationId);
        if (chat == _conversations.end())
            continue;
        QJsonObject reply = message(turn.replyId, turn.text, false, turn.replyCreatedAt);
        reply.insert(QStringLiteral("usage"), turn.usage);
        chat->messages << reply;
    }
}

DemoService::Account &DemoService::createAccount(const QString &email, const QString &name, const QString &password)
{
    Account &account = _accounts[email.toLower()];
    account = Account();
    account.id = nextId(QStringLiteral("user"));
    account.email = email;
    account.name = name;
    setPassword(account, password);
    return account;
}

void DemoService::setPassword(Account &account, const QString &password)
{
    account.salt = randomBytes(16);
    account.passwordHash = hashOf(account.salt, password);
}

bool DemoService::passwordMatches(const Account &account, const QString &password) const
{
    return hashOf(account.salt, password) == account.passwordHash;
}

QString DemoService::newSession(const Account &account)
{
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    _sessions.insert(token, account.email.toLower());
    return token;
}

DemoService::Account *DemoService::accountOf(const Request &request)
{
    const auto email = _sessions.constFind(bearerToken(request));
    if (email == _sessions.cend())
        return nullptr;
    auto account = _accounts.find(*email);
    return account == _accounts.end() ? nullptr : &account.value();
}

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
    for (auto it = agent.begin(); it != agent.end(); ++it)
        if (stored.contains(it.key()) && it.key() != QLatin1String("id"))
            stored.insert(it.key(), it.value());
    stored.insert(QStringLiteral("conversationId"), conversationId);
    account.agents << stored;
    Conversation &chat = _conversations[conversationId];
    chat.accountEmail = account.email.toLower();
    chat.agentId = id;
    return stored;
}

DemoService::Conversation *DemoService::conversationOf(const Account &account, const QString &conversationId)
{
    auto chat = _conversations.find(conversationId);
    if (chat == _conversations.end() || chat->accountEmail != account.email.toLower())
        return nullptr;
    return &chat.value();
}

QString DemoService::messageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString DemoService::stamp(qint64 laterMs) const
{
    return isoOf(now().addMSecs(laterMs));
}

void DemoService::printCode(const QString &what, const QString &email, const QString &code)
{
    // Framed by blank lines and rules, so that it stands out in the service's output.
    const QString line = QStringLiteral("%1 code for %2: %3").arg(what, email, code);
    const QString rule(line.size() + 4, QLatin1Char('='));
    _out << '\n' << rule << "\n  " << line << '\n' << rule << "\n\n";
    _out.flush();
}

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
    static const QRegularExpression ofAgent(QStringLiteral("^/v1/agents/([^/]+)/"));
    const QRegularExpressionMatch agent = ofAgent.match(request.path);
    if (agent.hasMatch()) {
        const Account *account = accountOf(request);
        if (account && indexById(account->agents, agent.captured(1)) < 0)
            return notFound(request);
    }
    return refusal(request, 404, QStringLiteral("Das bietet der Demo-Dienst noch nicht an."),
                   QStringLiteral("The demo service does not offer this yet."));
}

// ---- public account requests

Reply DemoService::version(const Request &)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-service")}});
}

Reply DemoService::login(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const auto found = _accounts.find(stringOf(body, "email").trimmed().toLower());
    if (found != _accounts.end() && found->lockedUntil.isValid()) {
        if (now() < found->lockedUntil)
            return refusal(request, 429, QStringLiteral("Zu viele Anmeldeversuche. Bitte in 15 Minuten erneut versuchen."),
                           QStringLiteral("Too many sign-in attempts. Please try again in 15 minutes."));
        found->lockedUntil = QDateTime();
    }
    if (found == _accounts.end() || !passwordMatches(*found, stringOf(body, "password"))) {
        if (found != _accounts.end() && ++found->failedSignIns >= signInAttempts) {
            found->failedSignIns = 0;
            found->lockedUntil = now().addSecs(std::chrono::seconds(signInLock).count());
        }
        return refusal(request, 401, QStringLiteral("E-Mail oder Passwort stimmt nicht."),
                       QStringLiteral("E-mail or password is wrong."));
    }
    if (!found->confirmed)
        return refusal(request, 403, QStringLiteral("Dein Konto wartet auf Freischaltung."),
                       QStringLiteral("Your account is waiting to be confirmed."));
    found->failedSignIns = 0;
    return session(*found);
}

Reply DemoService::registerAccount(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const QString email = stringOf(body, "email").trimmed();
    const QString name = stringOf(body, "name").trimmed();
    const QString password = stringOf(body, "password");
    if (!email.contains(QLatin1Char('@')) || name.isEmpty() || body.value(u"acceptTerms") != QJsonValue(true))
        return checkDetails(request);
    if (!passwordLengthOk(password))
        return badPassword(request);
    if (_accounts.contains(email.toLower()))
        return refusal(request, 409, QStringLiteral("Für diese E-Mail besteht bereits ein Konto. Bitte anmelden."),
                       QStringLiteral("There is already an account for this e-mail. Please sign in."));
    Account &account = createAccount(email, name, password);
    newCode(account, QStringLiteral("Confirmation"));
    return session(account, 201);
}

Reply DemoService::verifyEmail(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const auto found = _accounts.find(stringOf(body, "email").trimmed().toLower());
    if (found == _accounts.end() || found->code.isEmpty() || found->code != stringOf(body, "code").trimmed())
        return badCode(request);
    found->confirmed = true;
    found->code.clear();
    return ok();
}

Reply DemoService::resendCode(const Request &request)
{
    // The same answer whether or not there is such an account.
    const auto found = _accounts.find(stringOf(bodyOf(request), "email").trimmed().toLower());
    if (found != _accounts.end() && !found->confirmed)
        newCode(*found, QStringLiteral("Confirmation"));
    return ok();
}

Reply DemoService::forgotPassword(const Request &request)
{
    const auto found = _accounts.find(stringOf(bodyOf(request), "email").trimmed().toLower());
    if (found != _accounts.end())
        newCode(*found, QStringLiteral("Password reset"));
    return ok();
}

Reply DemoService::resetPassword(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const auto found = _accounts.find(stringOf(body, "email").trimmed().toLower());
    if (found == _accounts.end() || found->code.isEmpty() || found->code != stringOf(body, "code").trimmed())
        return badCode(request);
    const QString password = stringOf(body, "password");
    if (!passwordLengthOk(password))
        return badPassword(request);
    setPassword(*found, password);
    // The code came by mail, so the address is confirmed too.
    found->confirmed = true;
    found->code.clear();
    found->failedSignIns = 0;
    found->lockedUntil = QDateTime();
    return ok();
}

// ---- the account

Reply DemoService::revoke(const Request &request, Account &)
{
    _sessions.remove(bearerToken(request));
    return ok();
}

Reply DemoService::changePassword(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    if (!passwordMatches(account, stringOf(body, "currentPassword")))
        return refusal(request, 400, QStringLiteral("Das aktuelle Passwort stimmt nicht."),
                       QStringLiteral("The current password is wrong."));
    if (!passwordLengthOk(stringOf(body, "newPassword")))
        return badPassword(request);
    setPassword(account, stringOf(body, "newPassword"));
    return ok();
}

Reply DemoService::deleteAccount(const Request &request, Account &account)
{
    if (stringOf(bodyOf(request), "email").trimmed().toLower() != account.email.toLower())
        return checkDetails(request);
    const QString key = account.email.toLower();
    for (auto it = _sessions.begin(); it != _sessions.end();)
        it = it.value() == key ? _sessions.erase(it) : std::next(it);
    for (auto it = _conversations.begin(); it != _conversations.end();)
        it = it->accountEmail == key ? _conversations.erase(it) : std::next(it);
    // A new account under the same address starts with no usage.
    for (auto it = _turns.begin(); it != _turns.end();) {
        if (it->accountEmail == key)
            it->run->cancel();
        it = it->accountEmail == key ? _turns.erase(it) : std::next(it);
    }
    _accounts.remove(key);
    return ok();
}

// The account's own turns of the current month (Berlin time) against its volume.
Reply DemoService::tokenUsage(const Request &request, Account &account)
{
    if (account.usageFails)
        return refusal(request, 503, QStringLiteral("Der Verbrauch ist gerade nicht abrufbar."),
                       QStringLiteral("The usage cannot be read right now."));
    const QDateTime moment = now();
    const Period period = monthOf(moment);
    if (account.usageReport) {
        QJsonObject report = *account.usageReport;
        report.insert(QStringLiteral("periodStart"), isoOf(period.start));
        report.insert(QStringLiteral("resetAt"), isoOf(period.end));
        return Reply::json(200, report);
    }
    const QString key = account.email.toLower();
    qint64 used = 0;
    for (const Turn &turn : std::as_const(_turns))
        if (turn.accountEmail == key && !turn.run->cancelled() && turn.startedAt >= period.start
            && turn.startedAt < period.end)
            used += turn.usage.value(u"inputTokens").toInteger() + turn.usage.value(u"outputTokens").toInteger();
    return Reply::json(200, QJsonObject{{QStringLiteral("used"), used},
                                        {QStringLiteral("limit"), monthlyTokens},
                                        {QStringLiteral("percentage"), 100.0 * double(used) / double(monthlyTokens)},
                                        {QStringLiteral("expectedPercentage"), elapsedPercent(period, moment)},
                                        {QStringLiteral("periodStart"), isoOf(period.start)},
                                        {QStringLiteral("resetAt"), isoOf(period.end)}});
}

Reply DemoService::accepted(const Request &, Account &)
{
    return ok();
}

// ---- agents, tasks, approvals

Reply DemoService::agents(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("agents"), arrayOf(account.agents)}});
}

Reply DemoService::createAgent(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    const QString name = stringOf(body, "name").trimmed();
    if (name.isEmpty() || name.size() > 30)
        return checkDetails(request);
    QJsonObject agent = body;
    agent.insert(QStringLiteral("name"), name);
    account.onboardingCompleted = true;
    return Reply::json(201, addAgent(account, agent));
}

Reply DemoService::changeAgent(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.agents, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    QJsonObject &agent = account.agents[index];
    const QJsonObject body = bodyOf(request);
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1String("id") && it.key() != QLatin1String("conversationId")
            && it.key() != QLatin1String("unread"))
            agent.insert(it.key(), it.value());
    return Reply::json(200, agent);
}

Reply DemoService::deleteAgent(const Request &request, Account &account)
{
    const QString id = pathSegment(request, 2);
    const qsizetype index = indexById(account.agents, id);
    if (index < 0)
        return notFound(request);
    const QString conversationId = account.agents[index].value(u"conversationId").toString();
    for (auto it = _turns.begin(); it != _turns.end(); ++it)
        if (it->conversationId == conversationId)
            it->run->cancel();
    _conversations.remove(conversationId);
    account.agents.removeAt(index);
    account.files.removeIf([&id](const auto &file) { return file.key().startsWith(id + QLatin1Char('/')); });
    const auto ofAgent = [&id](const QJsonObject &record) { return record.value(u"agentId").toString() == id; };
    account.tasks.removeIf(ofAgent);
    account.approvals.removeIf(ofAgent);
    return ok();
}

Reply DemoService::resetAgent(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.agents, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    const QString conversationId = account.agents[index].value(u"conversationId").toString();
    // Running answers end; the chat's history stays. A stopped question
    // leaves the history as with Stop: the app keeps its own copy of it.
    Conversation &chat = _conversations[conversationId];
    for (Turn &turn : _turns) {
        if (turn.conversationId != conversationId || turn.run->finished())
            continue;
        turn.run->cancel();
        const qsizetype question = indexById(chat.messages, turn.userMessageId);
        if (question >= 0)
            turn.withdrawnQuestion = chat.messages.takeAt(question);
    }
    return ok();
}

// An upload lands in the agent's folder under its own name; the same name again replaces it.
Reply DemoService::uploadFile(const Request &request, Account &account, const QString &agentId)
{
    const QString folder = request.query.queryItemValue(QStringLiteral("folder"), QUrl::FullyDecoded);
    const QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const auto plain = [](const QString &part) {
        return !part.isEmpty() && !part.contains(QLatin1Char('/')) && part != QLatin1String(".")
            && part != QLatin1String("..");
    };
    if (!plain(folder) || !plain(name) || request.body.isEmpty())
        return checkDetails(request);
    if (request.body.size() > 20 * 1024 * 1024)
        return refusal(request, 413, QStringLiteral("Die Datei ist zu groß."), QStringLiteral("The file is too large."));
    const QString path = folder + QLatin1Char('/') + name;
    account.files.insert(agentId + QLatin1Char('/') + path, request.body);
    return Reply::json(201, QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}});
}

Reply DemoService::tasks(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("tasks"), arrayOf(account.tasks)}});
}

Reply DemoService::addTask(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    const QString title = stringOf(body, "title").trimmed();
    if (title.size() < 2 || title.size() > 300 || indexById(account.agents, stringOf(body, "agentId")) < 0)
        return checkDetails(request);
    const QString due = stringOf(body, "due").trimmed();
    const QJsonObject task{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                           {QStringLiteral("agentId"), stringOf(body, "agentId")},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("due"), due.isEmpty() ? QStringLiteral("Today") : due},
                           {QStringLiteral("status"), QStringLiteral("planned")}};
    account.tasks << task;
    return Reply::json(201, task);
}

Reply DemoService::changeTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    const QString status = stringOf(bodyOf(request), "status");
    if (status != QLatin1String("planned") && status != QLatin1String("inProgress") && status != QLatin1String("done"))
        return checkDetails(request);
    account.tasks[index].insert(QStringLiteral("status"), status);
    return Reply::json(200, account.tasks[index]);
}

Reply DemoService::deleteTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    account.tasks.removeAt(index);
    return ok();
}

Reply DemoService::replayTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    account.tasks[index].insert(QStringLiteral("status"), QStringLiteral("inProgress"));
    return Reply::json(200, account.tasks[index]);
}

Reply DemoService::approvals(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("approvals"), arrayOf(account.approvals)}});
}

Reply DemoService::decideApproval(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.approvals, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    QJsonObject &approval = account.approvals[index];
    const QString decision = stringOf(bodyOf(request), "decision");
    if (decision != QLatin1String("approved") && decision != QLatin1String("rejected"))
        return checkDetails(request);
    if (approval.value(u"status").toString() != QLatin1String("pending"))
        return Reply::json(200, QJsonObject{{QStringLiteral("status"), approval.value(u"status")},
                                            {QStringLiteral("executionStatus"), approval.value(u"executionStatus")}});
    const bool approved = decision == QLatin1String("approved");
    approval.insert(QStringLiteral("status"), decision);
    approval.insert(QStringLiteral("executionStatus"),
                    approved ? account.approvalOutcomes.value(approval.value(u"id").toString(), QStringLiteral("succeeded"))
                             : QStringLiteral("not_started"));

    // The agent answers the decision in its chat; the client follows that reaction.
    const qsizetype agent = indexById(account.agents, approval.value(u"agentId").toString());
    if (agent >= 0) {
        Conversation &chat = _conversations[account.agents[agent].value(u"conversationId").toString()];
        const QString subject = approval.value(u"subject").toString();
        chat.messages << message(messageId(),
                                 approved ? QStringLiteral("Done: “%1” is sent.").arg(subject)
                                          : QStringLiteral("All right, I did not send “%1”.").arg(subject),
                                 false, stamp());
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), decision},
                                        {QStringLiteral("executionStatus"), approval.value(u"executionStatus")},
                                        {QStringLiteral("reaction"), QJsonObject{{QStringLiteral("status"),
                                                                                  QStringLiteral("running")}}}});
}

Reply DemoService::approvalReaction(const Request &request, Account &account)
{
    if (indexById(account.approvals, pathSegment(request, 2)) < 0)
        return notFound(request);
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("done")}});
}

// ---- conversations and runs

Reply DemoService::messages(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat)
        return notFound(request);
    // A page of the newest messages before the cursor (the id of the oldest message the client has).
    qsizetype end = chat->messages.size();
    if (request.query.hasQueryItem(QStringLiteral("before"))) {
        end = indexById(chat->messages, request.query.queryItemValue(QStringLiteral("before")));
        if (end < 0)
            return checkDetails(request);
    }
    bool limitOk = false;
    const int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk);
    const qsizetype begin = std::max<qsizetype>(0, end - (limitOk ? std::clamp(limit, 1, 100) : 50));
    QJsonObject answer{{QStringLiteral("messages"), arrayOf(chat->messages.mid(begin, end - begin))}};
    if (begin > 0)
        answer.insert(QStringLiteral("before"), chat->messages[begin].value(u"id"));
    return Reply::json(200, answer);
}

std::shared_ptr<DemoRun> DemoService::startRun(Turn turn, const QString &agentName, const QString &userText)
{
    const QString runId = nextId(QStringLiteral("run"));
    const QString text = demoReply(agentName, userText);
    const QStringList pieces = wordPieces(text);
    const qint64 duration = qint64(pieces.size() + 1) * _options.wordDelayMs;
    turn.replyId = messageId();
    turn.replyCreatedAt = stamp(duration);
    turn.text = text;
    // An agent with tools looks the question up on the web first; the call
    // joins its workspace's log under the answer's run.
    qint64 toolCalls = 0;
    const auto account = _accounts.find(turn.accountEmail);
    const qsizetype agent = account == _accounts.end() ? -1 : indexById(account->agents, turn.agentId);
    if (agent >= 0 && account->agents[agent].value(u"agentType").toString() != QLatin1String("chat")) {
        seedWorkspace(*account, turn.agentId);
        account->toolCalls[turn.agentId]
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("web.search")},
                           {QStringLiteral("input"), QJsonObject{{QStringLiteral("query"), userText.left(120)}}},
                           {QStringLiteral("result"), QJsonObject{{QStringLiteral("results"), 3}}},
                           {QStringLiteral("runId"), runId},
                           {QStringLiteral("createdAt"), stamp()}};
        toolCalls = 1;
    }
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
    QJsonObject reply = message(turn.replyId, text, false, turn.replyCreatedAt);
    reply.insert(QStringLiteral("usage"), turn.usage);
    const QJsonObject done{{QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), turn.userMessageId},
                                                                 {QStringLiteral("createdAt"), turn.userCreatedAt}}},
                           {QStringLiteral("reply"), reply}};
    turn.run = std::make_shared<DemoRun>(runId, pieces, _options.wordDelayMs,
                                         QString::fromUtf8(QJsonDocument(done).toJson(QJsonDocument::Compact)));
    auto run = turn.run;
    _turns.insert(runId, std::move(turn));
    return run;
}

Reply DemoService::sendMessage(const Request &request, Account &account)
{
    const QString conversationId = pathSegment(request, 2);
    Conversation *chat = conversationOf(account, conversationId);
    const qsizetype agent = chat ? indexById(account.agents, chat->agentId) : -1;
    if (agent < 0)
        return notFound(request);
    if (account.agents[agent].value(u"status").toString() == QLatin1String("paused"))
        return refusal(request, 409, QStringLiteral("Der Agent ist pausiert."), QStringLiteral("The agent is paused."));
    const QJsonObject body = bodyOf(request);
    const QString text = stringOf(body, "text").trimmed();
    const QString clientKey = stringOf(body, "clientKey");
    if (text.isEmpty() || text.size() > 1500)
        return checkDetails(request);

    Turn turn;
    turn.accountEmail = account.email.toLower();
    turn.startedAt = now();
    turn.conversationId = conversationId;
    turn.agentId = chat->agentId;
    // A client key the service knows (a turn sent again): the run that still goes
    // on, from its first event; the stored answer; or a new run of a cancelled turn.
    if (const auto known = _turns.find(chat->runByClientKey.value(clientKey)); !clientKey.isEmpty() && known != _turns.end()) {
        if (!known->run->finished())
            return DemoRun::follow(known->run);
        if (!known->run->cancelled())
            return Reply::json(200, known->run->event(known->run->eventCount() - 1).data.toUtf8());
        turn.userMessageId = known->userMessageId;
        turn.userCreatedAt = known->userCreatedAt;
    }
    for (const QString &runId : std::as_const(chat->runByClientKey))
        if (_turns.contains(runId) && !_turns[runId].run->finished())
            return busy(request);
    if (const auto known = _turns.find(chat->runByClientKey.value(clientKey));
        !clientKey.isEmpty() && known != _turns.end() && !known->withdrawnQuestion.isEmpty()) {
        // The stopped question comes back under the id it had.
        chat->messages << std::exchange(known->withdrawnQuestion, QJsonObject());
    } else if (turn.userMessageId.isEmpty()) {
        turn.userMessageId = messageId();
        turn.userCreatedAt = stamp();
        QJsonObject sent = message(turn.userMessageId, text, true, turn.userCreatedAt);
        // The history keeps the pictures and the other files of a message together.
        QJsonArray files = body.value(u"attachments").toArray();
        for (const QJsonValue &file : body.value(u"files").toArray())
            files.append(file);
        if (!files.isEmpty())
            sent.insert(QStringLiteral("attachments"), files);
        chat->messages << sent;
    }
    const auto run = startRun(std::move(turn), account.agents[agent].value(u"name").toString(), text);
    chat->runByClientKey.insert(clientKey.isEmpty() ? run->id() : clientKey, run->id());
    return DemoRun::follow(run);
}

Reply DemoService::storedRequest(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    const auto turn = chat ? _turns.constFind(chat->runByClientKey.value(pathSegment(request, 4))) : _turns.cend();
    if (turn == _turns.cend())
        return notFound(request);
    const DemoRun &run = *turn->run;
    QJsonObject answer{{QStringLiteral("runId"), run.id()},
                       {QStringLiteral("status"), !run.finished()  ? QStringLiteral("running")
                                                  : run.cancelled() ? QStringLiteral("cancelled")
                                                                    : QStringLiteral("done")}};
    if (run.finished() && !run.cancelled()) {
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
    const auto turn = _turns.find(chat->runByClientKey.value(stringOf(bodyOf(request), "clientKey")));
    if (turn == _turns.end() || turn->run->finished())
        return ok();
    turn->run->cancel();
    const qsizetype question = indexById(chat->messages, turn->userMessageId);
    if (question >= 0)
        turn->withdrawnQuestion = chat->messages.takeAt(question);
    return ok();
}

Reply DemoService::context(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat)
        return notFound(request);
    return Reply::json(200, QJsonObject{{QStringLiteral("mode"), chat->contextMode},
                                        {QStringLiteral("messages"), qint64(chat->messages.size())}});
}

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
    QJsonObject marker = message(messageId(), QString(), false, stamp());
    marker.insert(QStringLiteral("contextEvent"), QJsonObject{{QStringLiteral("mode"), action}});
    chat->messages << marker;
    chat->contextMode = action;
    return Reply::json(200, QJsonObject{{QStringLiteral("mode"), action}, {QStringLiteral("contextMarker"), marker}});
}

Reply DemoService::report(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, pathSegment(request, 2));
    if (!chat || indexById(chat->messages, pathSegment(request, 4)) < 0)
        return notFound(request);
    return ok();
}

Reply DemoService::runEvents(const Request &request, Account &account)
{
    const auto turn = _turns.constFind(pathSegment(request, 2));
    if (turn == _turns.cend() || !conversationOf(account, turn->conversationId))
        return notFound(request);
    int after = 0;
    if (request.query.hasQueryItem(QStringLiteral("after"))) {
        bool number = false;
        after = request.query.queryItemValue(QStringLiteral("after")).toInt(&number);
        if (!number || after < 0)
            return checkDetails(request);
    }
    return Reply::text(200, turn->run->replay(after), "text/event-stream");
}

Reply DemoService::runUsage(const Request &request, Account &account)
{
    const QString runId = pathSegment(request, 2);
    const auto turn = _turns.constFind(runId);
    if (turn != _turns.cend()) {
        if (!conversationOf(account, turn->conversationId) || !turn->run->finished() || turn->run->cancelled())
            return notFound(request);
        return Reply::json(200, turn->usage);
    }
    // An answer of the history that the demo started with.
    const QString key = account.email.toLower();
    for (const Conversation &chat : std::as_const(_conversations)) {
        if (chat.accountEmail != key)
            continue;
        for (const QJsonObject &message : chat.messages)
            if (message.value(u"usage")[u"runId"].toString() == runId)
                return Reply::json(200, message.value(u"usage").toObject());
    }
    return notFound(request);
}

} // namespace halvo::demo

namespace halvo::demo {

// ---- guests

DemoService::Guest *DemoService::guestOf(const Request &request)
{
    const auto guest = _guests.find(bearerToken(request));
    return guest == _guests.end() ? nullptr : &guest.value();
}

QJsonObject DemoService::guestUsage(Guest &guest)
{
    // The daily count starts again each day, Berlin time.
    const QDate today = now().toTimeZone(berlin()).date();
    if (guest.day != today) {
        guest.day = today;
        guest.dailyUsed = 0;
    }
    return {{QStringLiteral("used"), guest.used},
            {QStringLiteral("limit"), guestTokens},
            {QStringLiteral("dailyUsed"), guest.dailyUsed},
            {QStringLiteral("dailyLimit"), guestDailyTokens}};
}

void DemoService::countGuestTokens(Guest &guest, qint64 tokens)
{
    guestUsage(guest);
    guest.used += tokens;
    guest.dailyUsed += tokens;
}

Reply DemoService::startGuest(const Request &)
{
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    Guest guest;
    guest.dailyUsed = _options.guestDailyUsedAtStart;
    guest.used = guest.dailyUsed;
    guest.day = now().toTimeZone(berlin()).date();
    _guests.insert(token, guest);
    return Reply::json(200, QJsonObject{{QStringLiteral("token"), token}});
}

// A guest's turn: the whole reply in one answer with the allowance as it
// stands after it. The answer takes about as long as a short streamed reply.
Reply DemoService::guestChat(const Request &request)
{
    Guest *guest = guestOf(request);
    if (!guest)
        return pleaseSignIn(request);
    const QJsonObject body = bodyOf(request);
    const QString text = stringOf(body, "text").trimmed();
    if (text.isEmpty() || text.size() > 1500)
        return checkDetails(request);
    const QJsonObject usage = guestUsage(*guest);
    if (guest->used >= guestTokens || guest->dailyUsed >= guestDailyTokens) {
        const QString german =
            QStringLiteral("Dein Gast-Kontingent ist vorerst aufgebraucht. Mit einem kostenlosen Konto geht es weiter.");
        return Reply::json(429, QJsonObject{{QStringLiteral("error"),
                                             inEnglish(request) ? QStringLiteral("Your guest allowance is used up for now. "
                                                                               "A free account lets you go on.")
                                                              : german},
                                            {QStringLiteral("errorSource"), german},
                                            {QStringLiteral("tokenUsage"), usage}});
    }
    const QString reply = guestReply(text);
    const QStringList pieces = wordPieces(reply);
    qint64 historyLength = 0;
    for (const QJsonValue &message : body.value(u"messages").toArray())
        historyLength += message[u"text"].toString().size();
    countGuestTokens(*guest, 180 + (text.size() + historyLength) / 4 + pieces.size());
    Reply answer = Reply::json(200, QJsonObject{{QStringLiteral("text"), reply},
                                                {QStringLiteral("tokenUsage"), guestUsage(*guest)}});
    answer.headDelayMs = int(std::min<qsizetype>(pieces.size(), 20)) * _options.wordDelayMs;
    return answer;
}

// A guest who signs in brings the guest chats along: each becomes a chat
// agent of the account with its messages as the history.
Reply DemoService::importGuestChats(const Request &request, Account &account)
{
    const QJsonValue chats = bodyOf(request).value(u"chats");
    if (!chats.isArray())
        return checkDetails(request);
    int imported = 0;
    for (const QJsonValue &chat : chats.toArray()) {
        const QJsonArray messages = chat[u"messages"].toArray();
        if (messages.isEmpty() || imported == 20)
            continue;
        const QJsonObject agent = addAgent(account, {{QStringLiteral("name"), QStringLiteral("Halvo")},
                                                     {QStringLiteral("role"), chat[u"title"].toString()},
                                                     {QStringLiteral("avatar"), QStringLiteral("atlas")},
                                                     {QStringLiteral("agentType"), QStringLiteral("chat")}});
        Conversation &conversation = _conversations[agent.value(u"conversationId").toString()];
        const QDateTime start = now().addSecs(-qint64(messages.size()));
        for (qsizetype i = 0; i < messages.size(); ++i)
            conversation.messages << message(messageId(), messages[i][u"text"].toString(),
                                             messages[i][u"fromUser"].toBool(), isoOf(start.addSecs(i)));
        ++imported;
    }
    if (imported > 0)
        account.onboardingCompleted = true;
    return Reply::json(200, QJsonObject{{QStringLiteral("imported"), imported}});
}

// ---- the sign-in page of the Apple and Google buttons

Reply DemoService::portalStart(const Request &request)
{
    static const QRegularExpression challengeForm(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString provider =
        pathSegment(request, 2) == QLatin1String("apple") ? QStringLiteral("Apple") : QStringLiteral("Google");
    bool portOk = false;
    const uint port = request.query.queryItemValue(QStringLiteral("app_port")).toUInt(&portOk);
    const QString challenge = request.query.queryItemValue(QStringLiteral("app_challenge"));
    if (!portOk || port == 0 || port > 65535 || !challengeForm.match(challenge).hasMatch())
        return htmlPage(400, QStringLiteral("Halvo"),
                        QStringLiteral("<p>This sign-in link is incomplete. Start the sign-in again in Halvo.</p>"));

    const QString code = QString::fromLatin1(randomBytes(24).toHex());
    _portalCodes.insert(code, {challenge, now().addSecs(std::chrono::seconds(portalCodeLife).count())});
    const QString back = QStringLiteral("http://127.0.0.1:%1/callback?code=%2").arg(port).arg(code);
    const QString body =
        QStringLiteral("<h1>Sign in with %1</h1>"
                       "<p>The demo service stands in for %1 here: it signs you in to its demo account.</p>"
                       "<a class=\"button\" id=\"continue\" href=\"%2\">Continue as %3</a>"
                       "<p class=\"note\">The button takes you back to Halvo.</p>")
            .arg(provider.toHtmlEscaped(), back.toHtmlEscaped(), demoEmail().toHtmlEscaped());
    return htmlPage(200, QStringLiteral("Halvo demo sign-in"), body);
}

// The code of the sign-in page, with the verifier whose digest went out as the
// challenge; a code counts once, whatever the outcome.
Reply DemoService::exchangePortalCode(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const std::optional<PortalCode> code = [&]() -> std::optional<PortalCode> {
        const auto found = _portalCodes.constFind(stringOf(body, "code"));
        if (found == _portalCodes.cend())
            return std::nullopt;
        const PortalCode taken = *found;
        _portalCodes.erase(found);
        return taken;
    }();
    const QByteArray digest = QCryptographicHash::hash(stringOf(body, "verifier").toUtf8(), QCryptographicHash::Sha256);
    const QString challenge =
        QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (!code || now() >= code->expires || challenge != code->challenge)
        return badCode(request);
    // The demo account comes back when it was deleted.
    if (!_accounts.contains(demoEmail().toLower()))
        seedDemoAccount(demoEmail(), QStringLiteral("Demo"));
    return session(_accounts[demoEmail().toLower()]);
}

// ---- tool groups and notices

Reply DemoService::toolGroups(const Request &request, Account &account, const QString &agentId)
{
    const QSet<QString> toConnect = account.toolsToConnect.value(agentId);
    const QString connectFirst = inEnglish(request) ? QStringLiteral("Connect a mailbox first.")
                                                    : QStringLiteral("Verbinde zuerst ein Postfach.");
    const auto group = [&toConnect, &connectFirst](const char *id, const char *label, QStringList keywords, bool approval = false) {
        QJsonObject group{{QStringLiteral("id"), QLatin1String(id)},
                          {QStringLiteral("label"), QLatin1String(label)},
                          {QStringLiteral("tools"), QJsonArray{QLatin1String(id)}},
                          {QStringLiteral("keywords"), QJsonArray::fromStringList(keywords)},
                          {QStringLiteral("status"), QStringLiteral("AVAILABLE")},
                          {QStringLiteral("requiresApproval"), approval}};
        if (toConnect.contains(QLatin1String(id))) {
            group.insert(QStringLiteral("status"), QStringLiteral("DISCONNECTED"));
            group.insert(QStringLiteral("fix"), connectFirst);
        }
        return group;
    };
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
    const QJsonValue agentId = account.notices.takeAt(index).value(u"agentId");
    return Reply::json(200, QJsonObject{{QStringLiteral("agentId"), agentId}});
}

} // namespace halvo::demo
