/*
 * Drives a demo service over HTTP and checks what it answers as the clock moves, as accounts
 * change and as requests are malformed. Each test builds its own DemoOnClock, so accounts, tokens,
 * counts and codes do not carry over from one test to the next. A test signs in or starts a guest,
 * sends requests through demo.send or the app's clients, and sets demo.now between them to cross a
 * limit in time. The helpers at the top build credentials, run a chat turn and read the token
 * count. The _data methods supply rows to the test of the same name.
 */
#include "DemoOnClock.h"

#include "application/rules/ChatReplay.h"
#include "data/guest/GuestApi.h"
#include "data/guest/GuestApiException.h"
#include "data/runtime/AgentRuntime.h"
#include "data/signin/DesktopBrowserSignIn.h"
#include "data/signin/Pkce.h"
#include "design/PromptPreparer.h"
#include "domain/ToolGroup.h"
#include "support/AwaitTask.h"
#include "support/EnglishTest.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace halvo;
using namespace halvo::test;
using halvo::demo::DemoOptions;
using halvo::demo::DemoService;

namespace {

// Takes ISO text ending in "Z". Without that suffix Qt would read the time as local, and the
// result would depend on the machine's time zone. Milliseconds may be present or absent; the tests
// pass both forms.
QDateTime utcAt(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// The object is returned by value, so a caller can add fields to it: the registration test inserts
// a name and the accepted terms before sending it.
QJsonObject credentialsOf(const QString &email, const QString &password)
{
    return {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
}

// Sends one message to the agent's chat and reads the stream to its end.
QByteArray chatTurn(const DemoOnClock &demo, const QString &token, const QString &agentName, const QString &text)
{
    // The conversation is looked up by the agent's name on each call. If no agent has that name,
    // the id stays empty and the POST goes to a path with an empty segment, so a caller that
    // relies on the turn should look for "event: done" in the returned body.
    QString conversation;
    // toArray() returns the array by value and the loop keeps it alive, so the temporary answer it
    // came from may be gone before the first pass.
    for (const QJsonValue &agent : demo.send("GET", QStringLiteral("/v1/agents"), {}, token).json().value(u"agents").toArray())
        if (agent[u"name"].toString() == agentName)
            conversation = agent[u"conversationId"].toString();
    return demo.send("POST", QStringLiteral("/v1/conversations/%1/messages").arg(conversation),
                     {{QStringLiteral("text"), text}}, token)
        .body;
}

// A missing or non-numeric "used" comes back as -1, so a failed request cannot pass for an account
// that has spent 0 tokens.
qint64 usedTokens(const DemoOnClock &demo, const QString &token)
{
    return demo.send("GET", QStringLiteral("/v1/usage/tokens"), {}, token).json().value(u"used").toInteger(-1);
}

} // namespace

// The demo service's rules that a user meets only over time or across
// accounts, spoken to over HTTP on the test's clock, and through the app's
// own clients where the app has one for the route.
class DemoServiceRulesTest : public EnglishTest {
    Q_OBJECT
private slots:
    void signInLocksForFifteenMinutes();
    void usageCountsEachAccountsOwnTurnsOfTheMonth();
    // Qt Test pairs a slot with its "_data" slot by name and runs the test once for each row.
    // Rename both together, or the test runs without its rows and QFETCH finds no data.
    void expectedPercentageIsTheMonthsElapsedShare_data();
    void expectedPercentageIsTheMonthsElapsedShare();
    void unknownAgentsAndRoutesNotServed_data();
    void unknownAgentsAndRoutesNotServed();
    void refusalReadsInTheAppsLanguage_data();
    void refusalReadsInTheAppsLanguage();
    void guestChatsAndSpendsItsAllowance();
    void browserSignInEndsWithTheDemoAccount();
    void portalCodeNeedsItsVerifierOnceAndInTime();
    void toolGroupsAndMessageIdsInTheServicesForm();
    void refinesAPromptByItsPurpose_data();
    void refinesAPromptByItsPurpose();
    void promptRefinementRefusesInWords_data();
    void promptRefinementRefusesInWords();
};

// Walks the lock from both sides by moving the clock: five wrong passwords, a refusal up to the
// last second, then the opening. The wording is compared in German because "errorSource" carries
// the service's source text, not the app's translation.
void DemoServiceRulesTest::signInLocksForFifteenMinutes()
{
    DemoOnClock demo;
    const QString email = DemoService::demoEmail();
    const auto signIn = [&](const QString &password) {
        return demo.send("POST", QStringLiteral("/v1/auth/login"), credentialsOf(email, password));
    };
    // The fifth wrong password still answers 401; the lock shows from the sixth attempt on. The
    // checks below depend on exactly five failures here.
    for (int attempt = 1; attempt <= 5; ++attempt)
        QCOMPARE(signIn(QStringLiteral("wrong password %1").arg(attempt)).status, 401);

    // Locked: even the right password is refused, with the text that names the wait.
    const HttpAnswer locked = signIn(DemoService::demoPassword());
    QCOMPARE(locked.status, 429);
    QCOMPARE(locked.json().value(u"errorSource").toString(),
             QStringLiteral("Zu viele Anmeldeversuche. Bitte in 15 Minuten erneut versuchen."));
    // 899 seconds after the lock, one short of the limit. The refused attempts made while locked
    // must not extend the wait, since one more second opens the account.
    demo.now = demo.now.addSecs(15 * 60 - 1);
    QCOMPARE(signIn(DemoService::demoPassword()).status, 429);

    // After 15 minutes the account opens again, and the count of wrong passwords starts afresh.
    demo.now = demo.now.addSecs(1);
    // Four failures stay one below the limit. Had the old five still counted, this run would meet
    // 429 instead of 401. In the second run below, four leftover failures would make its first
    // attempt the fifth and its second a 429.
    for (int attempt = 1; attempt <= 4; ++attempt)
        QCOMPARE(signIn(QStringLiteral("wrong again %1").arg(attempt)).status, 401);
    QCOMPARE(signIn(DemoService::demoPassword()).status, 200);
    // A good sign-in clears the count too.
    for (int attempt = 1; attempt <= 4; ++attempt)
        QCOMPARE(signIn(QStringLiteral("and again %1").arg(attempt)).status, 401);
    QCOMPARE(signIn(DemoService::demoPassword()).status, 200);
}

// Checks two boundaries of the count: the month, which turns at midnight in Berlin, and the
// account, since the second one must stay at 0 while the demo account chats. Both tokens are
// fetched before the clock moves and are used after it.
void DemoServiceRulesTest::usageCountsEachAccountsOwnTurnsOfTheMonth()
{
    DemoOnClock demo;
    // A second account, confirmed with the code the service printed.
    const QString email = QStringLiteral("second@example.com");
    const QString password = QStringLiteral("second account password");
    QJsonObject registration = credentialsOf(email, password);
    registration.insert(QStringLiteral("name"), QStringLiteral("Second"));
    registration.insert(QStringLiteral("acceptTerms"), true);
    QCOMPARE(demo.send("POST", QStringLiteral("/v1/auth/register"), registration).status, 201);
    // The code exists for the test only in the text collected in demo.printed. The pattern names
    // the address, so a code printed for another account would not match, and without a match
    // captured(1) is empty and the next check shows what was printed.
    static const QRegularExpression printedCode(QStringLiteral("Confirmation code for second@example\\.com: (\\d{6})\n"));
    const QString code = printedCode.match(demo.printed).captured(1);
    QVERIFY2(!code.isEmpty(), qPrintable(demo.printed));
    QCOMPARE(demo.send("POST", QStringLiteral("/v1/auth/verify-email"),
                       {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}})
                   .status,
             200);
    const QString second = demo.send("POST", QStringLiteral("/v1/auth/login"), credentialsOf(email, password))
                               .json()
                               .value(u"token")
                               .toString();
    const QString token = demo.demoToken();
    QVERIFY(!second.isEmpty() && !token.isEmpty());
    QCOMPARE(usedTokens(demo, token), qint64(0));

    // 23:30 on January 31st in Berlin; an hour later it is February there, not yet in UTC.
    demo.now = utcAt("2027-01-31T22:30:00Z");
    QVERIFY(chatTurn(demo, token, QStringLiteral("Mia"), QStringLiteral("Still January")).contains("event: done"));
    const qint64 january = usedTokens(demo, token);
    QVERIFY(january > 0);
    QCOMPARE(usedTokens(demo, second), qint64(0));

    demo.now = utcAt("2027-01-31T23:30:00Z");
    // Read before any turn in February: 23:30 UTC is 00:30 on February 1st in Berlin. A count kept
    // by UTC months would still show January's tokens here.
    QCOMPARE(usedTokens(demo, token), qint64(0));
    QVERIFY(chatTurn(demo, token, QStringLiteral("Theo"), QStringLiteral("Now February")).contains("event: done"));
    const QJsonObject february = demo.send("GET", QStringLiteral("/v1/usage/tokens"), {}, token).json();
    QVERIFY(february.value(u"used").toInteger() > 0);
    QCOMPARE(february.value(u"limit").toInteger(), qint64(1'000'000));
    // The percentage is used tokens over the limit, unrounded: 2,500 used tokens of 1'000'000
    // would give 0.25, not 0.
    QCOMPARE(february.value(u"percentage").toDouble(), 100.0 * double(february.value(u"used").toInteger()) / 1'000'000);
    QCOMPARE(usedTokens(demo, second), qint64(0));
}

// Each row gives a moment and the share of Berlin's month gone by then. Half of January: from
// 2026-12-31T23:00Z to 2027-01-16T11:00Z are 15 days and 12 hours, 372 of 744 hours, so 50. The
// period's bounds are compared as text, so milliseconds and "Z" belong to the expected form.
void DemoServiceRulesTest::expectedPercentageIsTheMonthsElapsedShare_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("periodStart");
    QTest::addColumn<QString>("resetAt");

