#include "agents/SecretsTestSupport.h"
#include "design/LazyRows.h"
#include "design/Overlay.h"
#include "design/ThemedLabel.h"
#include "design/RowHeights.h"
#include "features/agents/CredentialsView.h"
#include "features/agents/GoogleConnection.h"
#include "features/agents/MailboxPage.h"
#include "support/TestRegistry.h"
#include "support/TestTimeouts.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QSet>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

QStringList shownTexts(ScreenFixture &s, const QString &name)
{
    QStringList texts;
    for (ThemedLabel *label : s.window().findChildren<ThemedLabel *>(name))
        if (label->isVisibleTo(&s.window()))
            texts << label->text();
    return texts;
}

QStringList shownButtons(ScreenFixture &s, const QString &name)
{
    QStringList texts;
    for (QPushButton *button : s.window().findChildren<QPushButton *>(name))
        if (button->isVisibleTo(&s.window()))
            texts << button->text();
    return texts;
}

QString errorText(ScreenFixture &s, const QString &name)
{
    ThemedLabel *label = s.find<ThemedLabel>(name);
    return label ? label->text() : QString();
}

// The credential lists of the other agents, each answer held (while
// `holding`) until the test lets it go: a lookup waits from its request until
// then. Made before the fixture, so that it outlives the service that calls it.
struct HeldLookups {
    QSet<QString> linked;
    bool holding = true;
    QList<std::shared_ptr<bool>> held; // one a lookup, in the order they came; true once let go

    void serve(FakeAgentService &service, const QString &ownAgent)
    {
        service.on("GET", "^/v1/agents/[^/]+/credentials$", [this, ownAgent](const FakeAgentService::Request &request) {
            const QString agent = request.path.section('/', 3, 3);
            QJsonArray list;
            if (linked.contains(agent))
                list << FakeCredentials::entry("g-" + agent, "google.calendar");
            const QByteArray body = QJsonDocument(QJsonObject{{"credentials", list}}).toJson(QJsonDocument::Compact);
            if (agent == ownAgent)
                return Reply::json(200, body);
            held << std::make_shared<bool>(!holding);
            return Reply::heldJson(200, body, held.last());
        });
    }
    int waiting() const
    {
        return int(std::count_if(held.cbegin(), held.cend(), [](const std::shared_ptr<bool> &open) { return !*open; }));
    }
    // Lets the answer go that was asked for last of those still held.
    void answerNewest()
    {
        for (qsizetype i = held.size() - 1; i >= 0; --i)
            if (!*held[i]) {
                *held[i] = true;
                return;
            }
    }
    void answerAll()
    {
        for (const std::shared_ptr<bool> &open : std::as_const(held))
            *open = true;
    }
};

// A sheet with the Google connection of "a1", in a workspace of "a1" and `others`.
QPointer<QWidget> showGoogleSheet(ScreenFixture &s, const QList<Agent> &others)
{
    Workspace::Data data;
    data.agents = {makeAgent("a1", "c1")};
    data.agents << others;
    s.open("/chats", s.account(data), 600);
    GoogleConnection::Setup setup{"a1", others, true, externalOpener(appContext(s)), googleAccountsOrigin()};
    return showInSheet(s, new GoogleConnection(setup, appContext(s)));
}

// A sheet with the Google connection of "a1" and `count` other agents b0, b1, …
QPointer<QWidget> showGoogleWithOthers(ScreenFixture &s, int count)
{
    QList<Agent> others;
    for (int i = 0; i < count; ++i)
        others << makeAgent(QStringLiteral("b%1").arg(i));
    // A held answer may wait as long as a loaded machine takes over the test's
    // steps, longer than the fixture's usual limits.
    s.runtime = std::make_shared<AgentRuntime>(
        uniformTimeouts(std::chrono::milliseconds(slowWorkWaitMs), std::chrono::seconds(2)));
    return showGoogleSheet(s, others);
}

} // namespace

