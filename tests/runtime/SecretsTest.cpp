/*
 * Runs password sign-in, social sign-in, two conversation turns and a stalled read against a fake
 * service, using recognisable secrets, and checks that none of those secrets appears in what was
 * printed. Output is caught in two places: a Qt message handler collects logged messages, and a
 * redirect of the standard error descriptor catches text that bypasses Qt. The failures' own
 * descriptions are searched as well. Both captures are undone before the first check, and the
 * outcomes are compared before the search, so a run that never sent the secrets cannot pass.
 */
#include "RuntimeTestSupport.h"

#include "data/runtime/AgentTurn.h"
#include "data/signin/SocialCredential.h"
#include "domain/AccountSession.h"
#include "l10n/Language.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;
using Reply = FakeAgentService::Reply;

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry state.
QString capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages += message + u'\n';
}

// Everything written to the process's standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        _file.open();
        // Flushed before the switch, so text buffered earlier does not land in the capture file.
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        dup2(_file.handle(), STDERR_FILENO);
    }
    // Call it once: it puts the old descriptor back and closes the saved copy.
    QByteArray finish()
    {
        std::fflush(stderr);
        dup2(_saved, STDERR_FILENO);
        close(_saved);
        // Opened again by name because the descriptor duplicated from _file shares its position,
        // which the captured writes have moved to the end.
        QFile read(_file.fileName());
        read.open(QIODevice::ReadOnly);
        return read.readAll();
    }

private:
    QTemporaryFile _file;
    int _saved = -1;
};

} // namespace

class SecretsTest : public QObject {
    Q_OBJECT

private slots:
    void noSecretReachesAnyOutput();
};

void SecretsTest::noSecretReachesAnyOutput()
{
    const QString token = QStringLiteral("tok-SECRET-8822");
    const QString password = QStringLiteral("pw-SECRET-5117");
    const QString code = QStringLiteral("code-SECRET-3");
    const QString verifier = QStringLiteral("ver-SECRET-4");
    const QStringList secrets{token, password, code, verifier};

    FakeAgentService service;
    service.on("POST", "/v1/auth/login", Reply::json(401, QByteArray(R"({"error":"bad password"})")));
    service.on("POST", "/v1/auth/desktop", Reply::json(400, QByteArray(R"({"error":"Der Code ist falsch oder abgelaufen."})")));
    // Two events arrive and then the connection breaks, so the turn ends with a run id and a last
    // event id but no finish.
    Reply broken = Reply::events({{"event: run\ndata: run-1\n\nid: e1\nevent: token\ndata: x\n\n", 0}});
    broken.cut = true;
    service.on("POST", "/v1/conversations/c1/messages",
               Reply::events({{"event: error\ndata: {\"status\":401}\n\n", 0}}), 1);
    // (The newest route answers first.)
    service.on("POST", "/v1/conversations/c1/messages", broken, 1);
    service.on("GET", "/v1/agents", Reply::stalled());
    AgentRuntimeTimeouts timeouts = relaxedTimeouts();
    // The agents route never answers, so this time-out is what ends the read.
    timeouts.getJson = 200ms;
    const AgentRuntime runtime(timeouts);

    // Every category on, so whatever the network stack would tell is told.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\n*.info=true"));
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    StderrCapture stderrCapture;
    // Proves the handler is collecting; with an empty capture the search for secrets would pass
    // without testing anything.
    qWarning("capture probe");

    QStringList failures;
    const auto keep = [&failures](const auto &outcome) {
        if (outcome.failure)
            failures << describe(*outcome.failure) << QString::fromUtf8(outcome.failure->what());
        return describe(outcome);
    };
    const QString signIn = keep(finish(runtime.authenticate(service.origin(), "a@b.example", "", password, false)));
    const QString social = keep(finish(runtime.authenticateSocial(service.origin(), {"desktop", code, verifier})));
    const QString cut = keep(finish(runtime.conversationTurn(service.origin(), "k1", "c1", "Hi", token)));
    const QString refused = keep(finish(runtime.conversationTurn(service.origin(), "k2", "c1", "Hi", token)));
    const QString stalled = keep(finish(runtime.getJson(service.url("/v1/agents"), token)));

    // Both captures end before the checks, since a failing QCOMPARE returns from the function at
    // once and would skip the clean-up.
    const QByteArray errorOutput = stderrCapture.finish();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    // The failures are the ones expected, so the secrets really went through every path.
    QCOMPARE(signIn, QStringLiteral("status=401 message=Bitte erneut anmelden."));
    QCOMPARE(social, QStringLiteral("status=400 message=Der Code ist falsch oder abgelaufen."));
    QCOMPARE(cut, QStringLiteral("run=run-1 last=e1"));
    // This 401 comes from an error event inside the stream, yet reads the same as the HTTP 401 of
    // the sign-in.
    QCOMPARE(refused, QStringLiteral("status=401 message=Bitte erneut anmelden."));
    QCOMPARE(stalled, QStringLiteral("empty"));
    QVERIFY(capturedMessages.contains(u"capture probe"));
    QVERIFY(service.requests().size() >= 5);

    const QString everything = capturedMessages + QString::fromUtf8(errorOutput) + failures.join(u'\n');
    // A failure prints just the first four characters, such as "tok-", enough to tell which secret
    // leaked without repeating it.
    for (const QString &secret : secrets)
        QVERIFY2(!everything.contains(secret), qPrintable(QStringLiteral("a secret was printed: %1").arg(secret.left(4))));
}

HALVO_TEST(SecretsTest)
#include "SecretsTest.moc"
