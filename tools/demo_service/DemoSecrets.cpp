// The credentials, mailbox and Google link of an agent. The demo keeps no
// secret value at all: it records that one was stored, as the real service
// answers it (never with the value).
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace halvo::demo {

namespace {

// Builds an entry as the client gets to see it: there is no field for the secret, so a caller has
// nowhere to put one. A new entry starts out connected.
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
            // The earlier entry's id wins over the one just drawn, so an id the client already
            // holds still finds the entry after the secret is stored again. Its place in the list
            // stays too.
            entry.insert(QStringLiteral("id"), known.value(u"id"));
            known = entry;
            return;
        }
    entries << entry;
}

} // namespace

void DemoService::addSecretsRoutes()
{
    // The newest route wins: the general item path first, the named ones after it.
    routeAgent(QStringLiteral("GET"), QStringLiteral("/credentials"), &DemoService::credentialList);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/credentials"), &DemoService::storeCredential);
    // This pattern also matches "mailbox": added after the named route below, it would win and
    // send the mailbox's DELETE to revokeCredential.
    routeAgent(QStringLiteral("DELETE"), QStringLiteral("/credentials/[^/]+"),
                &DemoService::revokeCredential);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/credentials/mailbox"),
                &DemoService::connectMailbox);
    routeAgent(QStringLiteral("DELETE"), QStringLiteral("/credentials/mailbox"),
                &DemoService::disconnectMailbox);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/credentials/google/start"),
                &DemoService::startGoogle);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/credentials/google/copy"),
                &DemoService::copyGoogle);
    // The two pages are opened in a browser, outside the agent routes. Their handlers get just the
    // request, and the state in its query leads back to the account and the agent.
    route(QStringLiteral("GET"), QStringLiteral("/demo/google/consent"), &DemoService::googleConsent);
    route(QStringLiteral("GET"), QStringLiteral("/demo/google/done"), &DemoService::googleConsentDone);
}

Reply DemoService::credentialList(const Request &, Account &account, const QString &agentId)
{
    // value() reads without adding an empty list for an agent that has no credentials yet. Revoked
    // entries are in the answer too, with connected false.
    return Reply::json(
        200, QJsonObject{{QStringLiteral("credentials"), arrayOf(account.credentials.byAgent.value(agentId))}});
}

Reply DemoService::storeCredential(const Request &request, Account &account, const QString &agentId)
{
    // After the prefix come 1 to 48 characters, the first a capital letter: workspace.API_KEY
    // passes, workspace.apiKey and google.calendar do not. A Google entry therefore comes from the
    // consent page or a copy, not from here.
    static const QRegularExpression keyRule(QStringLiteral("^workspace\\.[A-Z][A-Z0-9_]{0,47}$"));
    const QJsonObject body = bodyOf(request);
    const QString provider = body.value(u"provider").toString();
    const QString kind = body.value(u"kind").toString();
    // The secret is looked at once, to see that it is not empty, and then dropped. A missing field
    // reads as an empty string and is turned away by the same tests.
    if (!keyRule.match(provider).hasMatch() || body.value(u"secret").toString().isEmpty()
        || (kind != QLatin1String("apiToken") && kind != QLatin1String("password")))
        return checkDetails(request);
    QList<QJsonObject> &entries = account.credentials.byAgent[agentId];
    putCredential(entries, credentialEntry(nextId(QStringLiteral("cred")), provider,
                                           body.value(u"label").toString().left(80), kind));
    return Reply::json(200, QJsonObject{{QStringLiteral("connected"), true}});
}

Reply DemoService::revokeCredential(const Request &request, Account &account, const QString &agentId)
{
    const QString id = pathSegment(request, 4);
    for (QJsonObject &entry : account.credentials.byAgent[agentId])
        if (entry.value(u"id").toString() == id) {
            // Revoking keeps the entry in the list, so a later store for the same provider finds
            // it and connects it again under the same id.
            entry.insert(QStringLiteral("connected"), false);
            return ok();
        }
    return notFound(request);
}

// The demo "signs in" when the password is "demo"; reading fails for the
// reading server "bad.example", so the page's longer message can be seen.
Reply DemoService::connectMailbox(const Request &request, Account &account, const QString &agentId)
{
    const QJsonObject body = bodyOf(request);
    const int port = body.value(u"port").toInt();
    if (port != 465 && port != 587 && port != 2525)
        return refusal(request, 400, QStringLiteral("SMTP-Port muss 465, 587 oder 2525 sein."),
                       QStringLiteral("The SMTP port must be 465, 587 or 2525."));
    const QString host = body.value(u"host").toString();
    const QString user = body.value(u"user").toString();
    if (host.isEmpty() || user.isEmpty())
        return refusal(request, 400, QStringLiteral("SMTP-Server prüfen."), QStringLiteral("Check the SMTP server."));
    if (body.value(u"password").toString() != QLatin1String("demo"))
        return refusal(
            request, 400,
            QStringLiteral("Anmeldung abgelehnt. Benutzername oder Passwort stimmt nicht; bei Gmail oder iCloud "
                           "braucht es ein App-Passwort."),
            QStringLiteral("Sign-in refused. The user name or password is wrong; Gmail and iCloud need an app "
                           "password."));
    // The checks above come before the first change, so a refused mailbox leaves the stored
    // entries as they were.
    QList<QJsonObject> &entries = account.credentials.byAgent[agentId];
    // One form becomes three entries, each with its own provider key: connecting again updates the
    // three in place rather than adding more. Host and user are kept as labels.
    const auto put = [&](const char *key, const QString &label) {
        putCredential(entries, credentialEntry(nextId(QStringLiteral("cred")),
                                               QStringLiteral("workspace.") + QLatin1String(key), label,
                                               QStringLiteral("password")));
    };
    put("SMTP_HOST", host);
    put("SMTP_USER", user);
    // The password's entry has an empty label, since labels go back to the client.
    put("SMTP_PASSWORD", QString());
    const QString imap = body.value(u"imapHost").toString();
    // An unreadable server changes the answer alone; the entries above are already stored and
    // connected.
    const bool readable = imap != QLatin1String("bad.example");
    return Reply::json(200, QJsonObject{{QStringLiteral("connected"), true}, {QStringLiteral("readable"), readable}});
}

