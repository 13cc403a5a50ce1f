// The credentials, mailbox and Google link of an agent. The demo keeps no
// secret value at all: it records that one was stored, as the real service
// answers it (never with the value).
#include "DemoService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace halvo::demo {

namespace {

using Request = FakeAgentService::Request;
using Reply = FakeAgentService::Reply;

QString secretsSegment(const Request &request, int index)
{
    return request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(index);
}

Reply secretsRefusal(const Request &request, int status, const QString &german, const QString &english)
{
    const bool inEnglish = request.header("accept-language").startsWith("en");
    return Reply::json(status, QJsonObject{{QStringLiteral("error"), inEnglish ? english : german},
                                          {QStringLiteral("errorSource"), german}});
}

Reply secretsNotFound(const Request &request)
{
    return secretsRefusal(request, 404, QStringLiteral("Nicht gefunden."), QStringLiteral("Not found."));
}

bool hasAgent(const QList<QJsonObject> &agents, const QString &id)
{
    for (const QJsonObject &agent : agents)
        if (agent.value(u"id").toString() == id)
            return true;
    return false;
}

QJsonObject credentialEntry(const QString &id, const QString &provider, const QString &label, const QString &kind)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("provider"), provider},
            {QStringLiteral("label"), label},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("connected"), true}};
}

// Stores a connected entry for `provider`, in place of an earlier one.
void putCredential(QList<QJsonObject> &entries, QJsonObject entry)
{
    for (QJsonObject &known : entries)
        if (known.value(u"provider") == entry.value(u"provider")) {
            entry.insert(QStringLiteral("id"), known.value(u"id"));
            known = entry;
            return;
        }
    entries << entry;
}

QString pageOf(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title><style>"
                          "body{font:18px system-ui;text-align:center;margin-top:20vh;color:#2b2540}"
                          "a.button{display:inline-block;margin-top:24px;padding:12px 28px;border-radius:24px;"
                          "background:#2b2540;color:#fff;text-decoration:none}p.note{font-size:14px;color:#666}"
                          "</style></head><body>%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

} // namespace

void DemoService::addSecretsRoutes()
{
    // The newest route wins: the general item path first, the named ones after it.
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents/[^/]+/credentials"), &DemoService::credentialList);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/credentials"), &DemoService::storeCredential);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/[^/]+/credentials/[^/]+"),
                &DemoService::revokeCredential);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/credentials/mailbox"),
                &DemoService::connectMailbox);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/[^/]+/credentials/mailbox"),
                &DemoService::disconnectMailbox);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/credentials/google/start"),
                &DemoService::startGoogle);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/credentials/google/copy"),
                &DemoService::copyGoogle);
    route(QStringLiteral("GET"), QStringLiteral("/demo/google/consent"), &DemoService::googleConsent);
    route(QStringLiteral("GET"), QStringLiteral("/demo/google/done"), &DemoService::googleConsentDone);
}

Reply DemoService::credentialList(const Request &request, Account &account)
{
    const QString agentId = secretsSegment(request, 2);
    if (!hasAgent(account.agents, agentId))
        return secretsNotFound(request);
    QJsonArray list;
    for (const QJsonObject &entry : account.credentials.byAgent.value(agentId))
        list << entry;
    return Reply::json(200, QJsonObject{{QStringLiteral("credentials"), list}});
}

Reply DemoService::storeCredential(const Request &request, Account &account)
{
    static const QRegularExpression keyRule(QStringLiteral("^workspace\\.[A-Z][A-Z0-9_]{0,47}$"));
    const QString agentId = secretsSegment(request, 2);
    if (!hasAgent(account.agents, agentId))
        return secretsNotFound(request);
    const QJsonObject body = request.json().toObject();
    const QString provider = body.value(u"provider").toString();
    const QString kind = body.value(u"kind").toString();
    if (!keyRule.match(provider).hasMatch() || body.value(u"secret").toString().isEmpty()
        || (kind != QLatin1String("apiToken") && kind != QLatin1String("password")))
        return secretsRefusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
    QList<QJsonObject> &entries = account.credentials.byAgent[agentId];
    putCredential(entries, credentialEntry(nextId(QStringLiteral("cred")), provider,
                                           body.value(u"label").toString().left(80), kind));
    return Reply::json(200, QJsonObject{{QStringLiteral("connected"), true}});
}

Reply DemoService::revokeCredential(const Request &request, Account &account)
{
    const QString agentId = secretsSegment(request, 2);
    if (!hasAgent(account.agents, agentId))
        return secretsNotFound(request);
    const QString id = secretsSegment(request, 4);
    for (QJsonObject &entry : account.credentials.byAgent[agentId])
        if (entry.value(u"id").toString() == id) {
            entry.insert(QStringLiteral("connected"), false);
            return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
        }
    return secretsNotFound(request);
}

