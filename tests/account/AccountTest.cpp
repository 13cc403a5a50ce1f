/*
 * Runs the account operations of a real controller against a fake agent service and checks both
 * sides: the requests that went out and the workspace that was saved. A test stores a workspace
 * and sets the service's replies before build(), because the controller starts from them. It then
 * runs one operation and compares the saved data, the connection state and the number of
 * snapshots. Operations meant to fail are run through failureOf or start, which hand the failure
 * back for checking.
 */
#include "controller/FrameAccess.h"
#include "application/AccountOperations.h"
#include "application/ConversationOperations.h"
#include "data/store/WorkspaceRepository.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Builds the body with which the service answers both a registration and a sign-in. The
// two-argument arg() fills both places in one pass, so a "%2" inside the token would stay as it
// is. sessionFor("u7") gives the token "tok-new" for user "u7".
QByteArray sessionFor(const QString &userId, const QString &token = QStringLiteral("tok-new"))
{
    return QStringLiteral(
               R"({"token":"%1","user":{"id":"%2","name":"Ada L.","email":"ada@example.com","onboardingCompleted":true}})")
        .arg(token, userId)
        .toUtf8();
}

// The signed-in account's reads: one agent on the service, with an empty conversation.
void serveOneAgent(ControllerFixture &f)
{
    f.serveEmptyAccount();
    f.service.on("GET", "/v1/agents",
                 Reply::json(200, QByteArray(R"({"agents":[{"id":"a1","name":"Helper","instructions":"","avatar":"nova","conversationId":"c1"}]})")));
    f.service.on("GET", "/v1/conversations/c1/messages", Reply::json(200, QByteArray(R"({"messages":[]})")));
}

// A device with data worth losing. The consent, the text scale of 1.125 and the 3 unread messages
// differ from the values expected after a reset, so a test can tell kept from cleared. The
// service's conversation "c1" is empty, so "m-local" can only come from the device. Tests that
// start from here expect the session token "tok-1".
Workspace localAccount(const ControllerFixture &f, const QString &userId)
{
    Workspace::Data data;
    data.apiUserId = userId;
    data.aiConsent = true;
    data.chatTextScale = 1.125;
    data.appearance = Appearance::dark;
    data.agents = {makeAgent("a1", QStringLiteral("c1"), 3)};
    data.messages = {makeMessage("m-local", "a1", "nur hier", true)};
    return f.signedIn(data);
}

} // namespace

