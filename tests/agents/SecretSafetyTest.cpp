// What becomes of a typed secret: a credential's value and a mailbox password
// go out in the one request that carries each, and nowhere else: not into
// other requests, files on the device, the log, or any text on screen; their
// fields are emptied on success and gone once their sheet closes.
#include "account_screens/AccountScreenFixture.h"
#include "agents/SecretsTestSupport.h"
#include "design/Overlay.h"
#include "design/ThemedLabel.h"
#include "features/agents/CredentialsView.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Every text the window shows: labels, buttons, fields and the message bar.
QStringList textsOnScreen(ScreenFixture &s)
{
    QStringList texts = s.messageBarTexts();
    for (ThemedLabel *label : s.window().findChildren<ThemedLabel *>())
        texts << label->text();
    for (QAbstractButton *button : s.window().findChildren<QAbstractButton *>())
        texts << button->text() << button->toolTip();
    for (QLineEdit *field : s.window().findChildren<QLineEdit *>())
        texts << field->text();
    return texts;
}

// The secret field of the sheet on top, and the text it held when that sheet
// closed (unset while it is open).
struct WatchedField {
    QPointer<QLineEdit> field;
    std::optional<QString> atClose;

    WatchedField(ScreenFixture &s, const QString &name) : field(s.find<QLineEdit>(name))
    {
        Overlay *sheet = Overlay::openOverlays(&s.window()).last();
        QObject::connect(sheet, &Overlay::finished, sheet,
                         [this] { atClose = field ? field->text() : QStringLiteral("(field gone first)"); });
    }
};

} // namespace