    // Berlin is an hour ahead of UTC in winter and two in summer.
    QTest::newRow("half of January") << "2027-01-16T11:00:00.000Z" << 50.0 << "2026-12-31T23:00:00.000Z"
                                     << "2027-01-31T23:00:00.000Z";
    // The boundary belongs to the new month: at this instant the period already starts in February
    // and its share is 0, not January's 100.
    QTest::newRow("Berlin's midnight on the 1st") << "2027-01-31T23:00:00.000Z" << 0.0 << "2027-01-31T23:00:00.000Z"
                                                  << "2027-02-28T23:00:00.000Z";
    QTest::newRow("last hour of January") << "2027-01-31T22:00:00.000Z" << 100.0 * (31 * 24 - 1) / (31 * 24)
                                          << "2026-12-31T23:00:00.000Z" << "2027-01-31T23:00:00.000Z";
    // February 2027 has 28 days, so seven full days are exactly a quarter.
    QTest::newRow("a week into February") << "2027-02-07T23:00:00.000Z" << 25.0 << "2027-01-31T23:00:00.000Z"
                                          << "2027-02-28T23:00:00.000Z";
    // March loses an hour to summer time: 743 hours, of which 371.5 have passed.
    QTest::newRow("March with the change to summer time")
        << "2027-03-16T10:30:00.000Z" << 50.0 << "2027-02-28T23:00:00.000Z" << "2027-03-31T22:00:00.000Z";
}