// Each slot is one test, and a slot ending in "_data" supplies the rows for the test of the same
// name. The class is declared in a source file, which is why its moc output has to be included at
// the end.
class AccountTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test and each data row. The error texts compared below are
    // German, so the locale must not depend on what an earlier test left behind.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    // Registering does not sign in: the token the service returns is revoked at once, and only
    // what helps the next sign-in is stored. The e-mail and name go out trimmed, while the
    // password keeps its inner space.
    void registeringLeavesTheNewUserSignedOut()
    {
        ControllerFixture f;
        Workspace::Data data;
        data.appearance = Appearance::dark;
        data.chatTextScale = 1.125;
        f.store(Workspace(data));
        f.service.on("POST", "/v1/auth/register", Reply::json(201, sessionFor("u7", "tok-registered")));
        f.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        auto &controller = f.build();

        await(AccountOperations::of(controller).authenticateAccount(" ada@example.com ", " Ada L. ", "geheim 123", true, f.service.origin()));

        const auto requests = f.service.requests();
        // Exactly two requests also proves that no account data was fetched with the short-lived
        // token.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, QStringLiteral("/v1/auth/register"));
        QCOMPARE(requests[0].body,
                 QByteArray(R"({"email":"ada@example.com","password":"geheim 123","name":"Ada L.","acceptTerms":true})"));
        QCOMPARE(requests[1].path, QStringLiteral("/v1/auth/revoke"));
        // The stored workspace had no token, so this one can only come from the registration
        // reply.
        QCOMPARE(requests[1].header("authorization"), QByteArray("Bearer tok-registered"));
        QCOMPARE(requests[1].body, QByteArray("{}"));

        const Workspace saved = f.saved();
        QCOMPARE(saved.apiToken(), std::nullopt);
        // The token has its own entry in the secrets, so its absence from the workspace alone
        // would not prove that it is gone.
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::nullopt);
        QCOMPARE(saved.accountEmail(), std::optional<QString>("ada@example.com"));
        QCOMPARE(saved.profileName(), QStringLiteral("Ada L."));
        QCOMPARE(saved.agentServiceUrl(), std::optional<QString>(f.service.origin()));
        QVERIFY(saved.hasSeenWelcome());
        QCOMPARE(saved.appearance(), Appearance::dark);
        // The appearance survives a registration but the text scale does not: 1.125 was stored and
        // 1.0 is expected.
        QCOMPARE(saved.chatTextScale(), 1.0);
        QCOMPARE(f.connection.value(), ServiceConnection::signedOut);
        QCOMPARE(f.snapshots().size(), 1);
    }

    // The service has created the account by the time the revoke fails with 503, yet the device
    // must not record half a registration. The e-mail, the service address and the welcome mark
    // therefore stay unset.
    void aRegistrationWhoseRevokeFailsChangesNothing()
    {
        ControllerFixture f;
        f.store(Workspace());
        f.service.on("POST", "/v1/auth/register", Reply::json(201, sessionFor("u7")));
        f.service.on("POST", "/v1/auth/revoke", Reply::json(503, QByteArray("{}")));
        auto &controller = f.build();

        // Any failure passes here; the text is not compared.
        QVERIFY(failureOf(AccountOperations::of(controller).authenticateAccount("ada@example.com", "Ada", "pw", true, f.service.origin())));
        const Workspace saved = f.saved();
        QCOMPARE(saved.accountEmail(), std::nullopt);
        QCOMPARE(saved.agentServiceUrl(), std::nullopt);
        QVERIFY(!saved.hasSeenWelcome());
    }

    // The service signs in "u1" in each row, so the user stored on the device decides the outcome.
    // "u1" keeps the local data by password and by browser alike, and "u9" loses it.
    void signingInKeepsTheLocalChatsOnlyForTheSameUser_data()
    {
        QTest::addColumn<QString>("previousUser");
        QTest::addColumn<bool>("social");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("same user") << "u1" << false << true;
        QTest::newRow("same user through the browser") << "u1" << true << true;
        QTest::newRow("another user") << "u9" << false << false;
    }
    void signingInKeepsTheLocalChatsOnlyForTheSameUser()
    {
        QFETCH(QString, previousUser);
        QFETCH(bool, social);
        QFETCH(bool, keeps);
        ControllerFixture f;
        Workspace::Data expired = localAccount(f, previousUser).data();
        // Only the token goes. The user id stays, since it is what tells the same user from
        // another one when the new session arrives.
        expired.apiToken.reset(); // the session ran out; the user signs in again
        f.store(Workspace(expired));
        // The two ways of signing in use different paths but get the same kind of reply, so the
        // checks that follow serve both.
        f.service.on("POST", social ? "/v1/auth/desktop" : "/v1/auth/login",
                     Reply::json(200, sessionFor("u1")));
        serveOneAgent(f);
        auto &controller = f.build();
        // A paging position left over from before the sign-in. It must be gone afterwards even for
        // the same user.
        ConversationOperations::of(controller).setOlderCursor("a1", "cursor-1");

        if (social)
            await(AccountOperations::of(controller).authenticateSocial(SocialCredential{"desktop", "code-1", "verifier-1"}, f.service.origin()));
        else
            await(AccountOperations::of(controller).authenticateAccount("ada@example.com", "", "geheim", false, f.service.origin()));

        // Only the code and the verifier are sent; "desktop" shows up in the path and not in the
        // body.
        if (social)
            QCOMPARE(f.service.requestsTo("POST", "/v1/auth/desktop").first().body,
                     QByteArray(R"({"code":"code-1","verifier":"verifier-1"})"));
        const Workspace saved = f.saved();
        QCOMPARE(saved.apiToken(), std::optional<QString>("tok-new"));
        // In the rows that keep data the previous user is "u1" too, so each row expects "u1" here.
        QCOMPARE(saved.apiUserId(), std::optional<QString>(keeps ? previousUser : "u1"));
        QCOMPARE(saved.appearance(), Appearance::dark);
        // The fetch fills both; only the same user keeps what was on the device.
        QCOMPARE(saved.agents().size(), 1);
        // Both cases end with one agent, "a1", so the count alone cannot tell them apart. The
        // unread number can: 3 comes from the device, 0 from a freshly fetched agent.
        QCOMPARE(saved.agents().first().unread(), keeps ? 3 : 0);
        // The fetched conversation has no messages, so a count of 1 means that "m-local" survived
        // the fetch.
        QCOMPARE(saved.messages().size(), keeps ? 1 : 0);
        QCOMPARE(saved.aiConsent(), keeps);
        QCOMPARE(saved.chatTextScale(), keeps ? 1.125 : 1.0);
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
        QVERIFY(!ConversationOperations::of(controller).olderCursor("a1"));
        // One snapshot is expected whether or not the local chats are kept.
        QCOMPARE(f.snapshots().size(), 1);
    }

    // A 401 on sign-in leaves the device as it was: no token, no service address and still signed
    // out. The address matters because it was passed along with the rejected password and must not
    // be stored before the sign-in succeeds.
    void aWrongPasswordChangesNothing()
    {
        ControllerFixture f;
        f.store(Workspace());
        f.service.on("POST", "/v1/auth/login",
                     Reply::json(401, QByteArray(R"({"error":"E-Mail oder Passwort stimmt nicht."})")));
        auto &controller = f.build();

        auto outcome = start(AccountOperations::of(controller).authenticateAccount("ada@example.com", "", "falsch", false, f.service.origin()));
        QVERIFY(settle([&] { return outcome->done; }));
        QVERIFY(outcome->failure);
        QCOMPARE(f.saved().apiToken(), std::nullopt);
        QCOMPARE(f.saved().agentServiceUrl(), std::nullopt);
        QCOMPARE(f.connection.value(), ServiceConnection::signedOut);
    }

    // Three spaces count as no address at all, while an ftp address is refused for its scheme. The
    // two cases have separate messages, and the second one shows the user an example.
    void theTypedAddressIsCheckedFirst_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank") << "   " << "Bitte die Serveradresse eingeben.";
        QTest::newRow("not http") << "ftp://example.com" << "Adresse prüfen. Zum Beispiel http://192.168.1.20:8080";
    }
    void theTypedAddressIsCheckedFirst()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        ControllerFixture f;
        auto &controller = f.build();
        QCOMPARE(failureOf(AccountOperations::of(controller).authenticateAccount("ada@example.com", "", "pw", false, address)),
                 std::optional<QString>(error));
        // The check comes before any traffic and before anything is saved, so a mistyped address
        // costs neither a request nor a snapshot.
        QVERIFY(f.service.requests().isEmpty());
        QVERIFY(f.snapshots().isEmpty());
    }

    // Signing out needs the service's word that the token is dead. 200 and 401 both give it, as a
    // token that is already invalid needs no revoking. After a broken connection or a 503 the
    // token may still be valid, so the user stays signed in.
    void signOutAcceptsAnExpiredTokenButNotAnUnreachableService_data()
    {
        QTest::addColumn<int>("revokeStatus"); // 0: the connection breaks
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("revoked") << 200 << true;
        QTest::newRow("token already invalid") << 401 << true;
        QTest::newRow("service unreachable") << 0 << false;
        QTest::newRow("service failing") << 503 << false;
    }
    void signOutAcceptsAnExpiredTokenButNotAnUnreachableService()
    {
        QFETCH(int, revokeStatus);
        QFETCH(bool, signedOut);
        ControllerFixture f;
        Workspace::Data data = localAccount(f, "u1").data();
        data.language = QStringLiteral("en");
        // Presets and language are set here so that the test can show that they outlive the
        // session.
        data.avatarPresets = {AvatarPreset{"p1", "Mine", AvatarDesign{}}};
        f.store(Workspace(data));
        serveOneAgent(f);
        Reply revoke = Reply::json(revokeStatus, QByteArray("{}"));
        // In the row with status 0 the connection is cut, so the controller sees a network failure
        // and not an HTTP answer.
        revoke.cut = revokeStatus == 0;
        f.service.on("POST", "/v1/auth/revoke", revoke);
        auto &controller = f.build();
        applyAppLocale(QLocale(QStringLiteral("de")));

        auto outcome = start(AccountOperations::of(controller).signOut());
        QVERIFY(settle([&] { return outcome->done; }));
        // An empty failure means success, so the negation must equal the expected sign-out.
        QCOMPARE(!outcome->failure, signedOut);
        // Holds for the failing rows as well: the revoke was attempted with the stored token each
        // time.
        QCOMPARE(f.service.requestsTo("POST", "/v1/auth/revoke").first().header("authorization"),
                 QByteArray("Bearer tok-1"));
        const Workspace saved = f.saved();
        // After a failed revoke the token and the agent are still there and no snapshot was made,
        // so the user can simply try again.
        if (!signedOut) {
            QCOMPARE(saved.apiToken(), std::optional<QString>("tok-1"));
            QCOMPARE(saved.agents().size(), 1);
            QVERIFY(f.snapshots().isEmpty());
            return;
        }
        QCOMPARE(saved.apiToken(), std::nullopt);
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::nullopt);
        // What belongs to the account goes: agents, messages, user id, consent and text scale. The
        // e-mail, service address, appearance, language and presets stay on the device for the
        // next sign-in.
        QVERIFY(saved.agents().isEmpty() && saved.messages().isEmpty());
        QCOMPARE(saved.apiUserId(), std::nullopt);
        QCOMPARE(saved.accountEmail(), std::optional<QString>("ada@example.com"));
        QCOMPARE(saved.agentServiceUrl(), std::optional<QString>(f.service.origin()));
        QCOMPARE(saved.appearance(), Appearance::dark);
        QCOMPARE(saved.language(), QStringLiteral("en"));
        QCOMPARE(saved.avatarPresets().size(), 1);
        QCOMPARE(saved.chatTextScale(), 1.0);
        QVERIFY(!saved.aiConsent());
        QVERIFY(saved.hasSeenWelcome());
        QCOMPARE(f.connection.value(), ServiceConnection::signedOut);
        QCOMPARE(f.snapshots().size(), 1);
    }

    // Deleting goes further than signing out, because the e-mail is forgotten too. The service
    // address and the appearance remain, as they say nothing about the deleted account.
    void deletingTheAccountSendsTheTrimmedEmailAndForgetsIt()
    {
        ControllerFixture f;
        f.store(localAccount(f, "u1"));
        serveOneAgent(f);
        f.service.on("DELETE", "/v1/account", Reply::json(200, QByteArray("{}")));
        auto &controller = f.build();

        await(AccountOperations::of(controller).deleteAccount("  ada@example.com "));
        const auto request = f.service.requestsTo("DELETE", "/v1/account").first();
        // The typed address had spaces on both sides; the body must carry it without them.
        QCOMPARE(request.body, QByteArray(R"({"email":"ada@example.com"})"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
        const Workspace saved = f.saved();
        QCOMPARE(saved.accountEmail(), std::nullopt);
        QCOMPARE(saved.apiToken(), std::nullopt);
        QVERIFY(saved.agents().isEmpty());
        QCOMPARE(saved.agentServiceUrl(), std::optional<QString>(f.service.origin()));
        QCOMPARE(saved.appearance(), Appearance::dark);
        QCOMPARE(f.connection.value(), ServiceConnection::signedOut);
        // Unlike a sign-out, which makes one snapshot, a deletion makes none, so no copy of the
        // deleted account's data is left there.
        QVERIFY(f.snapshots().isEmpty());
    }

    // A new password does not end the session: the same token and the local message are still
    // there afterwards.
    void changingThePasswordLeavesTheWorkspaceAlone()
    {
        ControllerFixture f;
        f.store(localAccount(f, "u1"));
        serveOneAgent(f);
        f.service.on("POST", "/v1/account/password", Reply::json(200, QByteArray("{}")));
        auto &controller = f.build();

        await(AccountOperations::of(controller).changePassword("alt 1", " neu 2 "));
        const auto request = f.service.requestsTo("POST", "/v1/account/password").first();
        // Passwords are sent exactly as typed. Trimming " neu 2 " would set a different password
        // from the one the user entered.
        QCOMPARE(request.body, QByteArray(R"({"currentPassword":"alt 1","newPassword":" neu 2 "})"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(f.saved().apiToken(), std::optional<QString>("tok-1"));
        QCOMPARE(f.saved().messages().size(), 1);
    }

    // The workspace knows a service address and an e-mail but has no token, as after a sign-out.
    // Both operations must stop there, before a request is made.
    void accountChangesNeedASession_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("change password") << "changePassword";
        QTest::newRow("delete account") << "deleteAccount";
    }
    void accountChangesNeedASession()
    {
        QFETCH(QString, operation);
        ControllerFixture f;
        Workspace::Data data;
        data.agentServiceUrl = f.service.origin();
        data.accountEmail = QStringLiteral("ada@example.com");
        f.store(Workspace(data));
        auto &controller = f.build();

        // The e-mail is the stored one, so the deletion cannot be failing over a mismatch.
        const auto error = operation == "changePassword" ? failureOf(AccountOperations::of(controller).changePassword("a", "b"))
                                                         : failureOf(AccountOperations::of(controller).deleteAccount("ada@example.com"));
        QCOMPARE(error, std::optional<QString>("Nicht angemeldet."));
        QVERIFY(f.service.requests().isEmpty());
        QCOMPARE(f.saved().accountEmail(), std::optional<QString>("ada@example.com"));
    }

    // The five operations that replace or end the session are refused while an answer is still
    // running. Changing the password is not among the rows.
    void accountChangesWaitForTheRunningAnswer_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("sign in") << "signIn";
        QTest::newRow("register") << "register";
        QTest::newRow("browser sign-in") << "social";
        QTest::newRow("sign out") << "signOut";
        QTest::newRow("delete account") << "deleteAccount";
    }
    void accountChangesWaitForTheRunningAnswer()
    {
        QFETCH(QString, operation);
        ControllerFixture f;
        f.store(localAccount(f, "u1"));
        serveOneAgent(f);
        auto &controller = f.build();
        // Drops whatever was requested while the controller was built, so the later check for no
        // requests covers the operation alone.
        f.service.clearRequests();
        // Marks a reply as running by putting its id straight into the controller's set, which
        // spares the test a real streamed answer.
        FrameAccess::liveReplies(controller).insert(QStringLiteral("r-1"));

        const QString origin = f.service.origin();
        const auto error =
            operation == "signIn"     ? failureOf(AccountOperations::of(controller).authenticateAccount("a@b.c", "", "pw", false, origin))
            : operation == "register" ? failureOf(AccountOperations::of(controller).authenticateAccount("a@b.c", "A", "pw", true, origin))
            : operation == "social"   ? failureOf(AccountOperations::of(controller).authenticateSocial(SocialCredential{"desktop", "c", "v"}, origin))
            : operation == "signOut"  ? failureOf(AccountOperations::of(controller).signOut())
                                      : failureOf(AccountOperations::of(controller).deleteAccount("ada@example.com"));
        // One text for all five operations, and it tells the user what to do first. The fake
        // service has no reply set for their paths, so the refusal has to come from the device.
        QCOMPARE(error, std::optional<QString>("Bitte die laufende Antwort zuerst stoppen."));
        QVERIFY(f.service.requests().isEmpty());
        QVERIFY(f.snapshots().isEmpty());
        QCOMPARE(f.saved().apiToken(), std::optional<QString>("tok-1"));
    }

    // These requests work without a session. The e-mail and code are typed with spaces and sent
    // without them, while the new password " neu " keeps its spaces.
    void publicRequestsGoToTheHostedService_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("forgotten password") << "forgot" << "/v1/auth/forgot" << QByteArray(R"({"email":"ada@example.com"})");
        QTest::newRow("new code") << "resend" << "/v1/auth/resend-code" << QByteArray(R"({"email":"ada@example.com"})");
        QTest::newRow("reset") << "reset" << "/v1/auth/reset"
                               << QByteArray(R"({"email":"ada@example.com","code":"123456","password":" neu "})");
        QTest::newRow("confirm e-mail") << "verify" << "/v1/auth/verify-email"
                                        << QByteArray(R"({"email":"ada@example.com","code":"123456"})");
    }
    void publicRequestsGoToTheHostedService()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        ControllerFixture f;
        // The user's own service is elsewhere; these requests ignore it.
        Workspace::Data data;
        data.agentServiceUrl = QStringLiteral("http://127.0.0.1:9");
        f.store(Workspace(data));
        f.service.on("POST", path, Reply::json(200, QByteArray(R"({"ok":true})")));
        // Only the origin of the configured address counts. With "/ignored/path" appended, the
        // request must still arrive at exactly the path of the row.
        f.builtInServiceAddress = f.service.origin() + QStringLiteral("/ignored/path");
        auto &controller = f.build();

        const QString email = QStringLiteral(" ada@example.com ");
        const QString code = QStringLiteral(" 123456 ");
        const QJsonObject answer = operation == "forgot"   ? await(AccountOperations::of(controller).requestPasswordReset(email))
                                   : operation == "resend" ? await(AccountOperations::of(controller).resendVerification(email))
                                   : operation == "reset"  ? await(AccountOperations::of(controller).resetPassword(email, code, " neu "))
                                                           : await(AccountOperations::of(controller).verifyEmail(email, code));
        QCOMPARE(answer.value("ok"), QJsonValue(true));
        const auto requests = f.service.requestsTo("POST", path);
        // Checked before first() is used, and it also rules out a repeated request.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, body);
        // No token may go along, since the hosted service need not be the one the user is signed
        // in to.
        QVERIFY(requests.first().header("authorization").isEmpty());
    }

    // Without a configured address the request fails with the same text as a blank typed address,
    // so the user sees a message and not a network error.
    void publicRequestsNeedAHostedServiceAddress()
    {
        ControllerFixture f;
        f.builtInServiceAddress = QString();
        auto &controller = f.build();
        QCOMPARE(failureOf(AccountOperations::of(controller).requestPasswordReset("ada@example.com")),
                 std::optional<QString>("Bitte die Serveradresse eingeben."));
    }
};

HALVO_TEST(AccountTest)
#include "AccountTest.moc"