class SecretViewsTest : public QObject {
    Q_OBJECT
private slots:
    // Only the user's own entries, each with what it may offer; a row whose id
    // cannot address it offers no revoke.
    void credentialRows()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        service.byAgent["a1"] = {FakeCredentials::entry("a/b c", "workspace.GITLAB_TOKEN", "GitLab for my project"),
                                 FakeCredentials::entry("2", "workspace.NPM", "   "),
                                 FakeCredentials::entry("3", "workspace.OLD", {}, false, "password"),
                                 FakeCredentials::entry("4", "google.calendar", "ada@example.com")};
        QJsonObject noId = FakeCredentials::entry("x", "workspace.NO_ID");
        noId.insert("id", QJsonValue::Null);
        service.byAgent["a1"] << noId;
        service.serve(s.service);
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_COMPARE(shownTexts(s, "credential-title"),
                     (QStringList{"GitLab for my project", "   ", "OLD", "NO_ID"}));
        QCOMPARE(shownTexts(s, "credential-line"),
                 (QStringList{"GITLAB_TOKEN · API-Token · Hinterlegt", "NPM · API-Token · Hinterlegt",
                              "OLD · Passwort · Widerrufen", "NO_ID · API-Token · Hinterlegt"}));
        QCOMPARE(shownButtons(s, "credential-replace"), (QStringList{"Replace", "Replace", "Store again", "Replace"}));
        QCOMPARE(shownButtons(s, "credential-revoke").size(), 2);
        s.shot("credentials-list");

