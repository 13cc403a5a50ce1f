// The requests of the account pages: who the user is and whether their
// e-mail address is confirmed, their name and language, and the address's
// confirmation with a code. Password changes, account deletion and the
// token usage are served with the other account requests.
#include "DemoService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace halvo::demo {
namespace {

using Request = FakeAgentService::Request;
using Reply = FakeAgentService::Reply;

QJsonObject accountBody(const Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

Reply accountRefusal(const Request &request, int status, const QString &german, const QString &english)
{
    const bool inEnglish = request.header("accept-language").startsWith("en");
    return Reply::json(status, QJsonObject{{QStringLiteral("error"), inEnglish ? english : german},
                                           {QStringLiteral("errorSource"), german}});
}

QString sixDigitCode()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

} // namespace

void DemoService::addAccountPageRoutes()
{
    // These answer in place of the plainer ones added before (the newest route wins).
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"), &DemoService::accountPageMe);
    routeSigned(QStringLiteral("PATCH"), QStringLiteral("/v1/auth/me"), &DemoService::changeAccountPageMe);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/account/verify"), &DemoService::confirmAddress);
}

Reply DemoService::accountPageMe(const Request &, Account &account)
{
    // An address still to confirm gets its code when the account page first asks.
    if (!account.address.confirmed && account.address.code.isEmpty()) {
        account.address.code = sixDigitCode();
        printCode(QStringLiteral("E-mail confirmation"), account.email, account.address.code);
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("id"), account.id},
                                        {QStringLiteral("email"), account.email},
                                        {QStringLiteral("name"), account.name},
                                        {QStringLiteral("language"), account.language},
                                        {QStringLiteral("onboardingCompleted"), account.onboardingCompleted},
                                        {QStringLiteral("emailVerified"), account.address.confirmed}});
}

Reply DemoService::changeAccountPageMe(const Request &request, Account &account)
{
    const QJsonObject body = accountBody(request);
    const QString language = body.value(u"language").toString();
    if (language == QLatin1String("de") || language == QLatin1String("en"))
        account.language = language;
    if (body.contains(u"name")) {
        const QString name = body.value(u"name").toString().trimmed();
        if (name.isEmpty() || name.size() > 40)
            return accountRefusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
        account.name = name;
    }
    return accountPageMe(request, account);
}

// {"code"} confirms the address; {} sends a new code.
Reply DemoService::confirmAddress(const Request &request, Account &account)
{
    const QJsonObject body = accountBody(request);
    if (!body.contains(u"code")) {
        if (!account.address.confirmed) {
            account.address.code = sixDigitCode();
            printCode(QStringLiteral("E-mail confirmation"), account.email, account.address.code);
        }
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (account.address.confirmed)
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    const QString code = body.value(u"code").toString().trimmed();
    if (account.address.code.isEmpty() || code != account.address.code)
        return accountRefusal(request, 400, QStringLiteral("Der Code ist falsch oder abgelaufen."),
                              QStringLiteral("The code is wrong or has expired."));
    account.address.confirmed = true;
    account.address.code.clear();
    return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace halvo::demo
