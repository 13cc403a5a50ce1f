// The demo service's account page requests: a new account confirms its
// address with a code, changes its name and password, and deletes itself.
#include "DemoOnClock.h"

#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using halvo::demo::DemoService;

namespace {

// Wraps the base's HTTP call so that a test sees just the status and the JSON, and reads the
// one-time codes out of `printed`. Each test builds its own instance, so the same address can be
// registered anew in every one of them.
struct AccountPagesDemo : DemoOnClock {
    struct Answer {
        int status = 0;
        QJsonObject json;
    };
    // Hides the base's `send`, so the call inside must name `DemoOnClock::`; without it the method
    // would call itself without end. The token comes last, so a signed-in request without a body
    // still has to pass `{}` before it.
    Answer send(const QByteArray &method, const QString &path, const QJsonObject &body = {}, const QString &token = {})
    {
        const HttpAnswer answer = DemoOnClock::send(method, path, body, token);
        return {answer.status, answer.json()};
    }
    // The newest code of this kind printed for `email`.
    QString lastCode(const QString &what, const QString &email) const
    {
        // Escaping makes the dots of the address match only dots. The match is case-sensitive,
        // which keeps the two kinds of code apart: "Confirmation" is not found inside "E-mail
        // confirmation code for ...". The newline after the six digits means a longer number
        // cannot match by its first six.
        const QRegularExpression pattern(QRegularExpression::escape(what + QStringLiteral(" code for ") + email)
                                         + QStringLiteral(": (\\d{6})\n"));
        QString code;
        // Matches run from the oldest text to the newest and each overwrites the one before, so
        // the last one stays. With no match the result is an empty string.
        for (auto matches = pattern.globalMatch(printed); matches.hasNext();)
            code = matches.next().captured(1);
        return code;
    }

    // Registers, confirms the sign-in code and signs in; the session's token.
    QString newAccount(const QString &email, const QString &password)
    {
        // Registration has to come first, because the code that the next request sends is looked
        // up in what was printed by then. Neither answer is checked here; what the caller gets to
        // see is the token from `login`.
        send("POST", QStringLiteral("/v1/auth/register"),
             {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
              {QStringLiteral("name"), QStringLiteral("Nova")}, {QStringLiteral("acceptTerms"), true}});
        // This code only opens the way to signing in. The account's `emailVerified` is still false
        // afterwards and needs the separate "E-mail confirmation" code.
        send("POST", QStringLiteral("/v1/auth/verify-email"),
             {{QStringLiteral("email"), email}, {QStringLiteral("code"), lastCode(QStringLiteral("Confirmation"), email)}});
        return login(email, password);
    }

    QString login(const QString &email, const QString &password)
    {
        // A refused login has no `token` in its answer, which reads as an empty string. The tests
        // use that emptiness as their sign that a login failed.
        return send("POST", QStringLiteral("/v1/auth/login"),
                    {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
            .json.value(u"token")
            .toString();
    }
};

} // namespace

class DemoAccountPagesTest : public QObject {
    Q_OBJECT
private slots:
    void demoAccountIsConfirmed()
    {
        AccountPagesDemo demo;
        const QString token = demo.login(DemoService::demoEmail(), DemoService::demoPassword());
        const auto me = demo.send("GET", QStringLiteral("/v1/auth/me"), {}, token);
        QCOMPARE(me.status, 200);
        // Comparing with a `QJsonValue` demands a real boolean: a missing field is undefined and
        // would fail.
        QCOMPARE(me.json.value(u"emailVerified"), QJsonValue(true));
        QCOMPARE(me.json.value(u"email").toString(), DemoService::demoEmail());
    }