        // Revoking asks first, then sends the id as one segment and reloads.
        QVERIFY(s.tap("credential-revoke"));
        QTRY_VERIFY(s.find("dialog-confirm"));
        QVERIFY(s.tap("dialog-confirm"));
        QTRY_COMPARE(s.service.requestsTo("DELETE", ".*").size(), 1);
        QCOMPARE(s.service.requestsTo("DELETE", ".*").first().rawPath,
                 QByteArray("/v1/agents/a1/credentials/a%2Fb%20c"));
        QTRY_COMPARE(shownTexts(s, "credential-line").value(0), QStringLiteral("GITLAB_TOKEN · API-Token · Widerrufen"));
    }

    // Thousands of credentials: rows only for what is in view, and a label of
    // any length cut in its row.
    void aLongListMakesOnlyTheRowsInView()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        for (int i = 0; i < 2000; ++i)
            service.byAgent["a1"] << FakeCredentials::entry(QStringLiteral("k%1").arg(i),
                                                            QStringLiteral("workspace.KEY_%1").arg(i),
                                                            i == 1999 ? QString(100000, u'x') : QString());
        service.serve(s.service);
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_VERIFY(s.find("credentials-list"));
        auto *rows = s.find<LazyRows>("credentials-list");
        QCOMPARE(rows->rowCount(), 2000);
        QVERIFY(rows->liveCount() < 100);
        rows->scrollToRow(1999);
        QTRY_VERIFY(rows->rowWidget(1999));
        const QString title = rows->rowWidget(1999)->findChild<ThemedLabel *>("credential-title")->text();
        QVERIFY(title.size() <= rowTextLimit);
        QVERIFY(title.endsWith(QChar(0x2026)));
        QVERIFY(rows->liveCount() < 100);
    }

    void emptyAndFailedLists()
    {
        ScreenFixture s("de");
        s.service.on("GET", "/v1/agents/a1/credentials", Reply::json(200, QJsonObject{{"list", QJsonArray()}}), 1);
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_VERIFY(s.find("credentials-failure"));
        FakeCredentials service;
        service.byAgent["a1"] = {FakeCredentials::entry("4", "google.calendar")};
        service.serve(s.service);
        QVERIFY(s.tap("credentials-retry"));
        QTRY_COMPARE(shownTexts(s, "credentials-empty"),
                     QStringList{"Noch keine Zugangsdaten hinterlegt. Füge einen API-Token oder ein Dienst-Passwort "
                                 "hinzu."});
    }

    // The key is typed in capitals; the save button follows both fields; a key
    // the list holds (also revoked) is refused before anything is sent; a new
    // one is sent as typed and the secret is gone once stored.
    void addingACredential()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        service.byAgent["a1"] = {FakeCredentials::entry("3", "workspace.OLD", {}, false)};
        service.serve(s.service);
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_VERIFY(s.find("credential-title"));
        QVERIFY(s.tap("credentials-add"));
        QTRY_VERIFY(s.find("credential-key"));
        auto *save = s.find<QPushButton>("credential-save");
        QVERIFY(s.type("credential-key", "old"));
        QCOMPARE(s.find<QLineEdit>("credential-key")->text(), QStringLiteral("OLD"));
        QVERIFY(!save->isEnabled());
        QVERIFY(s.type("credential-secret", " "));
        QVERIFY(save->isEnabled());
        QCOMPARE(s.find<QLineEdit>("credential-secret")->echoMode(), QLineEdit::Password);
        s.shot("credential-editor");
        QVERIFY(s.tap("credential-save"));
        QTRY_COMPARE(errorText(s, "credential-error"),
                     QStringLiteral("This key already exists. Open the existing credential and choose Replace."));
        QCOMPARE(s.service.requestsTo("POST", ".*").size(), 0);

        QLineEdit *key = s.find<QLineEdit>("credential-key");
        key->clear();
        QVERIFY(s.type("credential-key", "gitlab-token"));
        QVERIFY(!save->isEnabled());
        key->clear();
        QVERIFY(s.type("credential-key", "gitlab_token"));
        QVERIFY(s.type("credential-label", "  GitLab  "));
        s.find<QComboBox>("credential-kind")->setCurrentIndex(1);
        QVERIFY(s.tap("credential-save"));
        QTRY_VERIFY(!s.find("credential-editor"));
        const auto posts = s.service.requestsTo("POST", "/v1/agents/a1/credentials");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().body,
                 QByteArray("{\"provider\":\"workspace.GITLAB_TOKEN\",\"label\":\"GitLab\",\"kind\":\"password\",\"secret\":\" \"}"));
        QTRY_COMPARE(shownTexts(s, "credential-title"), (QStringList{"OLD", "GitLab"}));
    }

    // A new key is checked against the list that the newest load brings: the
    // first load, or the reload after a save, may still be on its way. It is
    // waited for, not asked for a second time, and nothing is posted twice.
    void aNewKeyWaitsForTheListOnItsWay_data()
    {
        QTest::addColumn<bool>("afterASave");
        QTest::newRow("first load") << false;
        QTest::newRow("reload after a save") << true;
    }
    void aNewKeyWaitsForTheListOnItsWay()
    {
        QFETCH(bool, afterASave);
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        const QByteArray listed = R"({"credentials": [{"id": "k1", "provider": "workspace.TOKEN", "label": "",
                                                        "kind": "apiToken", "connected": true}]})";
        auto open = std::make_shared<bool>(false);
        const auto addToken = [&s] {
            QVERIFY(s.tap("credentials-add"));
            QTRY_VERIFY(s.find("credential-key"));
            QVERIFY(s.type("credential-key", "TOKEN"));
            QVERIFY(s.type("credential-secret", "s3cret"));
            QVERIFY(s.tap("credential-save"));
        };
        if (!afterASave)
            s.service.on("GET", "^/v1/agents/a1/credentials$", Reply::heldJson(200, listed, open), 1);
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_COMPARE(s.service.requestsTo("GET", ".*/credentials").size(), 1);
        if (afterASave) {
            QTRY_VERIFY(s.find("credentials-empty"));
            s.service.on("GET", "^/v1/agents/a1/credentials$", Reply::heldJson(200, listed, open), 1);
            addToken();
            QTRY_VERIFY(!s.find("credential-editor"));
            QTRY_COMPARE(s.service.requestsTo("GET", ".*/credentials").size(), 2);
        }
        addToken();
        *open = true;
        QTRY_COMPARE(errorText(s, "credential-error"),
                     QStringLiteral("This key already exists. Open the existing credential and choose Replace."));
        QCOMPARE(s.service.requestsTo("POST", ".*").size(), afterASave ? 1 : 0);
        QCOMPARE(s.service.requestsTo("GET", ".*/credentials").size(), afterASave ? 2 : 1);
    }

    void savingFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not connected") << 200 << QByteArray("{\"connected\":false}")
                                       << "The credential could not be saved. Check your input and try again.";
        QTest::newRow("key store missing")
            << 503 << QByteArray("{\"error\":\"Kein Schlüsselspeicher.\"}")
            << "Saving not possible. Check the server connection and whether the encrypted key store is set up.";
        QTest::newRow("taken on the service") << 409 << QByteArray("{}")
                                              << "This key already exists. Open the existing credential and choose "
                                                 "Replace.";
    }
    // A failed save keeps the editor open with every field, the secret included.
    void savingFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        s.service.on("POST", "^/v1/agents/a1/credentials$", Reply::json(status, answer));
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_VERIFY(s.find("credentials-empty"));
        QVERIFY(s.tap("credentials-add"));
        QTRY_VERIFY(s.find("credential-key"));
        QVERIFY(s.type("credential-key", "TOKEN"));
        QVERIFY(s.type("credential-secret", "s3cret"));
        QVERIFY(s.tap("credential-save"));
        QTRY_COMPARE(errorText(s, "credential-error"), shown);
        QCOMPARE(s.find<QLineEdit>("credential-secret")->text(), QStringLiteral("s3cret"));
        QVERIFY(s.find<QPushButton>("credential-save")->isEnabled());
    }

    // The connect button follows the three required fields; empty optional
    // fields are sent empty.
    void mailboxForm()
    {
        applyTheme(halvoTheme(Brightness::light)); // the app's style hides typed secrets
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_VERIFY(s.find("credentials-empty"));
        QVERIFY(s.tap("connect-mailbox"));
        QTRY_VERIFY(s.find("mailbox-host"));
        auto *save = s.find<QPushButton>("mailbox-save");
        QVERIFY(s.type("mailbox-host", "  "));
        QVERIFY(s.type("mailbox-user", "ada@example.com"));
        QVERIFY(s.type("mailbox-password", " "));
        QVERIFY(!save->isEnabled());
        QVERIFY(s.type("mailbox-host", "smtp.example.com"));
        QVERIFY(save->isEnabled());
        auto *password = s.find<QLineEdit>("mailbox-password");
        password->clear();
        QVERIFY(!save->isEnabled());
        // Return connects only once the form is complete.
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(s.type("mailbox-password", "demo"));
        QCOMPARE(password->displayText(), QString(4, QChar(0x2022)));
        s.shot("mailbox-editor");
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/credentials/mailbox").size(), 0);
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Mailbox connected."));
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/credentials/mailbox").size(), 1);
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/credentials/mailbox").first().body,
                 QByteArray("{\"host\":\"smtp.example.com\",\"port\":587,\"user\":\"ada@example.com\",\"password\":\"demo\","
                            "\"from\":\"\",\"imapHost\":\"\"}"));
        QVERIFY(!s.find("mailbox-editor"));
        QTRY_COMPARE(shownTexts(s, "credential-title").size(), 3);
    }

    // A mailbox that answers too late leaves the form as it was, with the
    // failure in words; the sheet cannot be dismissed meanwhile.
    void mailboxTooLate()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        s.service.on("POST", "/v1/agents/a1/credentials/mailbox", Reply::stalled());
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_VERIFY(s.find("credentials-empty"));
        QVERIFY(s.tap("connect-mailbox"));
        QTRY_VERIFY(s.find("mailbox-host"));
        QVERIFY(s.type("mailbox-host", "smtp.example.com"));
        QVERIFY(s.type("mailbox-user", "ada"));
        QVERIFY(s.type("mailbox-password", "pw"));
        QVERIFY(s.tap("mailbox-save"));
        QTRY_VERIFY(s.find<QPushButton>("mailbox-save")->text().startsWith("Testing the sign-in"));
        Overlay::openOverlays(&s.window()).last()->dismiss();
        QVERIFY(s.find("mailbox-editor"));
        QTRY_COMPARE_WITH_TIMEOUT(errorText(s, "mailbox-error"),
                                  QStringLiteral("The mailbox could not be connected. Check your details and try "
                                                 "again."),
                                  15000);
        QCOMPARE(s.find<QLineEdit>("mailbox-host")->text(), QStringLiteral("smtp.example.com"));
        QCOMPARE(s.find<QLineEdit>("mailbox-password")->text(), QStringLiteral("pw"));
        QVERIFY(s.find<QPushButton>("mailbox-save")->isEnabled());
    }

    // The page reads its status from the list, says when reading failed, and
    // disconnects after asking.
    void mailboxPage()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        s.open("/chats", 600);
        showInSheet(s, new MailboxPageView(argumentsFor("a1"), appContext(s)));
        QTRY_COMPARE(shownTexts(s, "mailbox-status-title"), QStringList{"Not connected"});
        QCOMPARE(shownButtons(s, "mailbox-connect"), QStringList{"Connect mailbox"});
        QVERIFY(!s.find("mailbox-disconnect"));
        QVERIFY(s.tap("mailbox-connect"));
        QTRY_VERIFY(s.find("mailbox-host"));
        QVERIFY(s.type("mailbox-host", "smtp.example.com"));
        QVERIFY(s.type("mailbox-user", "ada@example.com"));
        QVERIFY(s.type("mailbox-password", "demo"));
        QVERIFY(s.type("mailbox-imap", "bad.example"));
        QVERIFY(s.tap("mailbox-save"));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Mailbox connected. That's enough for sending; signing in for "
                                                        "reading failed (check the reading server)."));
        QTRY_COMPARE(shownTexts(s, "mailbox-status-title"), QStringList{"Connected"});
        QCOMPARE(shownTexts(s, "mailbox-status-account"), QStringList{"ada@example.com"});
        QCOMPARE(shownButtons(s, "mailbox-connect"), QStringList{"Reconnect and test"});
        s.shot("mailbox-page");
        QVERIFY(s.tap("mailbox-disconnect"));
        QTRY_VERIFY(s.find("mailbox-disconnect-confirm"));
        QVERIFY(s.tap("mailbox-disconnect-confirm"));
        QTRY_COMPARE(shownTexts(s, "mailbox-status-title"), QStringList{"Not connected"});
        QCOMPARE(s.service.requestsTo("DELETE", "/v1/agents/a1/credentials/mailbox").size(), 1);
    }

    void googleStartRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("shown");
        QTest::newRow("another origin") << 200 << QByteArray("{\"url\":\"https://accounts.google.com.evil.com/o\"}")
                                        << true << "That didn't work. Please try again.";
        QTest::newRow("no url") << 200 << QByteArray("{\"link\":\"https://accounts.google.com/o\"}") << true
                                << "That didn't work. Please try again.";
        QTest::newRow("not set up") << 503 << QByteArray("{\"error\":\"Anmeldung abgelehnt.\"}") << true
                                    << "Google sign-in is not set up right now.";
        QTest::newRow("no browser") << 200 << QByteArray("{\"url\":\"https://accounts.google.com/o/oauth2\"}") << false
                                    << "The browser could not be opened.";
    }
    // Nothing opens but an address of the accounts origin; every refusal is in
    // words, and without an open browser nothing waits for it.
    void googleStartRefused()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, browserOpens);
        QFETCH(QString, shown);
        ScreenFixture s("en");
        FakeBrowser browser;
        browser.opens = browserOpens;
        FakeCredentials service;
        service.serve(s.service);
        s.service.on("POST", "/v1/agents/a1/credentials/google/start", Reply::json(status, answer));
        s.open("/chats", 600);
        GoogleConnection::Setup setup{"a1", {}, false, externalOpener(appContext(s)), googleAccountsOrigin()};
        showInSheet(s, new GoogleConnection(setup, appContext(s)));
        QTRY_VERIFY(s.find("google-start"));
        QVERIFY(s.tap("google-start"));
        QTRY_COMPARE(errorText(s, "google-error"), shown);
        QCOMPARE(browser.opened.size(), browserOpens ? 0 : 1);
        QVERIFY(!s.find("google-refresh"));
    }

    // An answer dropped because the workspace moved to another token leaves
    // the view as usable as before: no message, no browser, every button back.
    // The offer to take over stays the same button throughout, so a button
    // pressed keeps its place and its focus.
    void googleDroppedAnswersLeaveTheViewUsable_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("take over") << "google-copy-b" << "/v1/agents/a1/credentials/google/copy"
                                   << QByteArray(R"({"ok": true})");
        QTest::newRow("start") << "google-start" << "/v1/agents/a1/credentials/google/start"
                               << QByteArray("{\"url\": \"https://accounts.google.com/o/oauth2/auth?a=1\"}");
    }
    void googleDroppedAnswersLeaveTheViewUsable()
    {
        QFETCH(QString, button);
        QFETCH(QString, route);
        QFETCH(QByteArray, answer);
        ScreenFixture s("en");
        FakeBrowser browser;
        FakeCredentials service;
        service.byAgent["b"] = {FakeCredentials::entry("g2", "google.calendar")};
        service.serve(s.service);
        auto open = std::make_shared<bool>(false);
        s.service.on("POST", route, Reply::heldJson(200, answer, open));
        Workspace::Data data;
        data.agents = {makeAgent("a1", "c1"), makeAgent("b")};
        s.open("/chats", s.account(data), 600);
        GoogleConnection::Setup setup{"a1", {makeAgent("b")}, true, externalOpener(appContext(s)),
                                      googleAccountsOrigin()};
        showInSheet(s, new GoogleConnection(setup, appContext(s)));
        QTRY_VERIFY(s.find("google-copy-b"));
        const QPointer<QPushButton> offer = s.find<QPushButton>("google-copy-b");
        QVERIFY(s.tap(button));
        QTRY_COMPARE(s.service.requestsTo("POST", route).size(), 1);
        QVERIFY(!s.find<QPushButton>("google-start")->isEnabled());
        QVERIFY(offer && !offer->isEnabled());
        s.changeToken();
        *open = true;
        QTRY_VERIFY(s.find<QPushButton>("google-start")->isEnabled());
        QCOMPARE(s.find<QPushButton>("google-copy-b"), offer.data());
        QVERIFY(offer->isEnabled());
        QCOMPARE(errorText(s, "google-error"), QString());
        QCOMPARE(s.messageBarText(), QString());
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(!s.find("google-refresh"));
    }

    // A new read of the links whose answers are dropped the same way keeps
    // what the view shows: the agent's own link, or another agent's offer.
    void googleDroppedLoadKeepsWhatTheViewShows_data()
    {
        QTest::addColumn<QString>("linkedAgent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own link") << "a1" << "google-connected";
        QTest::newRow("offer") << "b" << "google-copy-b";
    }
    void googleDroppedLoadKeepsWhatTheViewShows()
    {
        QFETCH(QString, linkedAgent);
        QFETCH(QString, shown);
        ScreenFixture s("en");
        FakeBrowser browser;
        FakeCredentials service;
        service.byAgent[linkedAgent] = {FakeCredentials::entry("g2", "google.calendar")};
        service.serve(s.service);
        s.service.on("POST", "/v1/agents/a1/credentials/google/start",
                     Reply::json(200, QJsonObject{{"url", "https://accounts.google.com/o/oauth2/auth?a=1"}}));
        Workspace::Data data;
        data.agents = {makeAgent("a1", "c1"), makeAgent("b")};
        s.open("/chats", s.account(data), 600);
        GoogleConnection::Setup setup{"a1", {makeAgent("b")}, true, externalOpener(appContext(s)),
                                      googleAccountsOrigin()};
        showInSheet(s, new GoogleConnection(setup, appContext(s)));
        QTRY_VERIFY(s.find(shown));
        QVERIFY(s.tap("google-start"));
        QTRY_VERIFY(s.find("google-refresh"));

        const QString route = QStringLiteral("/v1/agents/%1/credentials").arg(linkedAgent);
        auto open = std::make_shared<bool>(false);
        s.service.on("GET", route, Reply::heldJson(200, R"({"credentials": []})", open));
        QVERIFY(s.tap("google-refresh"));
        QTRY_COMPARE(s.service.requestsTo("GET", route).size(), 2);
        s.changeToken();
        *open = true;
        QVERIFY(delivered(s.service, "GET", route, 2));
        // Whatever the view reads after the dropped answer has been answered
        // and taken in before the check.
        QVERIFY(s.roundTrip());
        QTRY_COMPARE(s.service.openConnections(), 0);
        QVERIFY(s.roundTrip());
        QVERIFY(s.find(shown));
        QVERIFY(s.find("google-refresh"));
        QCOMPARE(errorText(s, "google-error"), QString());
    }

    // The page's permissions answer dropped the same way ends its wait.
    void googlePageWithADroppedAnswerStopsWaiting()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        auto open = std::make_shared<bool>(false);
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::heldJson(200, R"({"permissions": []})", open));
        s.open("/chats", 600);
        showInSheet(s, new GooglePageView(argumentsFor("a1"), appContext(s), googleAccountsOrigin()));
        QTRY_COMPARE(s.service.requestsTo("GET", "/v1/agents/a1/permissions").size(), 1);
        QVERIFY(s.find("google-page-loading"));
        s.changeToken();
        *open = true;
        // The note comes in the loader's place; it shows on the next turn of the
        // event loop, so the wait is for the note itself.
        QTRY_VERIFY(s.find("google-page-failure"));
        QVERIFY(!s.find("google-page-loading"));
    }

    // Offers to take over come from other agents' live links only (never a
    // chat agent's); the start button is filled only while it is the one way.
    void googleOffers()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        Agent::Data chat;
        chat.id = "c";
        chat.name = "Chatty";
        chat.agentType = AgentType::chat;
        const QList<Agent> others{makeAgent("b"), makeAgent("old"), Agent(chat)};
        service.byAgent["b"] = {FakeCredentials::entry("g2", "google.calendar")};
        service.byAgent["old"] = {FakeCredentials::entry("g3", "google.calendar", {}, false)};
        service.byAgent["c"] = {FakeCredentials::entry("g4", "google.calendar")};
        service.serve(s.service);
        s.service.on("POST", "/v1/agents/a1/credentials/google/copy", [&service](const FakeAgentService::Request &) {
            service.byAgent["a1"] = {FakeCredentials::entry("g5", "google.calendar")};
            return Reply::json(200, QJsonObject{{"ok", true}});
        });
        showGoogleSheet(s, others);
        QTRY_VERIFY(s.find("google-copy-b"));
        QVERIFY(!s.find("google-copy-old") && !s.find("google-copy-c"));
        QCOMPARE(s.find("google-start")->property("variant").toString(), QStringLiteral("outlined"));
        QCOMPARE(s.find("google-copy-b")->property("variant").toString(), QStringLiteral("filled"));
        QVERIFY(!s.find("google-connected") && !s.find("google-disconnect"));

        QVERIFY(s.tap("google-copy-b"));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Google is now also connected for a1."));
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/credentials/google/copy").first().body, QByteArray("{\"fromAgentId\":\"b\"}"));
        QTRY_VERIFY(s.find("google-connected"));
        QVERIFY(!s.find("google-copy-b"));
        QCOMPARE(s.find<QPushButton>("google-start")->text(), QStringLiteral("Reconnect with Google"));
        QCOMPARE(s.find("google-start")->property("variant").toString(), QStringLiteral("outlined"));

        QVERIFY(s.tap("google-disconnect"));
        QTRY_VERIFY(s.find("dialog-confirm"));
        QVERIFY(s.tap("dialog-confirm"));
        QTRY_COMPARE(s.service.requestsTo("DELETE", ".*").size(), 1);
        QCOMPARE(s.service.requestsTo("DELETE", ".*").first().rawPath, QByteArray("/v1/agents/a1/credentials/g5"));
        QTRY_VERIFY(!s.find("google-connected"));
    }

    // Many other agents connected: a bounded number of offers, each naming
    // its agent cut to a readable length; any one of them still takes over.
    void googleOffersStayBoundedForManyAgents()
    {
        FakeCredentials service;
        ScreenFixture s("en");
        QList<Agent> others;
        for (int i = 0; i < 200; ++i) {
            Agent::Data other = makeAgent(QStringLiteral("b%1").arg(i)).data();
            if (i == 0)
                other.name = QString(100'000, u'n');
            others << Agent(other);
            service.byAgent[other.id] = {FakeCredentials::entry(QStringLiteral("g%1").arg(i), "google.calendar")};
        }
        service.serve(s.service);
        s.service.on("POST", "/v1/agents/a1/credentials/google/copy", Reply::json(200, QJsonObject{{"ok", true}}));
        showGoogleSheet(s, others);
        // Two hundred lookups, a few at a time.
        QTRY_VERIFY_WITH_TIMEOUT(s.find("google-copy-b0"), slowWorkWaitMs);
        const auto offers = s.window().findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^google-copy-")));
        QCOMPARE(offers.size(), 100);
        QVERIFY(!s.find("google-copy-b199"));
        QVERIFY(s.find<QPushButton>("google-copy-b0")->text().size() < 400);
        QVERIFY(s.tap("google-copy-b99"));
        QTRY_COMPARE(s.service.requestsTo("POST", "/v1/agents/a1/credentials/google/copy").size(), 1);
        QCOMPARE(s.service.requestsTo("POST", "/v1/agents/a1/credentials/google/copy").first().body,
                 QByteArray("{\"fromAgentId\":\"b99\"}"));
        // The take-over reads every link again; the view is usable once that is over.
        QTRY_VERIFY_WITH_TIMEOUT(s.find<QPushButton>("google-start")->isEnabled(), slowWorkWaitMs);
        QCOMPARE(s.service.requestsTo("GET", "^/v1/agents/b[0-9]+/credentials$").size(), 400);
    }

    // The other agents are asked a few at a time: never more than eight
    // lookups wait for their answer, and the offers keep the agents' order
    // although the later agents' answers come first.
    void googleLookupsAskAFewAtATime()
    {
        HeldLookups lookups;
        lookups.linked = {"b3", "b17"};
        ScreenFixture s("en");
        lookups.serve(s.service, "a1");
        showGoogleWithOthers(s, 20);
        for (int answered = 0; answered < 20; ++answered) {
            const int waiting = qMin(8, 20 - answered);
            QTRY_COMPARE(lookups.waiting(), waiting);
            QVERIFY(s.roundTrip());
            QCOMPARE(lookups.waiting(), waiting);
            lookups.answerNewest();
        }
        QTRY_VERIFY(s.find("google-copy-b3"));
        QStringList offers;
        const QRegularExpression offer(QStringLiteral("^google-copy-"));
        for (QPushButton *button : s.window().findChildren<QPushButton *>(offer))
            offers << button->objectName();
        QCOMPARE(offers, (QStringList{"google-copy-b3", "google-copy-b17"}));
        QCOMPARE(lookups.held.size(), 20);
    }

    // A sheet closed while its lookups wait asks nothing more; the answers
    // still on their way find nothing of it.
    void googleSheetClosedWhileLookingUpAsksNoMore()
    {
        HeldLookups lookups;
        ScreenFixture s("en");
        lookups.serve(s.service, "a1");
        const QPointer<QWidget> view = showGoogleWithOthers(s, 20);
        QTRY_COMPARE(lookups.waiting(), 8);
        Overlay::openOverlays(&s.window()).last()->dismiss();
        QTRY_VERIFY(!view);
        lookups.answerAll();
        QTRY_COMPARE(s.service.deliveredTo("GET", "^/v1/agents/b[0-9]+/credentials$").size(), 8);
        QVERIFY(s.roundTrip());
        QCOMPARE(lookups.held.size(), 8);
    }

    // A newer load (the user refreshes again) stops the asking of the one
    // before: only its lookups already on their way finish.
    void googleNewerLoadStopsTheOlderLookups()
    {
        HeldLookups lookups;
        lookups.holding = false;
        lookups.linked = {"b19"};
        ScreenFixture s("en");
        FakeBrowser browser;
        lookups.serve(s.service, "a1");
        s.service.on("POST", "/v1/agents/a1/credentials/google/start",
                     Reply::json(200, QJsonObject{{"url", "https://accounts.google.com/o/oauth2/auth?a=1"}}));
        showGoogleWithOthers(s, 20);
        QTRY_VERIFY(s.find("google-copy-b19"));
        QVERIFY(s.tap("google-start"));
        QTRY_VERIFY(s.find("google-refresh"));
        lookups.holding = true;
        QVERIFY(s.tap("google-refresh"));
        QTRY_COMPARE(lookups.waiting(), 8);
        QVERIFY(s.tap("google-refresh"));
        QTRY_COMPARE(lookups.waiting(), 16);
        lookups.holding = false;
        lookups.answerAll();
        // The first load asked all twenty, the second eight, the third all twenty.
        QTRY_COMPARE(lookups.held.size(), 48);
        QVERIFY(s.roundTrip());
        QCOMPARE(lookups.held.size(), 48);
        QVERIFY(s.find("google-copy-b19"));
        QCOMPARE(errorText(s, "google-error"), QString());
    }

    // Pushed from the agent profile, the Google page keeps the page's margins
    // on both sides.
    void googlePageKeepsThePageMargins()
    {
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, QJsonObject{{"permissions", QJsonArray{}}}));
        s.open("/chats/agent/a1", 640);
        QVERIFY(s.tap("profile-google"));
        QTRY_VERIFY(s.find("google-explanation"));
        QWidget *text = s.find("google-explanation");
        QTRY_VERIFY(text->mapTo(&s.window(), QPoint()).x() >= 20);
        QVERIFY(text->mapTo(&s.window(), QPoint(text->width(), 0)).x() <= s.window().width() - 20);
    }

    // The page reads the permissions once, whatever happens on it later.
    void googlePageLoadsPermissionsOnce()
    {
        ScreenFixture s("en");
        FakeBrowser browser;
        FakeCredentials service;
        service.serve(s.service);
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, QJsonObject{{"permissions", QJsonArray{QJsonObject{{"toolId", "google.gmail.read"}},
                                                                            "junk"}}}));
        s.service.on("POST", "/v1/agents/a1/credentials/google/start",
                     Reply::json(200, QJsonObject{{"url", "https://accounts.google.com/o/oauth2/auth?a=1"}}));
        s.open("/chats", 600);
        showInSheet(s, new GooglePageView(argumentsFor("a1"), appContext(s), googleAccountsOrigin()));
        QTRY_VERIFY(s.find("google-start"));
        QVERIFY(s.find<ThemedLabel>("google-explanation")->text().startsWith("Connect your Google Calendar and Gmail"));
        QVERIFY(s.tap("google-start"));
        QTRY_VERIFY(s.find("google-refresh"));
        QCOMPARE(browser.opened, QStringList{"https://accounts.google.com/o/oauth2/auth?a=1"});
        s.switchLanguage("de");
        QVERIFY(s.tap("google-refresh"));
        QTRY_COMPARE(s.service.requestsTo("GET", "/v1/agents/a1/credentials").size(), 2);
        QVERIFY(s.find("google-refresh"));
        QCOMPARE(s.service.requestsTo("GET", "/v1/agents/a1/permissions").size(), 1);
    }

    // Filled only while connecting through the browser is the one way.
    void startButtonLook_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("offers");
        QTest::addColumn<bool>("filled");
        QTest::newRow("neither") << false << false << true;
        QTest::newRow("an offer to take over") << false << true << false;
        QTest::newRow("linked") << true << false << false;
    }
    void startButtonLook()
    {
        QFETCH(bool, linked);
        QFETCH(bool, offers);
        QFETCH(bool, filled);
        QCOMPARE(googleStartLook(linked, offers) == GoogleStartLook::filled, filled);
    }
};

HALVO_TEST(SecretViewsTest)
#include "SecretViewsTest.moc"
