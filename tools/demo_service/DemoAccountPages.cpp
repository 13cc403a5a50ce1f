// The requests of the account pages: who the user is and whether their
// e-mail address is confirmed, their name and language, and the address's
// confirmation with a code. Password changes, account deletion and the
// token usage are served with the other account requests.
#include "DemoService.h"
#include "DemoSupport.h"

namespace halvo::demo {

void DemoService::addAccountPageRoutes()
{
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"), &DemoService::me);
    routeSigned(QStringLiteral("PATCH"), QStringLiteral("/v1/auth/me"), &DemoService::changeMe);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/account/verify"), &DemoService::confirmAddress);
}

Reply DemoService::me(const Request &, Account &account)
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

Reply DemoService::changeMe(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    const QString language = body.value(u"language").toString();
    if (language == QLatin1String("de") || language == QLatin1String("en"))
        account.language = language;
    if (body.contains(u"name")) {
        const QString name = body.value(u"name").toString().trimmed();
        if (name.isEmpty() || name.size() > 40)
            return checkDetails(request);
        account.name = name;
    }
    return me(request, account);
}

// {"code"} confirms the address; {} sends a new code.
Reply DemoService::confirmAddress(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    if (!body.contains(u"code")) {
        if (!account.address.confirmed) {
            account.address.code = sixDigitCode();
            printCode(QStringLiteral("E-mail confirmation"), account.email, account.address.code);
        }
        return ok();
    }
    if (account.address.confirmed)
        return ok();
    const QString code = body.value(u"code").toString().trimmed();
    if (account.address.code.isEmpty() || code != account.address.code)
        return badCode(request);
    account.address.confirmed = true;
    account.address.code.clear();
    return ok();
}

} // namespace halvo::demo