    // A new account's address waits for the code the page sent; a wrong code
    // is refused, "send again" makes a new one, and the right one confirms.
    void newAccountConfirmsItsAddress()
    {
        AccountPagesDemo demo;
        const QString email = QStringLiteral("nova@example.com");
        const QString token = demo.newAccount(email, QStringLiteral("nova's long password"));
        QVERIFY(!token.isEmpty());
        // `toBool()` would also give false for a missing field; this comparison passes only if the
        // answer really says false.
        QCOMPARE(demo.send("GET", QStringLiteral("/v1/auth/me"), {}, token).json.value(u"emailVerified"), QJsonValue(false));
        // The account page's code is already printed at this point, before any request to
        // `/v1/account/verify` was made.
        const QString first = demo.lastCode(QStringLiteral("E-mail confirmation"), email);
        QVERIFY2(!first.isEmpty(), qPrintable(demo.printed));
        QCOMPARE(demo.send("POST", QStringLiteral("/v1/account/verify"), {{QStringLiteral("code"), QString()}}, token).status,
                 400);
        // The body decides what this route does: with a `code` field it checks the code, without
        // one it sends a new code and answers 200.
        QCOMPARE(demo.send("POST", QStringLiteral("/v1/account/verify"), {}, token).status, 200);
        const QString second = demo.lastCode(QStringLiteral("E-mail confirmation"), email);
        QVERIFY(!second.isEmpty());
        // The space in front stands for a code pasted carelessly; the service still accepts it.
        QCOMPARE(demo.send("POST", QStringLiteral("/v1/account/verify"), {{QStringLiteral("code"), QStringLiteral(" ") + second}},
                           token)
                     .status,
                 200);
        // The same token shows the new state, so confirming needs no second login.
        QCOMPARE(demo.send("GET", QStringLiteral("/v1/auth/me"), {}, token).json.value(u"emailVerified"), QJsonValue(true));
    }

    void nameAndPasswordChange()
    {
        AccountPagesDemo demo;
        const QString email = QStringLiteral("nova@example.com");
        const QString token = demo.newAccount(email, QStringLiteral("nova's long password"));
        // The spaces around the name are dropped: " Nova B " comes back as "Nova B".
        const auto renamed = demo.send("PATCH", QStringLiteral("/v1/auth/me"), {{QStringLiteral("name"), QStringLiteral(" Nova B ")}},
                                       token);
        QCOMPARE(renamed.status, 200);
        QCOMPARE(renamed.json.value(u"name").toString(), QStringLiteral("Nova B"));
        // The refused attempt must leave the password as it was, since the next request still
        // gives the old one as `currentPassword` and succeeds.
        QCOMPARE(demo.send("POST", QStringLiteral("/v1/account/password"),
                           {{QStringLiteral("currentPassword"), QStringLiteral("wrong")},
                            {QStringLiteral("newPassword"), QStringLiteral("another long password")}},
                           token)
                     .status,
                 400);
        QCOMPARE(demo.send("POST", QStringLiteral("/v1/account/password"),
                           {{QStringLiteral("currentPassword"), QStringLiteral("nova's long password")},
                            {QStringLiteral("newPassword"), QStringLiteral("another long password")}},
                           token)
                     .status,
                 200);
        // Both directions count: the old password no longer signs in and the new one does.
        QVERIFY(demo.login(email, QStringLiteral("nova's long password")).isEmpty());
        QVERIFY(!demo.login(email, QStringLiteral("another long password")).isEmpty());
    }

    // Deletion needs the account's own address; afterwards the account is gone.
    void deletionNeedsTheAddress()
    {
        AccountPagesDemo demo;
        const QString email = QStringLiteral("nova@example.com");
        const QString token = demo.newAccount(email, QStringLiteral("nova's long password"));
        // A wrong address answers 400 and leaves account and session intact, which the second
        // attempt with the same token relies on.
        QCOMPARE(demo.send("DELETE", QStringLiteral("/v1/account"), {{QStringLiteral("email"), QStringLiteral("other@example.com")}},
                           token)
                     .status,
                 400);
        // The address was registered in lower case, so this also shows that capitals make no
        // difference when the two are compared.
        QCOMPARE(demo.send("DELETE", QStringLiteral("/v1/account"), {{QStringLiteral("email"), QStringLiteral("Nova@Example.com")}},
                           token)
                     .status,
                 200);
        // The answer is 401 because the token ends together with its account.
        QCOMPARE(demo.send("GET", QStringLiteral("/v1/auth/me"), {}, token).status, 401);
        QVERIFY(demo.login(email, QStringLiteral("nova's long password")).isEmpty());
    }
};

// A class with `Q_OBJECT` in a .cpp file needs its generated .moc included, and after the class,
// because that code uses the full definition.
HALVO_TEST(DemoAccountPagesTest)
#include "DemoAccountPagesTest.moc"
