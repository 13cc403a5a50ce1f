// The accounts: registration, sign-in and its lock, codes, passwords, the
// account's token usage, and the sign-in page of the Apple and Google buttons.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

namespace halvo::demo {

namespace {

// The length counts UTF-16 units, and both ends are allowed: 12 and 128 pass, 11 and 129 do not.
// An emoji outside the basic plane counts as two. Registration, reset and change of a password
// share this check.
bool passwordLengthOk(const QString &password)
{
    return password.size() >= 12 && password.size() <= 128;
}

// The texts repeat the limits of passwordLengthOk in words, so a change there must be made here
// too.
Reply badPassword(const Request &request)
{
    return refusal(request, 400, QStringLiteral("Das Passwort muss 12 bis 128 Zeichen lang sein."),
                   QStringLiteral("The password must have 12 to 128 characters."));
}

// Five wrong passwords in a row lock an account's sign-in for a while.
constexpr int signInAttempts = 5;
// addSecs takes plain seconds, so login converts this: 15 minutes become 900. The refusal text in
// login names the 15 minutes as well.
constexpr auto signInLock = std::chrono::minutes(15);
// A code of the sign-in page is exchanged within this time, or not at all.
constexpr auto portalCodeLife = std::chrono::minutes(10);
// Every account's monthly volume.
constexpr qint64 monthlyTokens = 1'000'000;

// The usage period that holds the moment: the calendar month, Berlin time.
struct Period {
    // UTC, and part of the period.
    QDateTime start;
    // UTC, and already the first moment of the next period, so a turn at exactly this time belongs
    // to the next month.
    QDateTime end;
};

// The day is read in Berlin first, because the month can differ from UTC: 22:30 UTC on 30 June is
// 00:30 on 1 July in Berlin. July then runs from 30 June 22:00 UTC to 31 July 22:00 UTC.
Period monthOf(const QDateTime &moment)
{
    const QDate day = moment.toTimeZone(berlin()).date();
    const QDate first(day.year(), day.month(), 1);
    // Both midnights are built in Berlin time before the change to UTC, so a clock change inside
    // the month is counted: March, with its lost hour, has 743 hours and not 744.
    return {QDateTime(first, QTime(0, 0), berlin()).toUTC(), QDateTime(first.addMonths(1), QTime(0, 0), berlin()).toUTC()};
}

// The share of the period that has passed, in percent: what an even pace would have used by now.
double elapsedPercent(const Period &period, const QDateTime &moment)
{
    // Measured in milliseconds from the real bounds, since months differ in length. In a month of
    // 720 hours, 240 hours after the start give 33.3 percent.
    const double length = double(period.start.msecsTo(period.end));
    return std::clamp(100.0 * double(period.start.msecsTo(moment)) / length, 0.0, 100.0);
}

} // namespace

// ---- public account requests

Reply DemoService::version(const Request &)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-service")}});
}

// The checks run in a fixed order: lock, password, confirmation. While the lock holds, even the
// right password is refused with 429. An unknown address and a wrong password get the same 401,
// and the 403 for an unconfirmed account appears after the right password.
Reply DemoService::login(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const auto found = _state.accounts.find(stringOf(body, "email").trimmed().toLower());
    // An invalid lockedUntil means that there is no lock.
    if (found != _state.accounts.end() && found->lockedUntil.isValid()) {
        if (now() < found->lockedUntil)
            return refusal(request, 429, QStringLiteral("Zu viele Anmeldeversuche. Bitte in 15 Minuten erneut versuchen."),
                           QStringLiteral("Too many sign-in attempts. Please try again in 15 minutes."));
        // The lock has run out, so it is cleared and this same request goes on to the password
        // check.
        found->lockedUntil = QDateTime();
    }
    // The test for a missing account must stand first, as the iterator may not be dereferenced at
    // the end.
    if (found == _state.accounts.end() || !passwordMatches(*found, stringOf(body, "password"))) {
        // The fifth wrong password sets the lock but is still answered with 401; the 429 comes
        // from the next request on. The counter goes back to 0 here, so after the lock there are
        // five new attempts.
        if (found != _state.accounts.end() && ++found->failedSignIns >= signInAttempts) {
            found->failedSignIns = 0;
            found->lockedUntil = now().addSecs(std::chrono::seconds(signInLock).count());
        }
        return refusal(request, 401, QStringLiteral("E-Mail oder Passwort stimmt nicht."),
                       QStringLiteral("E-mail or password is wrong."));
    }
    if (!found->confirmed)
        return refusal(request, 403, QStringLiteral("Dein Konto wartet auf Freischaltung."),
                       QStringLiteral("Your account is waiting to be confirmed."));
    // Reached with the right password on a confirmed account, so earlier failures no longer count
    // towards the lock.
    found->failedSignIns = 0;
    return session(*found);
}