void DemoServiceRulesTest::expectedPercentageIsTheMonthsElapsedShare()
{
    QFETCH(QString, now);
    QFETCH(double, expected);
    QFETCH(QString, periodStart);
    QFETCH(QString, resetAt);
    DemoOnClock demo;
    // The clock is set before demoToken() signs in, so the sign-in and the usage request both
    // happen at the row's moment.
    demo.now = utcAt(qPrintable(now));
    const QJsonObject usage = demo.send("GET", QStringLiteral("/v1/usage/tokens"), {}, demo.demoToken()).json();
    // An absolute tolerance is used because QCOMPARE weighs doubles relative to their size, which
    // leaves no room at all around the expected 0.0. A missing field reads as -1, outside the
    // range of a share, and so fails each row.
    QVERIFY2(std::abs(usage.value(u"expectedPercentage").toDouble(-1) - expected) < 1e-9,
             qPrintable(QString::number(usage.value(u"expectedPercentage").toDouble(-1), 'g', 12)));
    QCOMPARE(usage.value(u"periodStart").toString(), periodStart);
    QCOMPARE(usage.value(u"resetAt").toString(), resetAt);
}

// Status 404 stands for two cases, an unknown agent and a route the service does not offer, so
// only the wording column tells them apart. The signed-out rows use existing routes to show that
// the missing sign-in decides the answer.
void DemoServiceRulesTest::unknownAgentsAndRoutesNotServed_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // "{mia}": the id of the demo account's agent Mia
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("wording");

    const QString notFound = QStringLiteral("Nicht gefunden.");
    const QString unserved = QStringLiteral("Das bietet der Demo-Dienst noch nicht an.");
    // The method is wrapped in QByteArray because Qt Test stores a bare literal as a QString,
    // which would not match the column's type. The path column is a QString and takes the literal
    // as it is.
    QTest::newRow("tool groups of an unknown agent") << QByteArray("GET") << "/v1/agents/agent-999/tool-groups" << true
                                                     << 404 << notFound;
    QTest::newRow("memories of an unknown agent") << QByteArray("GET") << "/v1/agents/agent-999/memories" << true << 404
                                                  << notFound;
    QTest::newRow("schedules of an unknown agent") << QByteArray("POST") << "/v1/agents/agent-999/schedules" << true
                                                   << 404 << notFound;
    QTest::newRow("replay of a recurring task") << QByteArray("POST") << "/v1/agents/{mia}/schedules/schedule-1/replay"
                                                << true << 404 << unserved;
    QTest::newRow("tool groups signed out") << QByteArray("GET") << "/v1/agents/{mia}/tool-groups" << false << 401
                                            << QStringLiteral("Bitte erneut anmelden.");
    QTest::newRow("notices signed out") << QByteArray("GET") << "/v1/notifications" << false << 401
                                        << QStringLiteral("Bitte erneut anmelden.");
}