class SecretSafetyTest : public QObject {
    Q_OBJECT
private slots:
    void typedSecretsReachOnlyTheirRequest()
    {
        const QByteArray value = "tok-SECRET-7731";
        const QByteArray dropped = "tok-DROPPED-9043";
        const QByteArray wrongPassword = "pw-WRONG-2264";
        const QByteArray password = "pw-SECRET-5518";

        LogCapture log;
        ScreenFixture s("en");
        FakeCredentials service;
        service.serve(s.service);
        // This mailbox takes `password` only, and its refusal repeats what it
        // was given, as a careless mail server's message might.
        s.service.on("POST", "/v1/agents/a1/credentials/mailbox", [&](const FakeAgentService::Request &request) {
            const QJsonObject body = request.json().toObject();
            const QString given = body.value("password").toString();
            if (given != QLatin1String(password))
                return Reply::json(400, QJsonObject{{"error", QStringLiteral("535 Authentication failed for ada: ") + given}});
            service.byAgent["a1"] << FakeCredentials::entry("m1", "workspace.SMTP_HOST", body.value("host").toString())
                                  << FakeCredentials::entry("m2", "workspace.SMTP_USER", body.value("user").toString())
                                  << FakeCredentials::entry("m3", "workspace.SMTP_PASSWORD");
            return Reply::json(200, QJsonObject{{"connected", true}, {"readable", true}});
        });
        s.open("/chats", 600);
        showInSheet(s, new CredentialsView(argumentsFor("a1"), appContext(s)));
        QTRY_VERIFY(s.find("credentials-empty"));

        // A credential stored: its field is empty by the time the sheet closes.
        QVERIFY(s.tap("credentials-add"));
        QTRY_VERIFY(s.find("credential-secret"));
        WatchedField stored(s, "credential-secret");
        QVERIFY(s.type("credential-key", "GITLAB_TOKEN"));
        QVERIFY(s.type("credential-secret", QString::fromLatin1(value)));
        // The eye stands inside the field, at its end.
        QWidget *field = s.find("credential-secret");
        QWidget *eye = s.find("credential-secret-show");
        QTRY_VERIFY(eye->isVisible());
        const QRect fieldBox(field->mapTo(&s.window(), QPoint(0, 0)), field->size());
        const QRect eyeBox(eye->mapTo(&s.window(), QPoint(0, 0)), eye->size());
        QVERIFY(eyeBox.left() > fieldBox.center().x() && eyeBox.right() <= fieldBox.right());
        QVERIFY(qAbs(eyeBox.center().y() - fieldBox.center().y()) <= 1);
        QVERIFY(s.tap("credential-secret-show"));
        QVERIFY(s.tap("credential-save"));
        QTRY_VERIFY(stored.field.isNull());
        QCOMPARE(stored.atClose, std::optional<QString>(QString()));
        QTRY_VERIFY(s.find("credential-title"));
        QCOMPARE(s.find<ThemedLabel>("credential-title")->text(), QStringLiteral("GITLAB_TOKEN"));

        // One typed and then left: the sheet closes with its field.
        QVERIFY(s.tap("credentials-add"));
        QTRY_VERIFY(s.find("credential-secret"));
        WatchedField left(s, "credential-secret");
        QVERIFY(s.type("credential-key", "NPM_TOKEN"));
        QVERIFY(s.type("credential-secret", QString::fromLatin1(dropped)));
        Overlay::openOverlays(&s.window()).last()->dismiss();
        QTRY_VERIFY(left.field.isNull());

        // A mailbox refused, then connected.
        QVERIFY(s.tap("connect-mailbox"));
        QTRY_VERIFY(s.find("mailbox-password"));
        WatchedField mailbox(s, "mailbox-password");
        QVERIFY(s.type("mailbox-host", "smtp.example.com"));
        QVERIFY(s.type("mailbox-user", "ada@example.com"));
        QVERIFY(s.type("mailbox-password", QString::fromLatin1(wrongPassword)));
        QVERIFY(s.tap("mailbox-save"));
        QTRY_VERIFY(s.find("mailbox-error"));
        QCOMPARE(mailbox.field->text(), QString::fromLatin1(wrongPassword));
        QVERIFY2(!s.find<ThemedLabel>("mailbox-error")->text().contains(QLatin1String(wrongPassword)),
                 qPrintable(s.find<ThemedLabel>("mailbox-error")->text()));
        mailbox.field->clear();
        QVERIFY(s.type("mailbox-password", QString::fromLatin1(password)));
        QVERIFY(s.tap("mailbox-save"));
        QTRY_VERIFY(mailbox.field.isNull());
        QCOMPARE(mailbox.atClose, std::optional<QString>(QString()));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Mailbox connected."));
        QTRY_VERIFY(s.service.requestsTo("GET", "/v1/agents/a1/credentials").size() >= 3);

        // Each secret went out once, in the body of its own request.
        QCOMPARE(requestsCarryingIn(s.service, value), QStringList{"/v1/agents/a1/credentials"});
        QCOMPARE(s.service.requestsTo("POST", "^/v1/agents/a1/credentials$").last().json()["secret"].toString(),
                 QString::fromLatin1(value));
        const auto connects = s.service.requestsTo("POST", "/v1/agents/a1/credentials/mailbox");
        QCOMPARE(connects.size(), 2);
        QCOMPARE(connects.first().json()["password"].toString(), QString::fromLatin1(wrongPassword));
        QCOMPARE(connects.last().json()["password"].toString(), QString::fromLatin1(password));
        QCOMPARE(requestsCarryingIn(s.service, wrongPassword), QStringList{"/v1/agents/a1/credentials/mailbox"});
        QCOMPARE(requestsCarryingIn(s.service, password), QStringList{"/v1/agents/a1/credentials/mailbox"});
        QCOMPARE(requestsCarryingIn(s.service, dropped), QStringList());

        // Nothing of them stays on the device or was told to anyone.
        QVERIFY(QFile::exists(s.workspacePath()));
        const QByteArray files = savedBytesIn(s.folder.path());
        QStringList keyring;
        for (const QString &key : s.secrets->keys())
            keyring << s.secrets->value(key).value_or(QString());
        const QString screen = textsOnScreen(s).join(u'\n');
        for (const QByteArray &secret : {value, dropped, wrongPassword, password}) {
            QVERIFY2(!files.contains(secret), secret.constData());
            QVERIFY2(!keyring.join(u'\n').contains(QLatin1String(secret)), secret.constData());
            QVERIFY2(!LogCapture::all().contains(QLatin1String(secret)), secret.constData());
            QVERIFY2(!screen.contains(QLatin1String(secret)), secret.constData());
        }
    }
};

HALVO_TEST(SecretSafetyTest)
#include "SecretSafetyTest.moc"