// Details are checked first, then the password, then whether the address is taken; nothing is
// stored until all three pass. The address is looked up in lower case, so "Ann@x" and "ann@x"
// count as the same account, while createAccount gets it as typed.
Reply DemoService::registerAccount(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const QString email = stringOf(body, "email").trimmed();
    const QString name = stringOf(body, "name").trimmed();
    const QString password = stringOf(body, "password");
    // The terms must be accepted with a JSON true; a missing value, the text "true" or the number
    // 1 is refused.
    if (!email.contains(QLatin1Char('@')) || name.isEmpty() || body.value(u"acceptTerms") != QJsonValue(true))
        return checkDetails(request);
    if (!passwordLengthOk(password))
        return badPassword(request);
    if (_state.accounts.contains(email.toLower()))
        return refusal(request, 409, QStringLiteral("Für diese E-Mail besteht bereits ein Konto. Bitte anmelden."),
                       QStringLiteral("There is already an account for this e-mail. Please sign in."));
    Account &account = createAccount(email, name, password);
    newCode(account, QStringLiteral("Confirmation"));
    return session(account, 201);
}

Reply DemoService::verifyEmail(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const auto found = _state.accounts.find(stringOf(body, "email").trimmed().toLower());
    // The stored code is empty once it was used. Without the isEmpty test, an empty code in the
    // request would equal it and pass.
    if (found == _state.accounts.end() || found->code.isEmpty() || found->code != stringOf(body, "code").trimmed())
        return badCode(request);
    found->confirmed = true;
    // Clearing the code makes it count once; a second request with it gets badCode.
    found->code.clear();
    return ok();
}

Reply DemoService::resendCode(const Request &request)
{
    // The same answer whether or not there is such an account.
    const auto found = _state.accounts.find(stringOf(bodyOf(request), "email").trimmed().toLower());
    // A confirmed account gets no new code, yet the answer stays the same.
    if (found != _state.accounts.end() && !found->confirmed)
        newCode(*found, QStringLiteral("Confirmation"));
    return ok();
}

// An unknown address gets the same answer as a known one. Unconfirmed accounts are served too,
// because resetPassword confirms the address along the way.
Reply DemoService::forgotPassword(const Request &request)
{
    const auto found = _state.accounts.find(stringOf(bodyOf(request), "email").trimmed().toLower());
    if (found != _state.accounts.end())
        newCode(*found, QStringLiteral("Password reset"));
    return ok();
}

// Works without a session: the code stands in for the old password. It is compared with the same
// field that verifyEmail reads, and an empty stored code is refused as there.
Reply DemoService::resetPassword(const Request &request)
{
    const QJsonObject body = bodyOf(request);
    const auto found = _state.accounts.find(stringOf(body, "email").trimmed().toLower());
    if (found == _state.accounts.end() || found->code.isEmpty() || found->code != stringOf(body, "code").trimmed())
        return badCode(request);
    const QString password = stringOf(body, "password");
    // Checked before the code is cleared, so after a password of the wrong length the user can try
    // again with the same code.
    if (!passwordLengthOk(password))
        return badPassword(request);
    setPassword(*found, password);
    // The code came by mail, so the address is confirmed too.
    found->confirmed = true;
    found->code.clear();
    // The counter and the lock both go, so the user can sign in with the new password at once,
    // even during a running lock.
    found->failedSignIns = 0;
    found->lockedUntil = QDateTime();
    return ok();
}

// ---- the account

Reply DemoService::revoke(const Request &request, Account &)
{
    // Removes the session of the token that came with this request; the account's other sessions
    // stay.
    _state.sessions.remove(bearerToken(request));
    return ok();
}

