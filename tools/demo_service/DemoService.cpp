#include "DemoService.h"

#include "DemoContent.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <utility>

namespace halvo::demo {

namespace {

using Request = FakeAgentService::Request;
using Reply = FakeAgentService::Reply;

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString later(qint64 ms)
{
    return QDateTime::currentDateTimeUtc().addMSecs(ms).toString(Qt::ISODateWithMs);
}

QJsonObject bodyOf(const Request &request)
{
    return request.json().toObject();
}

QString stringOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// The path's segment at the index ("/v1/agents/a-1" has "a-1" at 2).
QString segment(const Request &request, int index)
{
    return request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(index);
}

bool english(const Request &request)
{
    return request.header("accept-language").startsWith("en");
}

// The service's error body: the text in the request's language, with its German wording beside it.
Reply refusal(const Request &request, int status, const QString &german, const QString &englishText)
{
    return Reply::json(status, QJsonObject{{QStringLiteral("error"), english(request) ? englishText : german},
                                          {QStringLiteral("errorSource"), german}});
}

Reply ok()
{
    return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

Reply notFound(const Request &request)
{
    return refusal(request, 404, QStringLiteral("Nicht gefunden."), QStringLiteral("Not found."));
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

Reply badCode(const Request &request)
{
    return refusal(request, 400, QStringLiteral("Der Code ist falsch oder abgelaufen."),
                   QStringLiteral("The code is wrong or has expired."));
}

Reply busy(const Request &request)
{
    return refusal(request, 409, QStringLiteral("Warte, bis die laufende Antwort oder Aufgabe beendet ist."),
                   QStringLiteral("Wait until the running answer or task has ended."));
}

qsizetype indexById(const QList<QJsonObject> &records, const QString &id)
{
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records[i].value(u"id").toString() == id)
            return i;
    return -1;
}

QJsonObject message(const QString &id, const QString &text, bool fromUser, const QString &createdAt)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("text"), text},
            {QStringLiteral("fromUser"), fromUser},
            {QStringLiteral("createdAt"), createdAt}};
}

QJsonArray arrayOf(const QList<QJsonObject> &records)
{
    QJsonArray array;
    for (const QJsonObject &record : records)
        array.append(record);
    return array;
}

} // namespace

QString DemoService::demoEmail()
{
    return QStringLiteral("demo@halvo.test");
}

QString DemoService::demoPassword()
{
    return QStringLiteral("halvo-demo-password");
}

DemoService::DemoService(const DemoOptions &options, QTextStream &out, QObject *parent)
    : QObject(parent), _options(options), _out(out), _service(options.port, this)
{
    // A service that runs for hours keeps no record of what it was sent.
    _service.setRecording(false);
    connect(&_service, &FakeAgentService::requestReceived, this, [this](const Request &request) {
        // The path alone: no query, no headers, no body.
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

void DemoService::seed()
{
    Account &account = createAccount(demoEmail(), QStringLiteral("Demo"), demoPassword());
    account.confirmed = true;
    account.onboardingCompleted = true;

    const QJsonObject mia = addAgent(account, {{QStringLiteral("name"), QStringLiteral("Mia")},
                                               {QStringLiteral("role"), QStringLiteral("Personal assistant")},
                                               {QStringLiteral("avatar"), QStringLiteral("emma")},
                                               {QStringLiteral("agentType"), QStringLiteral("assistant")}});
    const QJsonObject theo = addAgent(account, {{QStringLiteral("name"), QStringLiteral("Theo")},
                                                {QStringLiteral("role"), QStringLiteral("Coding helper")},
                                                {QStringLiteral("avatar"), QStringLiteral("atlas")},
                                                {QStringLiteral("agentType"), QStringLiteral("coding")}});
    const auto history = [this](const QJsonObject &agent, const QStringList &lines) {
        Conversation &chat = _conversations[agent.value(u"conversationId").toString()];
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
        for (qsizetype i = 0; i < lines.size(); ++i)
            chat.messages << message(nextId(QStringLiteral("msg")), lines[i], i % 2 == 0,
                                     start.addSecs(i * 90).toString(Qt::ISODateWithMs));
    };
    history(mia, {QStringLiteral("Can you remind Sam about lunch on Friday?"),
                  QStringLiteral("Sure. I drafted a short mail to Sam; it waits for your approval."),
                  QStringLiteral("Thanks! And keep an eye on my notes this week."),
                  QStringLiteral("I added a task to summarise them on Friday.")});
    history(theo, {QStringLiteral("The parser fails on a carriage return at the end of a chunk."),
                   QStringLiteral("The line feed arrives with the next chunk, so the pair is split. Join the buffer "
                                  "before looking for blank lines; I started a review of the fix.")});

    const QString miaId = mia.value(u"id").toString();
    account.approvals << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("approval"))},
                                     {QStringLiteral("agentId"), miaId},
                                     {QStringLiteral("recipient"), QStringLiteral("sam@example.com")},
                                     {QStringLiteral("subject"), QStringLiteral("Lunch on Friday")},
                                     {QStringLiteral("body"), QStringLiteral("Hi Sam,\n\nare we still on for lunch on "
                                                                             "Friday at noon?\n\nBest")},
                                     {QStringLiteral("tool"), QStringLiteral("mail.send")},
                                     {QStringLiteral("payload"), QJsonObject{}},
                                     {QStringLiteral("executionStatus"), QStringLiteral("not_started")},
                                     {QStringLiteral("status"), QStringLiteral("pending")}};
    account.tasks << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                                 {QStringLiteral("agentId"), miaId},
                                 {QStringLiteral("title"), QStringLiteral("Summarise this week's notes")},
                                 {QStringLiteral("due"), QStringLiteral("Friday")},
                                 {QStringLiteral("status"), QStringLiteral("planned")}};
    account.tasks << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                                 {QStringLiteral("agentId"), theo.value(u"id").toString()},
                                 {QStringLiteral("title"), QStringLiteral("Review the fix of the stream parser")},
                                 {QStringLiteral("due"), QStringLiteral("Today")},
                                 {QStringLiteral("status"), QStringLiteral("inProgress")}};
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
            return refusal(request, 401, QStringLiteral("Bitte erneut anmelden."),
                           QStringLiteral("Please sign in again."));
        return (this->*handler)(request, *account);
    });
}

