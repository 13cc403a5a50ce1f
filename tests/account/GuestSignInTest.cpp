/*
 * Signs a guest in to an account against a fake service and checks what becomes of the chats kept
 * on the device. Each test stores a workspace, scripts the service's replies, builds the
 * controller and then calls authenticateAccount. The chats worth keeping are parked in guest.json,
 * sent to the import route once the login has given a token, and the file goes away when the
 * import succeeds. The tests compare three places with one another: the saved workspace, the
 * parked file and the requests the service received.
 */
#include "data/store/WorkspaceRepository.h"
#include "application/AccountOperations.h"
#include "data/guest/GuestStore.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// The login reply says onboarding is not completed while the guest workspace says it is, so a test
// can tell which of the two ends up saved.
const QByteArray session =
    R"({"token":"tok-account-7","user":{"id":"u1","name":"Ada","email":"ada@example.com","onboardingCompleted":false}})";

// Two chats worth parking and one that holds only a reply still on its way.
Workspace guestWithChats(const ControllerFixture &f)
{
    Workspace::Data data;
    data.guest = true;
    data.agentServiceUrl = f.service.origin();
    data.apiToken = QStringLiteral("g-secret-1");
    data.hasSeenWelcome = true;
    data.onboardingCompleted = true;
    for (const QString id : {"guest-a", "guest-b", "guest-c"}) {
        Agent::Data agent = makeAgent(id, QStringLiteral("local")).data();
        agent.agentType = AgentType::chat;
        data.agents.append(Agent(std::move(agent)));
    }
    // a2 is listed before a1 although its last argument is higher (2 against 1). The import has to
    // send a1 first, so list order alone would fail the test.
    data.messages = {makeMessageAt("a2", "guest-a", "Antwort eins", false, 2),
                     makeMessageAt("a1", "guest-a", "Frage eins\nZeile zwei", true, 1),
                     makeMessageAt("b1", "guest-b", "Frage zwei", true, 3),
                     makeMessageAt("b2", "guest-b", "Antwort zwei", false, 4)};
    // An empty, pending message is all guest-c has, so three agents yield two chats.
    Message::Data placeholder = makeMessageAt("c1", "guest-c", "", false, 5).data();
    placeholder.pending = true;
    data.messages.append(Message(std::move(placeholder)));
    return Workspace(std::move(data));
}

QString guestFile(const ControllerFixture &f)
{
    return f.folder.filePath(QStringLiteral("guest.json"));
}

// `index` picks one import request by arrival. at() needs that request to exist, so call this only
// after an import has been sent.
QJsonArray importedChats(const FakeAgentService &service, int index = 0)
{
    return service.requestsTo("POST", "/v1/guest/import").at(index).json().toObject().value("chats").toArray();
}

} // namespace

class GuestSignInTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a run does not depend on
    // the language an earlier one left behind.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void parkedChatsGoToTheNewAccount_data()
    {
        QTest::addColumn<int>("importStatus");
        QTest::addColumn<bool>("imported");
        QTest::newRow("import accepted") << 200 << true;
        QTest::newRow("import refused") << 500 << false;
    }
    void parkedChatsGoToTheNewAccount()
    {
        QFETCH(int, importStatus);
        QFETCH(bool, imported);
        ControllerFixture f;
        f.store(guestWithChats(f));
        f.service.on("POST", "/v1/auth/login", Reply::json(200, session));
        f.service.on("POST", "/v1/guest/import", Reply::json(importStatus, QByteArray("{}")));
        f.serveEmptyAccount();
        auto &controller = f.build();

        await(AccountOperations::of(controller).authenticateAccount("ada@example.com", "", "pw-secret-9", false, f.service.origin()));

        // The bearer token comes from the login reply, which shows that the import runs after the
        // login and on behalf of the new account, not with the guest's own token.
        const auto request = f.service.requestsTo("POST", "/v1/guest/import").first();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-account-7"));
        const QJsonArray chats = importedChats(f.service);
        QCOMPARE(chats.size(), 2);
        // The title is just the first line of the first message: "Frage eins\nZeile zwei" gives
        // "Frage eins", while the message text below keeps both lines.
        QCOMPARE(chats[0].toObject().value("title").toString(), QStringLiteral("Frage eins"));
        const QJsonArray first = chats[0].toObject().value("messages").toArray();
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].toObject().value("text").toString(), QStringLiteral("Frage eins\nZeile zwei"));
        QCOMPARE(first[1].toObject().value("fromUser"), QJsonValue(false));
        QCOMPARE(chats[1].toObject().value("title").toString(), QStringLiteral("Frage zwei"));

        // The sign-in holds either way; only a finished import ends the parking.
        const Workspace saved = f.saved();
        QVERIFY(!saved.guest());
        QVERIFY(saved.agents().isEmpty());
        QCOMPARE(saved.apiToken(), std::optional<QString>("tok-account-7"));
        // With status 200 the file must be gone; with 500 it must still be there and hold both
        // chats, ready for another attempt.
        QCOMPARE(QFile::exists(guestFile(f)), !imported);
        if (!imported)
            QCOMPARE(GuestStore(guestFile(f)).load().chats.size(), 2);
        // A refused import does not count as a lost connection: the 500 row expects `connected`
        // too.
        QCOMPARE(f.connection.value(), ServiceConnection::connected);

        // Passwords and tokens stay in the credential store.
        QDirIterator files(f.folder.path(), QDir::Files, QDirIterator::Subdirectories);
        // Counts the files really read, so that a loop which finds nothing to search cannot pass.
        int checked = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            // The account's first reads go on saving after the sign-in: a
            // save's temporary file may be renamed between the listing and
            // the open (in Release builds often enough to fail the run).
            if (!file.open(QIODevice::ReadOnly)) {
                // A file that cannot be opened is skipped only if it no longer exists; one that is
                // there but unreadable fails the test, as its content would go unchecked.
                QVERIFY2(!file.exists(), qPrintable(file.fileName()));
                continue;
            }
            const QByteArray content = file.readAll();
            for (const char *secret : {"pw-secret-9", "tok-account-7", "g-secret-1"})
                QVERIFY2(!content.contains(secret), qPrintable(file.fileName()));
            ++checked;
        }
        QVERIFY(checked >= 2); // the workspace and its snapshot at least
    }

    void aRepeatedSignInParksEachChatOnce()
    {
        ControllerFixture f;
        f.store(guestWithChats(f));
        f.service.on("POST", "/v1/auth/login", Reply::json(200, session));
        // The trailing 2 limits the refusal to two logins. Attempts one and two get the 401, and
        // the third gets the session registered above.
        f.service.on("POST", "/v1/auth/login",
                     Reply::json(401, QByteArray(R"({"error":"E-Mail oder Passwort stimmt nicht."})")), 2);
        f.service.on("POST", "/v1/guest/import", Reply::json(200, QByteArray("{}")));
        f.serveEmptyAccount();
        auto &controller = f.build();

        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(failureOf(AccountOperations::of(controller).authenticateAccount("ada@example.com", "", "falsch", false,
                                                             f.service.origin())));
            QVERIFY(f.saved().guest());
            // The chats are parked even though the login fails. The count must still be 2 after
            // the second attempt; adding them again would give 4.
            QCOMPARE(GuestStore(guestFile(f)).load().chats.size(), 2);
        }
        await(AccountOperations::of(controller).authenticateAccount("ada@example.com", "", "richtig", false, f.service.origin()));
        QCOMPARE(f.service.requestsTo("POST", "/v1/guest/import").size(), 1);
        QCOMPARE(importedChats(f.service).size(), 2);
        QVERIFY(!QFile::exists(guestFile(f)));
    }

    void aFailedFetchAfterTheImportStillSignsIn_data()
    {
        QTest::addColumn<bool>("fromGuest");
        QTest::newRow("chats were imported") << true;
        QTest::newRow("nothing was imported") << false;
    }
    void aFailedFetchAfterTheImportStillSignsIn()
    {
        QFETCH(bool, fromGuest);
        ControllerFixture f;
        // An empty Workspace has no chats to park, so that row reaches the account fetch without
        // an import.
        f.store(fromGuest ? guestWithChats(f) : Workspace());
        f.service.on("POST", "/v1/auth/login", Reply::json(200, session));
        f.service.on("POST", "/v1/guest/import", Reply::json(200, QByteArray("{}")));
        f.serveEmptyAccount();
        // Has to follow serveEmptyAccount(), so that this 503 is the answer to the agents request.
        f.service.on("GET", "/v1/agents", Reply::json(503, QByteArray("{}")));
        auto &controller = f.build();
        const auto before = f.connection.value();

        const auto error =
            failureOf(AccountOperations::of(controller).authenticateAccount("ada@example.com", "", "pw", false, f.service.origin()));
        const Workspace saved = f.saved();
        if (!fromGuest) {
            // Nothing went over, so the sign-in fails as a whole.
            QVERIFY(error);
            // The login itself was answered with 200 and a token, but that token must not be saved
            // when the fetch after it fails.
            QCOMPARE(saved.apiToken(), std::nullopt);
            QCOMPARE(f.connection.value(), before);
            return;
        }
        // The chats are on the service now: the account must hold, or the next
        // attempt would import them a second time.
        QCOMPARE(error, std::nullopt);
        QVERIFY(!saved.guest());
        QVERIFY(saved.agents().isEmpty());
        QCOMPARE(saved.apiToken(), std::optional<QString>("tok-account-7"));
        QCOMPARE(saved.accountEmail(), std::optional<QString>("ada@example.com"));
        // True although the login reply says false: the guest had already completed onboarding.
        QVERIFY(saved.onboardingCompleted());
        // The account is kept, but the failed fetch shows as `offline`, unlike a refused import
        // followed by a good fetch.
        QCOMPARE(f.connection.value(), ServiceConnection::offline);
        QCOMPARE(f.service.requestsTo("POST", "/v1/guest/import").size(), 1);
        QVERIFY(!QFile::exists(guestFile(f)));
    }
};

HALVO_TEST(GuestSignInTest)
#include "GuestSignInTest.moc"