// The current password is checked before the length of the new one, so a request that has both
// wrong is told about the current one.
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
    // The user has to repeat the account's address as a confirmation; case and surrounding spaces
    // do not matter.
    if (stringOf(bodyOf(request), "email").trimmed().toLower() != account.email.toLower())
        return checkDetails(request);
    // Sessions, conversations and turns name their account by the address in lower case. The key
    // is taken now so that nothing below needs the account itself, whose entry goes last.
    const QString key = account.email.toLower();
    // erase returns the iterator after the removed entry, so the loop steps on by itself only when
    // it keeps one. Stepping past an erased entry would use an invalid iterator.
    for (auto it = _state.sessions.begin(); it != _state.sessions.end();)
        it = it.value() == key ? _state.sessions.erase(it) : std::next(it);
    for (auto it = _state.conversations.begin(); it != _state.conversations.end();)
        it = it->accountEmail == key ? _state.conversations.erase(it) : std::next(it);
    // A new account under the same address starts with no usage.
    for (auto it = _state.turns.begin(); it != _state.turns.end();) {
        // The run is cancelled while the turn still exists, since it is reached through the turn
        // that the next line erases.
        if (it->accountEmail == key)
            it->run->cancel();
        it = it->accountEmail == key ? _state.turns.erase(it) : std::next(it);
    }
    _state.accounts.remove(key);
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
    // A prepared report replaces the counted one, but its two dates are overwritten with the
    // current month, so it does not go stale.
    if (account.usageReport) {
        QJsonObject report = *account.usageReport;
        report.insert(QStringLiteral("periodStart"), isoOf(period.start));
        report.insert(QStringLiteral("resetAt"), isoOf(period.end));
        return Reply::json(200, report);
    }
    const QString key = account.email.toLower();
    qint64 used = 0;
    // Input and output tokens both count, and a turn without usage numbers adds 0. Cancelled turns
    // are left out, and so are those outside the half-open period.
    for (const Turn &turn : std::as_const(_state.turns))
        if (turn.accountEmail == key && !turn.run->cancelled() && turn.startedAt >= period.start
            && turn.startedAt < period.end)
            used += turn.usage.value(u"inputTokens").toInteger() + turn.usage.value(u"outputTokens").toInteger();
    // The percentage is not capped: 250,000 tokens give 25, and 1,200,000 give 120. Next to it,
    // expectedPercentage stays between 0 and 100, so a client can compare the use with an even
    // pace.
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

// ---- the sign-in page of the Apple and Google buttons

Reply DemoService::portalStart(const Request &request)
{
    // A SHA-256 digest has 32 bytes, which make 43 characters in base64url without padding. This
    // is the form that exchangePortalCode computes from the verifier.
    static const QRegularExpression challengeForm(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    // Any path segment other than "apple" is shown as Google.
    const QString provider =
        pathSegment(request, 2) == QLatin1String("apple") ? QStringLiteral("Apple") : QStringLiteral("Google");
    // A missing or non-numeric port leaves portOk false. Port 0 parses well, so it needs its own
    // test below.
    bool portOk = false;
    const uint port = request.query.queryItemValue(QStringLiteral("app_port")).toUInt(&portOk);
    const QString challenge = request.query.queryItemValue(QStringLiteral("app_challenge"));
    if (!portOk || port == 0 || port > 65535 || !challengeForm.match(challenge).hasMatch())
        return htmlPage(400, QStringLiteral("Halvo"),
                        QStringLiteral("<p>This sign-in link is incomplete. Start the sign-in again in Halvo.</p>"));

    // 24 random bytes give 48 hex digits, which need no escaping in the link. The challenge is
    // stored under the code, so that the exchange can tie the two together.
    const QString code = QString::fromLatin1(randomBytes(24).toHex());
    _state.portalCodes.insert(code, {challenge, now().addSecs(std::chrono::seconds(portalCodeLife).count())});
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
    // The code is removed as soon as it is found, before the expiry and the challenge are checked,
    // so a failed exchange uses it up as well. The entry is copied first because erase makes the
    // iterator invalid.
    const std::optional<PortalCode> code = [&]() -> std::optional<PortalCode> {
        const auto found = _state.portalCodes.constFind(stringOf(body, "code"));
        if (found == _state.portalCodes.cend())
            return std::nullopt;
        const PortalCode taken = *found;
        _state.portalCodes.erase(found);
        return taken;
    }();
    const QByteArray digest = QCryptographicHash::hash(stringOf(body, "verifier").toUtf8(), QCryptographicHash::Sha256);
    const QString challenge =
        QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The test for an empty result comes first, as the other two read the entry. At the exact
    // moment of expiry the code is already refused.
    if (!code || now() >= code->expires || challenge != code->challenge)
        return badCode(request);
    // The demo account comes back when it was deleted.
    if (!_state.accounts.contains(demoEmail().toLower()))
        seedDemoAccount(demoEmail(), QStringLiteral("Demo"));
    // The check above has to come first: on a missing key, operator[] would insert an empty
    // account.
    return session(_state.accounts[demoEmail().toLower()]);
}

} // namespace halvo::demo