void DemoService::addRoutes()
{
    // What the demo does not offer (memory, files, calendar, credentials, …) is
    // refused in the service's error body; the newest route wins, so these go first.
    for (const char *method : {"GET", "POST", "PATCH", "PUT", "DELETE"})
        _service.on(QLatin1String(method), QStringLiteral("/.*"), [](const Request &request) {
            return refusal(request, 404, QStringLiteral("Das bietet der Demo-Dienst nicht an."),
                           QStringLiteral("The demo service does not offer this."));
        });
    // Lists of later screens: plausible and empty.
    for (const auto &[pattern, key] : {std::pair{"/v1/notifications", "notifications"},
                                       std::pair{"/v1/device-requests", "requests"},
                                       std::pair{"/v1/shared-memories", "memories"},
                                       std::pair{"/v1/agents/[^/]+/schedules", "schedules"},
                                       std::pair{"/v1/agents/[^/]+/memories", "memories"},
                                       std::pair{"/v1/agents/[^/]+/credentials", "credentials"},
                                       std::pair{"/v1/agents/[^/]+/files", "files"},
                                       std::pair{"/v1/agents/[^/]+/tool-groups", "groups"}}) {
        const QJsonObject empty{{QLatin1String(key), QJsonArray{}}};
        _service.on(QStringLiteral("GET"), QLatin1String(pattern), [this, empty](const Request &request) {
            if (!accountOf(request))
                return refusal(request, 401, QStringLiteral("Bitte erneut anmelden."),
                               QStringLiteral("Please sign in again."));
            return Reply::json(200, empty);
        });
    }

    route(QStringLiteral("GET"), QStringLiteral("/v1/version"), &DemoService::version);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/login"), &DemoService::login);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/register"), &DemoService::registerAccount);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify-email"), &DemoService::verifyEmail);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/resend-code"), &DemoService::resendCode);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/forgot"), &DemoService::forgotPassword);
    route(QStringLiteral("POST"), QStringLiteral("/v1/auth/reset"), &DemoService::resetPassword);

    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"), &DemoService::me);
    routeSigned(QStringLiteral("PATCH"), QStringLiteral("/v1/auth/me"), &DemoService::changeMe);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/auth/revoke"), &DemoService::revoke);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/account/password"), &DemoService::changePassword);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/account"), &DemoService::deleteAccount);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/devices"), &DemoService::accepted);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), &DemoService::tokenUsage);

    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents"), &DemoService::agents);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents"), &DemoService::createAgent);
    routeSigned(QStringLiteral("PATCH"), QStringLiteral("/v1/agents/[^/]+"), &DemoService::changeAgent);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/[^/]+"), &DemoService::deleteAgent);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/reset"), &DemoService::resetAgent);
    routeSigned(QStringLiteral("PUT"), QStringLiteral("/v1/agents/[^/]+/files/upload"), &DemoService::uploadFile);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents/[^/]+/files/download"), &DemoService::downloadFile);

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
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    const auto email = _sessions.constFind(QString::fromLatin1(authorization.mid(7)));
    if (email == _sessions.cend())
        return nullptr;
    auto account = _accounts.find(*email);
    return account == _accounts.end() ? nullptr : &account.value();
}

