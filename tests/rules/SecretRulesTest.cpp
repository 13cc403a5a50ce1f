/*
 * Checks the rules for credentials with answers and typed texts that are partly wrong on purpose.
 * A typed key is first brought into its shown form and then judged, while lists from the service
 * are filtered by the provider's name and the types of their fields. The mailbox status is put
 * together from several entries, the Google link is taken from one. The sign-in address is
 * compared with an expected origin before it may be opened.
 */
#include "application/rules/SecretRules.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;

namespace {

// Text that is broken or holds no array gives an empty array, which the filter would treat like an
// answer without entries.
QJsonArray entriesOf(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

// The rules behind the credentials, the mailbox status and the Google link,
// each as a table of what the service or the user may hand over.
class SecretRulesTest : public QObject {
    Q_OBJECT
private slots:
    void keyRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("small letters become capitals") << "gitlab_token" << "GITLAB_TOKEN" << true;
        QTest::newRow("one letter") << "a" << "A" << true;
        QTest::newRow("48 characters") << QString(48, u'K') << QString(48, u'K') << true;
        // The shown text is cut to 48 characters while typing, so what is judged afterwards fits
        // and is accepted.
        QTest::newRow("no 49th") << QString(49, u'k') << QString(48, u'K') << true;
        // Typing changes case and length but removes no characters; a wrong one stays visible and
        // the key is refused instead.
        QTest::newRow("digit first") << "1TOKEN" << "1TOKEN" << false;
        QTest::newRow("underscore first") << "_TOKEN" << "_TOKEN" << false;
        QTest::newRow("hyphen") << "MY-TOKEN" << "MY-TOKEN" << false;
        QTest::newRow("space") << "MY TOKEN" << "MY TOKEN" << false;
        // Just the letters a to z are raised. The ü stays small, and the key is refused because of
        // it.
        QTest::newRow("umlaut") << "schlüssel" << "SCHLüSSEL" << false;
        // Qt's own upper-casing would turn ß into "SS" and make the text longer than what was
        // typed.
        QTest::newRow("sharp s stays one character") << "straße" << "STRAßE" << false;
        QTest::newRow("empty") << "" << "" << false;
    }
    void keyRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, accepted);
        QCOMPARE(credentialKeyTyped(typed), shown);
        // The check gets the shown form, not the raw input, so "gitlab_token" is accepted as
        // "GITLAB_TOKEN".
        QCOMPARE(isCredentialKey(credentialKeyTyped(typed)), accepted);
    }

    // Only the user's own credentials are listed, in the service's order.
    void credentialFilter()
    {
        // The prefix "workspace." must stand at the very start, so entry 6 is left out. Being
        // connected plays no part: entry 5 is listed although its flag is false.
        const QJsonArray answer = entriesOf(R"([
            {"id": "1", "provider": "workspace.GITLAB", "kind": "apiToken", "connected": true},
            {"id": "2", "provider": "google.calendar", "connected": true},
            "not an object",
            {"id": "3", "provider": 7},
            {"id": "4"},
            {"id": "5", "provider": "workspace.A", "connected": false},
            {"id": "6", "provider": "x.workspace.B"}])");
        QStringList ids;
        for (const QJsonObject &entry : workspaceCredentials(answer))
            ids << entry.value("id").toString();
        QCOMPARE(ids, (QStringList{"1", "5"}));
        QVERIFY(workspaceCredentials(entriesOf(R"([{"provider": "google.calendar"}])")).isEmpty());
    }

    void mailbox_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("account");
        // The mailbox is connected when host, user and password all are; the account shown is the
        // label of the user entry, not that of the host.
        QTest::newRow("the three SMTP keys") << QByteArray(R"([
            {"provider": "workspace.SMTP_HOST", "connected": true, "label": "smtp.example.com"},
            {"provider": "workspace.SMTP_USER", "connected": true, "label": "ada@example.com"},
            {"provider": "workspace.SMTP_PASSWORD", "connected": true}])")
                                             << true << "ada@example.com";
        // The same names count without the "workspace." prefix as well.
        QTest::newRow("without the prefix") << QByteArray(R"([
            {"provider": "SMTP_HOST", "connected": true},
            {"provider": "SMTP_USER", "connected": true, "label": "bo@example.com"},
            {"provider": "SMTP_PASSWORD", "connected": true}])")
                                            << true << "bo@example.com";
        // One missing part breaks the connection, but the account is still reported, so the two
        // fields have to be read separately.
        QTest::newRow("one revoked") << QByteArray(R"([
            {"provider": "workspace.SMTP_HOST", "connected": true},
            {"provider": "workspace.SMTP_USER", "connected": true, "label": "ada@example.com"},
            {"provider": "workspace.SMTP_PASSWORD", "connected": false}])")
                                     << false << "ada@example.com";
        // Either set is enough: the SMTP entries fail on the password, and the OVH pair then
        // supplies both the connection and the account.
        QTest::newRow("one revoked, the other pair connected") << QByteArray(R"([
            {"provider": "workspace.SMTP_HOST", "connected": true},
            {"provider": "workspace.SMTP_PASSWORD", "connected": false},
            {"provider": "workspace.OVH_MAIL", "connected": true, "label": "me@ovh.example"},
            {"provider": "workspace.OVH_PW", "connected": true}])")
                                                               << true << "me@ovh.example";
        // A label of the wrong type empties the account and leaves the connection alone.
        QTest::newRow("label not a string") << QByteArray(R"([
            {"provider": "workspace.SMTP_HOST", "connected": true},
            {"provider": "workspace.SMTP_USER", "connected": true, "label": 5},
            {"provider": "workspace.SMTP_PASSWORD", "connected": true}])")
                                            << true << "";
        // Of two entries with one name the last counts. There is no connection, since host and
        // password are absent.
        QTest::newRow("a later entry replaces an earlier one") << QByteArray(R"([
            {"provider": "workspace.SMTP_USER", "connected": true, "label": "old@example.com"},
            {"provider": "workspace.SMTP_USER", "connected": true, "label": "new@example.com"}])")
                                                               << false << "new@example.com";
        // The text "true" and the number 1 do not count as connected.
        QTest::newRow("connected must be true, not truthy") << QByteArray(R"([
            {"provider": "workspace.OVH_MAIL", "connected": "true"},
            {"provider": "workspace.OVH_PW", "connected": 1}])")
                                                            << false << "";
        QTest::newRow("empty") << QByteArray("[]") << false << "";
    }
    void mailbox()
    {
        QFETCH(QByteArray, entries);
        QFETCH(bool, connected);
        QFETCH(QString, account);
        const MailboxStatus status = mailboxStatus(QJsonDocument::fromJson(entries).array());
        QCOMPARE(status.connected, connected);
        QCOMPARE(status.account, account);
    }

    // The first usable, connected Google entry is the link.
    void googleLinkOfAnswer()
    {
        const auto answer = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
        // The first entry is not connected and the second has a number as id, so the search goes
        // on to "g1".
        QCOMPARE(googleLink(answer(R"({"credentials": [
            {"provider": "google.calendar", "connected": false, "id": "old"},
            {"provider": "google.calendar", "connected": true, "id": 5},
            {"provider": "google.calendar", "connected": true, "id": "g1"}]})"))
                     ->value("id"),
                 QJsonValue("g1"));
        // The credentials have to be an array; a single object in their place gives no link, and
        // neither does an answer without that key.
        QVERIFY(!googleLink(answer(R"({"credentials": {"provider": "google.calendar"}})")));
        QVERIFY(!googleLink(answer(R"({"list": []})")));
    }

    void signInAddress_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        const QString accounts = QStringLiteral("https://accounts.example.com");
        QTest::newRow("the accounts origin") << accounts << "https://accounts.example.com/o/oauth2/auth?x=1" << true;
        QTest::newRow("its root") << accounts << "https://accounts.example.com/" << true;
        // The address must go on with a slash after the origin, so the bare origin is refused
        // although its root is accepted.
        QTest::newRow("no slash after the origin") << accounts << "https://accounts.example.com" << false;
        // Begins with the same characters as the origin, but the host runs on and is another one.
        QTest::newRow("a longer host") << accounts << "https://accounts.example.com.evil.com/o" << false;
        // What stands before the @ is user info, so the host here is evil.com.
        QTest::newRow("user info") << accounts << "https://accounts.example.com@evil.com/o" << false;
        // User info is refused even when host and scheme are right.
        QTest::newRow("user info on the right host") << accounts << "https://me@accounts.example.com/o" << false;
        QTest::newRow("plain http") << accounts << "http://accounts.example.com/o" << false;
        QTest::newRow("another port") << accounts << "https://accounts.example.com:8443/o" << false;
        QTest::newRow("another host") << accounts << "https://evil.example.com/o" << false;
        QTest::newRow("a subdomain") << accounts << "https://x.accounts.example.com/o" << false;
        QTest::newRow("relative") << accounts << "/o/oauth2/auth" << false;
        // Origin and slash are right, but the space keeps it from being a valid address.
        QTest::newRow("not an address") << accounts << "https://accounts.example.com/ o" << false;
        QTest::newRow("javascript") << accounts << "javascript:alert(1)" << false;
        QTest::newRow("empty") << accounts << "" << false;
        QTest::newRow("the demo's loopback origin")
            << "http://127.0.0.1:8790" << "http://127.0.0.1:8790/demo/google/consent?state=1" << true;
        QTest::newRow("another loopback port") << "http://127.0.0.1:8790" << "http://127.0.0.1:8791/demo" << false;
        // Address and origin agree here too, yet http away from the loopback is refused.
        QTest::newRow("plain http off the loopback is never trusted")
            << "http://accounts.example.com" << "http://accounts.example.com/o" << false;
    }
    void signInAddress()
    {
        QFETCH(QString, origin);
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(isGoogleSignInAddress(address, QUrl(origin)), opens);
    }

};

HALVO_TEST(SecretRulesTest)
#include "SecretRulesTest.moc"