void DemoServiceRulesTest::unknownAgentsAndRoutesNotServed()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QString, wording);
    DemoOnClock demo;
    // The token is fetched for signed-out rows as well, because looking up Mia's id needs it. Only
    // the request under test then goes out with an empty token. Paths without "{mia}" pass through
    // the replacement unchanged.
    const QString token = demo.demoToken();
    path.replace(QStringLiteral("{mia}"), demo.agentId(token, QStringLiteral("Mia")));
    const HttpAnswer answer = demo.send(method, path, {}, signedIn ? token : QString());
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json().value(u"errorSource").toString(), wording);
}

void DemoServiceRulesTest::refusalReadsInTheAppsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    QTest::newRow("English") << "en" << "The demo service does not offer this yet.";
    QTest::newRow("German") << "de" << "Das bietet der Demo-Dienst noch nicht an.";
}

// The app's service client keeps a service text only when it knows it: the
// refusal must reach the user as words, not as the app's generic failure.
void DemoServiceRulesTest::refusalReadsInTheAppsLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    // Held for the whole body, so the language applies to the request as well as to the text read
    // from the exception.
    const LanguageScope scope(language);
    DemoOnClock demo;
    const QString token = demo.demoToken();
    const QUrl address = AgentRuntime::serviceUrl(demo.origin(), u"/v1/agents/{}/schedules/schedule-1/replay",
                                                  {demo.agentId(token, QStringLiteral("Mia"))});
    try {
        awaitTask(AgentRuntime().postJson(address, token, QByteArray("{}")), std::chrono::seconds(20));
        // Reached only if the call returns without throwing. Just AgentRuntimeException counts as
        // the expected refusal; any other exception type passes this handler by.
        QFAIL("the demo service replayed a recurring task");
    } catch (const AgentRuntimeException &failure) {
        QCOMPARE(failure.message(), std::optional<QString>(shown));
        QCOMPARE(failure.status(), std::optional<int>(404));
    }
}