QString DemoService::newCode(Account &account, const QString &what)
{
    account.code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    _out << what << " code for " << account.email << ": " << account.code << Qt::endl;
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

// ---- public account requests

Reply DemoService::version(const Request &)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-service")}});
}

Reply DemoService::login(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const auto found = _accounts.find(stringOf(body, "email").trimmed().toLower());
    if (found != _accounts.end() && found->failedSignIns >= 5)
        return refusal(request, 429, QStringLiteral("Zu viele Anmeldeversuche. Bitte in 15 Minuten erneut versuchen."),
                       QStringLiteral("Too many sign-in attempts. Please try again in 15 minutes."));
    if (found == _accounts.end() || !passwordMatches(*found, stringOf(body, "password"))) {
        if (found != _accounts.end())
            ++found->failedSignIns;
        return refusal(request, 401, QStringLiteral("E-Mail oder Passwort stimmt nicht."),
                       QStringLiteral("E-mail or password is wrong."));
    }
    if (!found->confirmed)
        return refusal(request, 403, QStringLiteral("Dein Konto wartet auf Freischaltung."),
                       QStringLiteral("Your account is waiting to be confirmed."));
    found->failedSignIns = 0;
    const Account &account = *found;
    return Reply::json(200, QJsonObject{{QStringLiteral("token"), newSession(account)},
                                        {QStringLiteral("user"), QJsonObject{
                                             {QStringLiteral("id"), account.id},
                                             {QStringLiteral("name"), account.name},
                                             {QStringLiteral("email"), account.email},
                                             {QStringLiteral("onboardingCompleted"), account.onboardingCompleted}}}});
}

Reply DemoService::registerAccount(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const QString email = stringOf(body, "email").trimmed();
    const QString name = stringOf(body, "name").trimmed();
    const QString password = stringOf(body, "password");
    if (!email.contains(QLatin1Char('@')) || name.isEmpty() || body.value(u"acceptTerms") != QJsonValue(true))
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    if (!passwordLengthOk(password))
        return badPassword(request);
    if (_accounts.contains(email.toLower()))
        return refusal(request, 409, QStringLiteral("Für diese E-Mail besteht bereits ein Konto. Bitte anmelden."),
                       QStringLiteral("There is already an account for this e-mail. Please sign in."));
    Account &account = createAccount(email, name, password);
    newCode(account, QStringLiteral("Confirmation"));
    return Reply::json(201, QJsonObject{{QStringLiteral("token"), newSession(account)},
                                        {QStringLiteral("user"), QJsonObject{
                                             {QStringLiteral("id"), account.id},
                                             {QStringLiteral("name"), account.name},
                                             {QStringLiteral("email"), account.email},
                                             {QStringLiteral("onboardingCompleted"), false}}}});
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
    return ok();
}

// ---- the account

Reply DemoService::me(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("id"), account.id},
                                        {QStringLiteral("email"), account.email},
                                        {QStringLiteral("name"), account.name},
                                        {QStringLiteral("language"), account.language},
                                        {QStringLiteral("onboardingCompleted"), account.onboardingCompleted}});
}

Reply DemoService::changeMe(const Request &request, Account &account)
{
    const QString language = stringOf(bodyOf(request), "language");
    if (language == QLatin1String("de") || language == QLatin1String("en"))
        account.language = language;
    return me(request, account);
}

Reply DemoService::revoke(const Request &request, Account &)
{
    _sessions.remove(QString::fromLatin1(request.header("authorization").mid(7)));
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
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    const QString key = account.email.toLower();
    for (auto it = _sessions.begin(); it != _sessions.end();)
        it = it.value() == key ? _sessions.erase(it) : std::next(it);
    for (auto it = _conversations.begin(); it != _conversations.end();)
        it = it->accountEmail == key ? _conversations.erase(it) : std::next(it);
    _accounts.remove(key);
    return ok();
}