Reply DemoService::disconnectMailbox(const Request &, Account &account, const QString &agentId)
{
    // The prefix takes in whatever is stored under SMTP_, also a key that came through
    // storeCredential, such as workspace.SMTP_PORT.
    for (QJsonObject &entry : account.credentials.byAgent[agentId])
        if (entry.value(u"provider").toString().startsWith(QLatin1String("workspace.SMTP_")))
            entry.insert(QStringLiteral("connected"), false);
    return ok();
}

// The start hands out the address of a small page of this service that
// stands in for Google's consent; its button links the agent.
Reply DemoService::startGoogle(const Request &, Account &account, const QString &agentId)
{
    const QString state = QString::number(QRandomGenerator::system()->generate64(), 16);
    // Remembers which agent the consent is for. Each start adds a state of its own, so starts for
    // two agents can be open at the same time.
    account.credentials.googleStarts.insert(state, agentId);
    QUrl page(origin() + QStringLiteral("/demo/google/consent"));
    page.setQuery(QUrlQuery{{QStringLiteral("state"), state}});
    return Reply::json(200, QJsonObject{{QStringLiteral("url"), page.toString(QUrl::FullyEncoded)}});
}

Reply DemoService::copyGoogle(const Request &request, Account &account, const QString &agentId)
{
    const QString from = bodyOf(request).value(u"fromAgentId").toString();
    if (indexById(account.agents, from) < 0)
        return notFound(request);
    // The loop runs over the list that value() returned, so writing to byAgent below does not
    // disturb it, even when an agent copies from itself. A revoked link is passed over and ends in
    // "not found".
    for (const QJsonObject &entry : account.credentials.byAgent.value(from))
        if (entry.value(u"provider") == QLatin1String("google.calendar") && entry.value(u"connected").toBool()) {
            putCredential(account.credentials.byAgent[agentId],
                          credentialEntry(nextId(QStringLiteral("cred")), QStringLiteral("google.calendar"),
                                          entry.value(u"label").toString(), QStringLiteral("apiToken")));
            return ok();
        }
    return notFound(request);
}

Reply DemoService::googleConsent(const Request &request)
{
    const QString state = request.query.queryItemValue(QStringLiteral("state"));
    QUrl done(origin() + QStringLiteral("/demo/google/done"));
    done.setQuery(QUrlQuery{{QStringLiteral("state"), state}});
    // The address stands in an attribute, so it is escaped for HTML on top of its URL encoding.
    // The state is not checked here; the done page does that.
    const QString body = QStringLiteral("<h1>Connect Google</h1>"
                                        "<p>The demo service stands in for Google here: the button links the "
                                        "agent's calendar.</p>"
                                        "<a class=\"button\" id=\"allow\" href=\"%1\">Allow</a>"
                                        "<p class=\"note\">Then go back to Halvo.</p>")
                             .arg(done.toString(QUrl::FullyEncoded).toHtmlEscaped());
    return htmlPage(200, QStringLiteral("Halvo demo: Google"), body);
}

Reply DemoService::googleConsentDone(const Request &request)
{
    const QString state = request.query.queryItemValue(QStringLiteral("state"));
    for (Account &account : _state.accounts) {
        if (!account.credentials.googleStarts.contains(state))
            continue;
        // take() uses the state up, so opening the link a second time gets the 400 page. It is
        // used up as well when the agent has been deleted meanwhile, since the test for that comes
        // after.
        const QString agentId = account.credentials.googleStarts.take(state);
        if (indexById(account.agents, agentId) < 0)
            break;
        putCredential(account.credentials.byAgent[agentId],
                      credentialEntry(nextId(QStringLiteral("cred")), QStringLiteral("google.calendar"),
                                      account.email, QStringLiteral("apiToken")));
        return htmlPage(200, QStringLiteral("Halvo demo: Google"),
                        QStringLiteral("<h1>Google connected</h1><p>Go back to Halvo.</p>"));
    }
    return htmlPage(400, QStringLiteral("Halvo demo: Google"),
                    QStringLiteral("<p>This link is no longer valid. Start again in Halvo.</p>"));
}

} // namespace halvo::demo
