/*
 * Reads a sign-in answer into a session, with the token at the top level and the account's fields
 * in the nested "user" object.
 */
#include "domain/AccountSession.h"

#include "domain/JsonRead.h"

namespace halvo {

AccountSession AccountSession::fromJson(const QJsonObject &answer)
{
    const json::Fields f(answer, QString());
    AccountSession session;
    session.token = f.string(u"token");
    const json::Fields user(f.object(u"user"), QStringLiteral("user"));
    session.id = user.string(u"id");
    session.name = user.string(u"name");
    // A missing or non-string email leaves the optional empty instead of failing.
    const QJsonValue email = user.value(u"email");
    if (email.isString())
        session.email = email.toString();
    // Only a JSON true counts; a missing value or the string "true" gives false.
    session.onboardingCompleted = user.value(u"onboardingCompleted") == QJsonValue(true);
    return session;
}

} // namespace halvo