Reply DemoService::tokenUsage(const Request &, Account &)
{
    qint64 used = 0;
    for (const Turn &turn : _turns)
        used += turn.usage.value(u"inputTokens").toInteger() + turn.usage.value(u"outputTokens").toInteger();
    const qint64 limit = 1'000'000;
    return Reply::json(200, QJsonObject{{QStringLiteral("used"), used},
                                        {QStringLiteral("limit"), limit},
                                        {QStringLiteral("percentage"), 100.0 * double(used) / double(limit)},
                                        {QStringLiteral("expectedPercentage"), 50}});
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
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    QJsonObject agent = body;
    agent.insert(QStringLiteral("name"), name);
    account.onboardingCompleted = true;
    return Reply::json(201, addAgent(account, agent));
}

Reply DemoService::changeAgent(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.agents, segment(request, 2));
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
    const QString id = segment(request, 2);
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
    const qsizetype index = indexById(account.agents, segment(request, 2));
    if (index < 0)
        return notFound(request);
    const QString conversationId = account.agents[index].value(u"conversationId").toString();
    for (auto it = _turns.begin(); it != _turns.end(); ++it)
        if (it->conversationId == conversationId)
            it->run->cancel();
    Conversation &chat = _conversations[conversationId];
    chat.messages.clear();
    chat.contextMode = QStringLiteral("full");
    return ok();
}

// An upload lands in the agent's folder under its own name; the same name again replaces it.
Reply DemoService::uploadFile(const Request &request, Account &account)
{
    const QString agentId = segment(request, 2);
    if (indexById(account.agents, agentId) < 0)
        return notFound(request);
    const QString folder = request.query.queryItemValue(QStringLiteral("folder"), QUrl::FullyDecoded);
    const QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const auto plain = [](const QString &part) {
        return !part.isEmpty() && !part.contains(QLatin1Char('/')) && part != QLatin1String(".")
            && part != QLatin1String("..");
    };
    if (!plain(folder) || !plain(name) || request.body.isEmpty())
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    if (request.body.size() > 20 * 1024 * 1024)
        return refusal(request, 413, QStringLiteral("Die Datei ist zu groß."), QStringLiteral("The file is too large."));
    const QString path = folder + QLatin1Char('/') + name;
    account.files.insert(agentId + QLatin1Char('/') + path, request.body);
    return Reply::json(201, QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}});
}

Reply DemoService::downloadFile(const Request &request, Account &account)
{
    const QString agentId = segment(request, 2);
    const auto file = account.files.constFind(
        agentId + QLatin1Char('/') + request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded));
    if (indexById(account.agents, agentId) < 0 || file == account.files.cend())
        return notFound(request);
    return Reply::text(200, *file, "application/octet-stream");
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
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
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
    const qsizetype index = indexById(account.tasks, segment(request, 2));
    if (index < 0)
        return notFound(request);
    const QString status = stringOf(bodyOf(request), "status");
    if (status != QLatin1String("planned") && status != QLatin1String("inProgress") && status != QLatin1String("done"))
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    account.tasks[index].insert(QStringLiteral("status"), status);
    return Reply::json(200, account.tasks[index]);
}

Reply DemoService::deleteTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, segment(request, 2));
    if (index < 0)
        return notFound(request);
    account.tasks.removeAt(index);
    return ok();
}

Reply DemoService::replayTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, segment(request, 2));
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
    const qsizetype index = indexById(account.approvals, segment(request, 2));
    if (index < 0)
        return notFound(request);
    QJsonObject &approval = account.approvals[index];
    const QString decision = stringOf(bodyOf(request), "decision");
    if (decision != QLatin1String("approved") && decision != QLatin1String("rejected"))
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    if (approval.value(u"status").toString() != QLatin1String("pending"))
        return Reply::json(200, QJsonObject{{QStringLiteral("status"), approval.value(u"status")},
                                            {QStringLiteral("executionStatus"), approval.value(u"executionStatus")}});
    const bool approved = decision == QLatin1String("approved");
    approval.insert(QStringLiteral("status"), decision);
    approval.insert(QStringLiteral("executionStatus"), approved ? QStringLiteral("succeeded") : QStringLiteral("not_started"));

    // The agent answers the decision in its chat; the client follows that reaction.
    const qsizetype agent = indexById(account.agents, approval.value(u"agentId").toString());
    if (agent >= 0) {
        Conversation &chat = _conversations[account.agents[agent].value(u"conversationId").toString()];
        const QString subject = approval.value(u"subject").toString();
        chat.messages << message(nextId(QStringLiteral("msg")),
                                 approved ? QStringLiteral("Done: “%1” is sent.").arg(subject)
                                          : QStringLiteral("All right, I did not send “%1”.").arg(subject),
                                 false, now());
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), decision},
                                        {QStringLiteral("executionStatus"), approval.value(u"executionStatus")},
                                        {QStringLiteral("reaction"), QJsonObject{{QStringLiteral("status"),
                                                                                  QStringLiteral("running")}}}});
}