// Follows one guest through two limits, 50'000 a day and 200'000 in total, using the app's
// GuestApi. The steps build on each other: the token and the spent amounts from earlier turns are
// what the later checks compare against.
void DemoServiceRulesTest::guestChatsAndSpendsItsAllowance()
{
    DemoOnClock demo;
    const GuestApi api;
    const QString token = awaitTask(api.start(demo.origin()), std::chrono::seconds(20));
    QVERIFY(!token.isEmpty());
    const std::optional<GuestUsage> fresh = awaitTask(api.usage(demo.origin(), token), std::chrono::seconds(20));
    QVERIFY(fresh);
    QCOMPARE(fresh->used, qint64(0));
    QCOMPARE(fresh->limit, qint64(200'000));
    QCOMPARE(fresh->dailyLimit, qint64(50'000));

    const GuestAnswer answer =
        awaitTask(api.send(demo.origin(), token, QStringLiteral("What can you do?"), {}), std::chrono::seconds(20));
    QVERIFY2(answer.text.startsWith(QStringLiteral("## Halvo on “What can you do?”")), qPrintable(answer.text));
    QVERIFY(answer.usage && answer.usage->used > 0);
    // On the guest's first day the daily count and the total are the same number. They part only
    // after the change of day further down.
    QCOMPARE(answer.usage->dailyUsed, answer.usage->used);
    QCOMPARE(awaitTask(api.usage(demo.origin(), token), std::chrono::seconds(20))->used, answer.usage->used);
    // A guest token opens nothing of an account.
    QCOMPARE(demo.send("GET", QStringLiteral("/v1/agents"), {}, token).status, 401);

    // A long history spends the rest of the day's allowance; the next turn is
    // refused with the service's own words and the usage as it stands.
    const GuestMessage earlier{true, QString(20'000, u'x'), {}};
    // The history sent along counts towards the usage: ten messages of 20'000 characters are
    // 200'000 characters and must cost enough to reach 50'000. This turn is still answered
    // although it crosses the limit, as the allowance stops the turn after it.
    const GuestAnswer spent = awaitTask(api.send(demo.origin(), token, QStringLiteral("And this?"), QList<GuestMessage>(10, earlier)),
                                        std::chrono::seconds(20));
    QVERIFY(spent.usage && spent.usage->dailyUsed >= 50'000);
    try {
        awaitTask(api.send(demo.origin(), token, QStringLiteral("One more"), {}), std::chrono::seconds(20));
        QFAIL("a guest went past the daily allowance");
    } catch (const GuestApiException &refused) {
        QCOMPARE(refused.status(), std::optional<int>(429));
        QCOMPARE(refused.message(), std::optional<QString>(QStringLiteral(
                                        "Your guest allowance is used up for now. A free account lets you go on.")));
        QVERIFY(refused.tokenUsage());
        // The refused turn itself costs nothing, so the count equals the one reported by the last
        // answered turn.
        QCOMPARE(refused.tokenUsage()->dailyUsed, spent.usage->dailyUsed);
    }

    // The next day in Berlin the daily count starts again; the total stays.
    demo.now = utcAt("2027-01-16T23:00:00Z");
    const GuestAnswer nextDay =
        awaitTask(api.send(demo.origin(), token, QStringLiteral("Good morning"), {}), std::chrono::seconds(20));
    // Without a history a turn is cheap, so a value below 1'000 shows that the old day's count is
    // gone. The total adds up instead: 60'000 before and 300 for this turn would make 60'300.
    QVERIFY(nextDay.usage->dailyUsed > 0 && nextDay.usage->dailyUsed < 1'000);
    QCOMPARE(nextDay.usage->used, spent.usage->used + nextDay.usage->dailyUsed);

    // An unknown guest token is refused, so that the app fetches a new one.
    QCOMPARE(demo.send("POST", QStringLiteral("/v1/guest/chat"), {{QStringLiteral("text"), QStringLiteral("Hi")}},
                       QStringLiteral("not-a-guest"))
                   .status,
             401);
}

// The browser road as the app walks it: its own sign-in opens the start page,
// a stand-in for the browser follows the page's one button back to the app's
// loopback address, and the app exchanges the code with its verifier.
void DemoServiceRulesTest::browserSignInEndsWithTheDemoAccount()
{
    DemoOnClock demo;
    QNetworkAccessManager browser;
    QByteArray page;
    QString followed;
    // Declared outside the lambda because destroying a QNetworkReply closes its connection, and
    // the request must outlive the coroutine that starts it. It comes after browser, so it is
    // destroyed before the manager that made it. The locals captured by reference all precede
    // signIn and therefore outlive it.
    std::unique_ptr<QNetworkReply> callback;
    // The browser shows the page, and the user presses its button.
    const DesktopBrowserSignIn signIn([&](QUrl start) -> QCoro::Task<bool> {
        std::unique_ptr<QNetworkReply> shown(browser.get(QNetworkRequest(start)));
        co_await qCoro(shown.get(), &QNetworkReply::finished);
        page = shown->readAll();
        static const QRegularExpression button(QStringLiteral("<a class=\"button\" id=\"continue\" href=\"([^\"]+)\">"));
        // The link stands in an HTML attribute, where "&" is written as "&amp;". Left undecoded,
        // every query parameter after the first would carry a wrong name. Without a match the link
        // stays empty, and the opener then reports false.
        followed = button.match(QString::fromUtf8(page)).captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (shown->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || followed.isEmpty())
            co_return false;
        // The request is started but not awaited here; the opener returns true at once and the
        // event loop carries the request on to the app.
        callback.reset(browser.get(QNetworkRequest(QUrl(followed))));
        co_return true;
    });
    const std::optional<SocialCredential> credential =
        awaitTask(signIn.signIn(SocialProvider::google, demo.origin()), std::chrono::seconds(20));
    QVERIFY2(credential, page.constData());
    QVERIFY(page.contains("Sign in with Google"));
    QVERIFY(followed.startsWith(QStringLiteral("http://127.0.0.1:")));
    // The credential says "desktop" although Google was chosen: what the app holds at this point
    // is a code to exchange with its verifier, not a credential from Google.
    QCOMPARE(credential->provider, QStringLiteral("desktop"));

    const AccountSession session =
        awaitTask(AgentRuntime().authenticateSocial(demo.origin(), *credential), std::chrono::seconds(20));
    QCOMPARE(session.email, std::optional<QString>(DemoService::demoEmail()));
    QCOMPARE(demo.send("GET", QStringLiteral("/v1/agents"), {}, session.token).json().value(u"agents").toArray().size(), 6);
}

// Covers how a code ends: by a failed attempt, by use and by age. The page sees only the challenge
// derived from the verifier, and the verifier itself is sent first in the exchange, so each case
// needs a fresh code from codeFor.
void DemoServiceRulesTest::portalCodeNeedsItsVerifierOnceAndInTime()
{
    DemoOnClock demo;
    // A code from the page for the challenge of this verifier.
    const auto codeFor = [&](const QString &verifier) {
        const QUrl start = DesktopBrowserSignIn::startPage(demo.origin(), SocialProvider::apple, 41234,
                                                           pkce::challengeFor(verifier));
        // demo.send takes a path without the origin, so the link is taken apart and joined again.
        // FullyEncoded keeps the query's percent-encoding as the app would send it. The port 41234
        // needs no listener, since the code is read out of the page and the link is not followed.
        const HttpAnswer page = demo.send("GET", start.path() + QLatin1Char('?') + start.query(QUrl::FullyEncoded));
        static const QRegularExpression code(QStringLiteral("/callback\\?code=([0-9a-f]+)\""));
        return code.match(QString::fromUtf8(page.body)).captured(1);
    };
    const auto exchange = [&](const QString &code, const QString &verifier) {
        return demo.send("POST", QStringLiteral("/v1/auth/desktop"),
                         {{QStringLiteral("code"), code}, {QStringLiteral("verifier"), verifier}});
    };
    const QString verifier = pkce::makeVerifier();

    // A wrong verifier is refused, and the code is gone with it.
    QString code = codeFor(verifier);
    QVERIFY(!code.isEmpty());
    const HttpAnswer wrong = exchange(code, pkce::makeVerifier());
    QCOMPARE(wrong.status, 400);
    QCOMPARE(wrong.json().value(u"errorSource").toString(), QStringLiteral("Der Code ist falsch oder abgelaufen."));
    // The right verifier comes too late: the failed attempt has used up the code, so there is one
    // guess per code.
    QCOMPARE(exchange(code, verifier).status, 400);

    // A code counts once.
    code = codeFor(verifier);
    QCOMPARE(exchange(code, verifier).status, 200);
    QCOMPARE(exchange(code, verifier).status, 400);

    // A code waits ten minutes, not longer.
    code = codeFor(verifier);
    // Exactly 600 seconds is already too late; a code is good only for less than ten minutes.
    demo.now = demo.now.addSecs(10 * 60);
    QCOMPARE(exchange(code, verifier).status, 400);

    // A start link without the app's port or challenge gets no code.
    const HttpAnswer incomplete = demo.send("GET", QStringLiteral("/v1/portal/apple/start?app_port=41234"));
    QCOMPARE(incomplete.status, 400);
    QVERIFY(!incomplete.body.contains("callback"));
}

void DemoServiceRulesTest::toolGroupsAndMessageIdsInTheServicesForm()
{
    DemoOnClock demo;
    const QString token = demo.demoToken();
    const QString mia = demo.agentId(token, QStringLiteral("Mia"));
    const QJsonObject answer = awaitTask(
        AgentRuntime().getJson(AgentRuntime::serviceUrl(demo.origin(), u"/v1/agents/{}/tool-groups", {mia}), token),
        std::chrono::seconds(20));
    const QList<ToolGroup> groups = ToolGroup::listFromJson(answer);
    // The size is checked first because all_of is true for an empty list, so an answer without
    // groups would otherwise pass. The same goes for the history's size before the loop over its
    // messages.
    QVERIFY(groups.size() >= 3);
    QVERIFY(std::all_of(groups.cbegin(), groups.cend(), [](const ToolGroup &group) { return group.ready(); }));

    // Every message id of a chat, old and new, has the service's form, which
    // the app needs to offer "Report answer".
    chatTurn(demo, token, QStringLiteral("Mia"), QStringLiteral("Hello"));
    QString conversation;
    for (const QJsonValue &agent : demo.send("GET", QStringLiteral("/v1/agents"), {}, token).json().value(u"agents").toArray())
        if (agent[u"id"].toString() == mia)
            conversation = agent[u"conversationId"].toString();
    const QJsonArray history =
        demo.send("GET", QStringLiteral("/v1/conversations/%1/messages").arg(conversation), {}, token)
            .json()
            .value(u"messages")
            .toArray();
    QVERIFY(history.size() >= 6);
    for (const QJsonValue &message : history)
        QVERIFY2(isServiceMessageId(message[u"id"].toString()), qPrintable(message[u"id"].toString()));
}

// The purpose decides how lines are treated: messages and instructions keep them, while "context"
// and "memory" join them into one. In the first row three blank lines shrink to one, runs of
// spaces to a single space, and each line gains a capital and a full stop. A line ending in ":" or
// "!" keeps its own mark.
void DemoServiceRulesTest::refinesAPromptByItsPurpose_data()
{
    QTest::addColumn<QString>("purpose");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("suggestion");
    QTest::newRow("message: lines kept, white space and blank lines tidied")
        << "message" << "  can you   remind sam about lunch\n\n\n\nthanks  \n" << 1500
        << "Can you remind sam about lunch.\n\nThanks.";
    QTest::newRow("message: a list keeps its markers")
        << "message" << "plan:\n-  buy milk\n2) call anna" << 1500 << "Plan:\n- Buy milk.\n2) Call anna.";
    QTest::newRow("instructions: a sentence a line") << "instructions" << "be brief\r\nanswer in german!" << 4000
                                                     << "Be brief.\nAnswer in german!";
    QTest::newRow("task title: one line, no full stop") << "context" << "review the\nparser fix. " << 120
                                                        << "Review the parser fix";
    QTest::newRow("memory: one sentence") << "memory" << "sam likes   tea\n\nand cake" << 4000
                                          << "Sam likes tea and cake.";
    // The ellipsis counts towards the limit. With 20, 19 characters remain for text, and
    // "Summarise the notes" fills them exactly. With 18, the 17 left would end in "Summarise the
    // not", so the cut goes back to the last whole word.
    QTest::newRow("cut after a whole word") << "message" << "summarise the notes of this week" << 20
                                            << "Summarise the notes…";
    QTest::newRow("cut inside a word") << "message" << "summarise the notes of this week" << 18
                                       << "Summarise the…";
}

// Through the app's own preparer, which takes a suggestion only within the limit.
void DemoServiceRulesTest::refinesAPromptByItsPurpose()
{
    QFETCH(QString, purpose);
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, suggestion);
    DemoOnClock demo;
    Workspace::Data data;
    data.agentServiceUrl = demo.service->origin();
    data.apiToken = demo.demoToken();
    const Workspace workspace(std::move(data));
    const QString mia = demo.agentId(*workspace.apiToken(), QStringLiteral("Mia"));
    // The preparer gets its workspace through a function. The lambda holds its own copy of the
    // workspace, so it does not depend on the local variable.
    const PromptPreparer preparer = makePromptPreparer([workspace] { return workspace; }, std::make_shared<AgentRuntime>());
    QCOMPARE(awaitTask(preparer(text, purpose, maxLength, mia), std::chrono::seconds(20)), suggestion);
    // The same draft, the same suggestion.
    QCOMPARE(awaitTask(preparer(text, purpose, maxLength, std::nullopt), std::chrono::seconds(20)), suggestion);
}

void DemoServiceRulesTest::promptRefinementRefusesInWords_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("wording");
    // Builds a body with every required field, so that a row departs from an acceptable request in
    // one point only and its refusal can be put down to that point. The signed-out row keeps a
    // valid draft for the same reason.
    const auto draft = [](const char *text, const char *purpose, int maxLength) {
        return QJsonObject{{QStringLiteral("text"), QLatin1String(text)},
                           {QStringLiteral("purpose"), QLatin1String(purpose)},
                           {QStringLiteral("maxLength"), maxLength}};
    };
    QJsonObject ofUnknownAgent = draft("call sam", "message", 1500);
    ofUnknownAgent.insert(QStringLiteral("agentId"), QStringLiteral("agent-999"));
    QTest::newRow("blank text") << draft(" \n ", "message", 1500) << true << 400
                                << QStringLiteral("Bitte einen Text angeben.");
    QTest::newRow("unknown purpose") << draft("call sam", "poem", 1500) << true << 400
                                     << QStringLiteral("Angaben prüfen.");
    QTest::newRow("no room for a text") << draft("call sam", "message", 0) << true << 400
                                        << QStringLiteral("Angaben prüfen.");
    QTest::newRow("an agent of no one") << ofUnknownAgent << true << 404 << QStringLiteral("Nicht gefunden.");
    QTest::newRow("signed out") << draft("call sam", "message", 1500) << false << 401
                                << QStringLiteral("Bitte erneut anmelden.");
}

void DemoServiceRulesTest::promptRefinementRefusesInWords()
{
    QFETCH(QJsonObject, body);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QString, wording);
    DemoOnClock demo;
    const QString token = signedIn ? demo.demoToken() : QString();
    // Sent directly instead of through the preparer, so that the status and the German source text
    // can be compared as the service gave them.
    const HttpAnswer answer = demo.send("POST", QStringLiteral("/v1/prompts/prepare"), body, token);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json().value(u"errorSource").toString(), wording);
}

// The class carries Q_OBJECT inside a .cpp file, so the generated .moc has to be included here,
// after the class definition it refers to.
HALVO_TEST(DemoServiceRulesTest)
#include "DemoServiceRulesTest.moc"