// The demo "signs in" when the password is "demo"; reading fails for the
// reading server "bad.example", so the page's longer message can be seen.
Reply DemoService::connectMailbox(const Request &request, Account &account)
{
    const QString agentId = secretsSegment(request, 2);
    if (!hasAgent(account.agents, agentId))
        return secretsNotFound(request);
    const QJsonObject body = request.json().toObject();
    const int port = body.value(u"port").toInt();
    if (port != 465 && port != 587 && port != 2525)
        return secretsRefusal(request, 400, QStringLiteral("SMTP-Port muss 465, 587 oder 2525 sein."),
                              QStringLiteral("SMTP-Port muss 465, 587 oder 2525 sein."));
    const QString host = body.value(u"host").toString();
    const QString user = body.value(u"user").toString();
    if (host.isEmpty() || user.isEmpty())
        return secretsRefusal(request, 400, QStringLiteral("SMTP-Server prüfen."), QStringLiteral("SMTP-Server prüfen."));
    if (body.value(u"password").toString() != QLatin1String("demo"))
        return secretsRefusal(
            request, 400,
            QStringLiteral("Anmeldung abgelehnt. Benutzername oder Passwort stimmt nicht; bei Gmail oder iCloud "
                           "braucht es ein App-Passwort."),
            QStringLiteral("Anmeldung abgelehnt. Benutzername oder Passwort stimmt nicht; bei Gmail oder iCloud "
                           "braucht es ein App-Passwort."));
    QList<QJsonObject> &entries = account.credentials.byAgent[agentId];
    const auto put = [&](const char *key, const QString &label) {
        putCredential(entries, credentialEntry(nextId(QStringLiteral("cred")),
                                               QStringLiteral("workspace.") + QLatin1String(key), label,
                                               QStringLiteral("password")));
    };
    put("SMTP_HOST", host);
    put("SMTP_USER", user);
    put("SMTP_PASSWORD", QString());
    const QString imap = body.value(u"imapHost").toString();
    const bool readable = imap != QLatin1String("bad.example");
    return Reply::json(200, QJsonObject{{QStringLiteral("connected"), true}, {QStringLiteral("readable"), readable}});
}

Reply DemoService::disconnectMailbox(const Request &request, Account &account)
{
    const QString agentId = secretsSegment(request, 2);
    if (!hasAgent(account.agents, agentId))
        return secretsNotFound(request);
    for (QJsonObject &entry : account.credentials.byAgent[agentId])
        if (entry.value(u"provider").toString().startsWith(QLatin1String("workspace.SMTP_")))
            entry.insert(QStringLiteral("connected"), false);
    return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

// The start hands out the address of a small page of this service that
// stands in for Google's consent; its button links the agent.
Reply DemoService::startGoogle(const Request &request, Account &account)
{
    const QString agentId = secretsSegment(request, 2);
    if (!hasAgent(account.agents, agentId))
        return secretsNotFound(request);
    const QString state = QString::number(QRandomGenerator::system()->generate64(), 16);
    account.credentials.googleStarts.insert(state, agentId);
    QUrl page(origin() + QStringLiteral("/demo/google/consent"));
    page.setQuery(QUrlQuery{{QStringLiteral("state"), state}});
    return Reply::json(200, QJsonObject{{QStringLiteral("url"), page.toString(QUrl::FullyEncoded)}});
}

Reply DemoService::copyGoogle(const Request &request, Account &account)
{
    const QString agentId = secretsSegment(request, 2);
    const QString from = request.json().toObject().value(u"fromAgentId").toString();
    if (!hasAgent(account.agents, agentId) || !hasAgent(account.agents, from))
        return secretsNotFound(request);
    for (const QJsonObject &entry : account.credentials.byAgent.value(from))
        if (entry.value(u"provider") == QLatin1String("google.calendar") && entry.value(u"connected").toBool()) {
            putCredential(account.credentials.byAgent[agentId],
                          credentialEntry(nextId(QStringLiteral("cred")), QStringLiteral("google.calendar"),
                                          entry.value(u"label").toString(), QStringLiteral("apiToken")));
            return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
        }
    return secretsNotFound(request);
}

Reply DemoService::googleConsent(const Request &request)
{
    const QString state = request.query.queryItemValue(QStringLiteral("state"));
    QUrl done(origin() + QStringLiteral("/demo/google/done"));
    done.setQuery(QUrlQuery{{QStringLiteral("state"), state}});
    const QString body = QStringLiteral("<h1>Connect Google</h1>"
                                        "<p>The demo service stands in for Google here: the button links the "
                                        "agent's calendar.</p>"
                                        "<a class=\"button\" id=\"allow\" href=\"%1\">Allow</a>"
                                        "<p class=\"note\">Then go back to Halvo.</p>")
                             .arg(done.toString(QUrl::FullyEncoded).toHtmlEscaped());
    return Reply::text(200, pageOf(QStringLiteral("Halvo demo: Google"), body).toUtf8(), "text/html; charset=utf-8");
}

Reply DemoService::googleConsentDone(const Request &request)
{
    const QString state = request.query.queryItemValue(QStringLiteral("state"));
    for (Account &account : _accounts) {
        if (!account.credentials.googleStarts.contains(state))
            continue;
        const QString agentId = account.credentials.googleStarts.take(state);
        if (!hasAgent(account.agents, agentId))
            break;
        putCredential(account.credentials.byAgent[agentId],
                      credentialEntry(nextId(QStringLiteral("cred")), QStringLiteral("google.calendar"),
                                      account.email, QStringLiteral("apiToken")));
        return Reply::text(200,
                           pageOf(QStringLiteral("Halvo demo: Google"),
                                  QStringLiteral("<h1>Google connected</h1><p>Go back to Halvo.</p>"))
                               .toUtf8(),
                           "text/html; charset=utf-8");
    }
    return Reply::text(400,
                       pageOf(QStringLiteral("Halvo demo: Google"),
                              QStringLiteral("<p>This link is no longer valid. Start again in Halvo.</p>"))
                           .toUtf8(),
                       "text/html; charset=utf-8");
}

} // namespace halvo::demo