Reply DemoService::approvalReaction(const Request &request, Account &account)
{
    if (indexById(account.approvals, segment(request, 2)) < 0)
        return notFound(request);
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("done")}});
}

// ---- conversations and runs

Reply DemoService::messages(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, segment(request, 2));
    if (!chat)
        return notFound(request);
    // A page of the newest messages before the cursor (the id of the oldest message the client has).
    qsizetype end = chat->messages.size();
    if (request.query.hasQueryItem(QStringLiteral("before"))) {
        end = indexById(chat->messages, request.query.queryItemValue(QStringLiteral("before")));
        if (end < 0)
            return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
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
    turn.replyId = nextId(QStringLiteral("msg"));
    turn.replyCreatedAt = later(duration);
    turn.text = text;
    turn.usage = QJsonObject{{QStringLiteral("runId"), runId},
                             {QStringLiteral("agentId"), turn.agentId},
                             {QStringLiteral("toolCalls"), 0},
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
    const QString conversationId = segment(request, 2);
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
        return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));

    Turn turn;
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
        turn.userMessageId = nextId(QStringLiteral("msg"));
        turn.userCreatedAt = now();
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
    const Conversation *chat = conversationOf(account, segment(request, 2));
    const auto turn = chat ? _turns.constFind(chat->runByClientKey.value(segment(request, 4))) : _turns.cend();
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
    Conversation *chat = conversationOf(account, segment(request, 2));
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
    const Conversation *chat = conversationOf(account, segment(request, 2));
    if (!chat)
        return notFound(request);
    return Reply::json(200, QJsonObject{{QStringLiteral("mode"), chat->contextMode},
                                        {QStringLiteral("messages"), qint64(chat->messages.size())}});
}

Reply DemoService::changeContext(const Request &request, Account &account)
{
    Conversation *chat = conversationOf(account, segment(request, 2));
    if (!chat)
        return notFound(request);
    const QString action = stringOf(bodyOf(request), "action");
    if (action != QLatin1String("compact") && action != QLatin1String("clear"))
        return refusal(request, 400, QStringLiteral("Kontext-Aktion prüfen."), QStringLiteral("Check the context action."));
    if (action == QLatin1String("compact") && chat->messages.isEmpty())
        return refusal(request, 409, QStringLiteral("Es gibt noch keinen Gesprächskontext zum Komprimieren."),
                       QStringLiteral("There is no conversation context to compress yet."));
    QJsonObject marker = message(nextId(QStringLiteral("msg")), QString(), false, now());
    marker.insert(QStringLiteral("contextEvent"), QJsonObject{{QStringLiteral("mode"), action}});
    chat->messages << marker;
    chat->contextMode = action;
    return Reply::json(200, QJsonObject{{QStringLiteral("mode"), action}, {QStringLiteral("contextMarker"), marker}});
}

Reply DemoService::report(const Request &request, Account &account)
{
    const Conversation *chat = conversationOf(account, segment(request, 2));
    if (!chat || indexById(chat->messages, segment(request, 4)) < 0)
        return notFound(request);
    return ok();
}

Reply DemoService::runEvents(const Request &request, Account &account)
{
    const auto turn = _turns.constFind(segment(request, 2));
    if (turn == _turns.cend() || !conversationOf(account, turn->conversationId))
        return notFound(request);
    int after = 0;
    if (request.query.hasQueryItem(QStringLiteral("after"))) {
        bool number = false;
        after = request.query.queryItemValue(QStringLiteral("after")).toInt(&number);
        if (!number || after < 0)
            return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    }
    return Reply::text(200, turn->run->replay(after), "text/event-stream");
}

Reply DemoService::runUsage(const Request &request, Account &account)
{
    const auto turn = _turns.constFind(segment(request, 2));
    if (turn == _turns.cend() || !conversationOf(account, turn->conversationId) || !turn->run->finished()
        || turn->run->cancelled())
        return notFound(request);
    return Reply::json(200, turn->usage);
}

} // namespace halvo::demo
