#include "app/HalvoApp.h"
#include "app/Router.h"
#include "design/MessageBar.h"
#include "design/ThemedLabel.h"
#include "application/Detached.h"
#include "application/TurnOperations.h"
#include "application/AccountOperations.h"
#include "design/UsageViews.h"
#include "application/Providers.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextEdit>
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace halvo;
using namespace halvo::test;

namespace {

const QString demoEmail = QStringLiteral("demo@halvo.test");
const QString demoPassword = QStringLiteral("halvo-demo-password");

QString demoProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/demo_service/halvo-demo-service"));
}

struct Event {
    QString id;
    QString name;
    QString data;
};

// Blocks of a finished event stream, read the plain way.
QList<Event> eventsOf(const QByteArray &stream)
{
    QList<Event> events;
    for (const QString &block : QString::fromUtf8(stream).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        Event event;
        QStringList data;
        for (const QString &line : block.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("id: ")))
                event.id = line.mid(4);
            else if (line.startsWith(QLatin1String("event: ")))
                event.name = line.mid(7);
            else if (line.startsWith(QLatin1String("data: ")))
                data << line.mid(6);
        }
        event.data = data.join(QLatin1Char('\n'));
        events << event;
    }
    return events;
}

QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The host's file picker as the tests' stand-in: it answers every request
// with the given paths and keeps what it was asked.
struct HostFilePicker {
    explicit HostFilePicker(QStringList paths)
    {
        PlatformChannels::instance().registerHandler(
            QString::fromLatin1(channels::fileSelector),
            [this, paths](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                if (method != QLatin1String("openFiles"))
                    throw MissingPluginException(method);
                asked << arguments;
                co_return paths;
            });
    }
    ~HostFilePicker() { PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::fileSelector)); }
    HostFilePicker(const HostFilePicker &) = delete;
    HostFilePicker &operator=(const HostFilePicker &) = delete;

    QVariantList asked;
};

} // namespace

// The demo service as a program: started from its build folder, spoken to
// over plain HTTP the way the app speaks to it, and through the app's own
// controller.
class DemoServiceProgramTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stoppedTurnLeavesOneQuestion();
    void signsInAndStreamsAReply();
    void stopEndsTheRunWithoutAReply();
    void registersConfirmsAndSignsIn();
    void appSignsInLoadsTheTeamAndGetsAReply();
    void welcomePageSignsInToTheDemoAccount();
    void chatRoadThroughTheRootView();
    void approvalAttachmentAndUsageThroughTheRootView();
    void firstAgentRoadThroughTheRootView();

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QJsonObject json() const { return objectOf(body); }
    };
    QNetworkReply *start(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                         const QString &token = {}, const QByteArray &accept = "application/json");
    Answer send(const QByteArray &method, const QString &path, const QJsonObject &body = {}, const QString &token = {},
                const QByteArray &accept = "application/json");
    QString signIn();
    QString conversationOf(const QString &token, const QString &agentName);
    // Starts the real root view over the fixture's folder and credential store.
    std::unique_ptr<HalvoApp> startApp(ProviderScope &scope, ControllerFixture &fixture);
    // The welcome page, "I already have an account" and the demo account, by keys and clicks.
    void signInThroughTheWelcomePage(HalvoApp &app);
    // Clicks the agent's row in the chat list (or the compact rail) and waits for its chat.
    void openChat(HalvoApp &app, const QString &agentId);
    // Brings the app's clock to the real time, types the text into the open
    // chat's composer and sends it, agreeing to the AI processing when asked.
    void sendInChat(HalvoApp &app, ProviderScope &scope, ManualClock &clock, const QString &text);

    QProcess _service;
    QByteArray _printed; // everything the service printed
    QString _origin;
    QNetworkAccessManager _network;
};

void DemoServiceProgramTest::initTestCase()
{
    QVERIFY2(QFile::exists(demoProgram()), qPrintable(demoProgram()));
    connect(&_service, &QProcess::readyReadStandardOutput, this, [this] { _printed += _service.readAllStandardOutput(); });
    _service.setProcessChannelMode(QProcess::SeparateChannels);
    _service.setReadChannel(QProcess::StandardOutput);
    _service.start(demoProgram(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--word-delay-ms"),
                                   QStringLiteral("50")});
    static const QRegularExpression listening(QStringLiteral("on (http://127\\.0\\.0\\.1:\\d+)\n"));
    QVERIFY2(QTest::qWaitFor([&] { return listening.match(QString::fromUtf8(_printed)).hasMatch(); }, 60000),
             _printed.constData());
    _origin = listening.match(QString::fromUtf8(_printed)).captured(1);
    // The demo account's line is the only place where a password is printed.
    QVERIFY(QTest::qWaitFor([&] { return _printed.contains("Demo account: " + demoEmail.toUtf8() + " / " + demoPassword.toUtf8()); }));
}

void DemoServiceProgramTest::cleanupTestCase()
{
    _service.terminate();
    _service.waitForFinished(10000);
}

QNetworkReply *DemoServiceProgramTest::start(const QByteArray &method, const QString &path, const QJsonObject &body,
                                              const QString &token, const QByteArray &accept)
{
    QNetworkRequest request(QUrl(_origin + path));
    request.setRawHeader("accept-language", "en");
    request.setRawHeader("accept", accept);
    if (!token.isEmpty())
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    QByteArray bytes;
    if (method != "GET") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return _network.sendCustomRequest(request, method, bytes);
}

DemoServiceProgramTest::Answer DemoServiceProgramTest::send(const QByteArray &method, const QString &path,
                                                            const QJsonObject &body, const QString &token,
                                                            const QByteArray &accept)
{
    std::unique_ptr<QNetworkReply> reply(start(method, path, body, token, accept));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 60000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

QString DemoServiceProgramTest::signIn()
{
    const Answer answer = send("POST", QStringLiteral("/v1/auth/login"),
                               {{QStringLiteral("email"), demoEmail}, {QStringLiteral("password"), demoPassword}});
    return answer.json().value(u"token").toString();
}

QString DemoServiceProgramTest::conversationOf(const QString &token, const QString &agentName)
{
    for (const QJsonValue &agent : send("GET", QStringLiteral("/v1/agents"), {}, token).json().value(u"agents").toArray())
        if (agent[u"name"].toString() == agentName)
            return agent[u"conversationId"].toString();
    return {};
}

void DemoServiceProgramTest::signsInAndStreamsAReply()
{
    const Answer refused = send("POST", QStringLiteral("/v1/auth/login"),
                                {{QStringLiteral("email"), demoEmail}, {QStringLiteral("password"), QStringLiteral("wrong-password-1")}});
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.json().value(u"error").toString(), QStringLiteral("E-mail or password is wrong."));
    QCOMPARE(refused.json().value(u"errorSource").toString(), QStringLiteral("E-Mail oder Passwort stimmt nicht."));

    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    const QString conversation = conversationOf(token, QStringLiteral("Mia"));
    QVERIFY(!conversation.isEmpty());

    const QString path = QStringLiteral("/v1/conversations/%1/messages").arg(conversation);
    const Answer streamed = send("POST", path,
                                 {{QStringLiteral("text"), QStringLiteral("What is on this week?")},
                                  {QStringLiteral("clientKey"), QStringLiteral("reply-1")}},
                                 token, "text/event-stream");
    QCOMPARE(streamed.status, 200);
    const QList<Event> events = eventsOf(streamed.body);
    QVERIFY(events.size() > 20);

    // "run" first, then the words, then "done"; ids count up from 1 without a gap.
    QCOMPARE(events.first().name, QStringLiteral("run"));
    const QString runId = events.first().data;
    QVERIFY(!runId.isEmpty());
    QString text;
    for (qsizetype i = 0; i < events.size(); ++i) {
        QCOMPARE(events[i].id, QString::number(i + 1));
        if (i > 0 && i < events.size() - 1) {
            QCOMPARE(events[i].name, QStringLiteral("token"));
            text += events[i].data;
        }
    }
    QCOMPARE(events.last().name, QStringLiteral("done"));
    const QJsonObject done = objectOf(events.last().data.toUtf8());
    const QJsonObject reply = done.value(u"reply").toObject();
    QCOMPARE(reply.value(u"text").toString(), text);
    QVERIFY(text.startsWith(QStringLiteral("## Mia on “What is on this week?”")));
    for (const char *part : {"\n- ", "\n```", "\n| ", "](https://"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
    const QJsonObject usage = reply.value(u"usage").toObject();
    QCOMPARE(usage.value(u"runId").toString(), runId);
    QCOMPARE(usage.value(u"outputTokens").toInteger(), qint64(events.size() - 2));
    QVERIFY(usage.value(u"inputTokens").toInteger() > 0);
    QVERIFY(done.value(u"message").toObject().value(u"id").isString());

    // A client that lost the stream replays the rest of the run after its last event id.
    const Answer replayed = send("GET", QStringLiteral("/v1/runs/%1/events?after=%2").arg(runId).arg(events.size() - 2),
                                 {}, token, "text/event-stream");
    QCOMPARE(replayed.status, 200);
    const QList<Event> rest = eventsOf(replayed.body);
    QCOMPARE(rest.size(), 2);
    QCOMPARE(rest[0].id, events[events.size() - 2].id);
    QCOMPARE(rest[0].data, events[events.size() - 2].data);
    QCOMPARE(rest[1].data, events.last().data);

    // The stored reply under the client key, and the chat's history with the turn at its end.
    const QJsonObject stored = send("GET", QStringLiteral("/v1/conversations/%1/requests/reply-1").arg(conversation), {},
                                    token).json();
    QCOMPARE(stored.value(u"runId").toString(), runId);
    QCOMPARE(stored.value(u"reply").toObject().value(u"text").toString(), text);
    const QJsonArray history = send("GET", path, {}, token).json().value(u"messages").toArray();
    QCOMPARE(history.last()[u"id"].toString(), reply.value(u"id").toString());
    QCOMPARE(history[history.size() - 2][u"text"].toString(), QStringLiteral("What is on this week?"));

    // The same client key again (a resent turn) gets the stored turn, not a second run.
    const Answer again = send("POST", path,
                              {{QStringLiteral("text"), QStringLiteral("What is on this week?")},
                               {QStringLiteral("clientKey"), QStringLiteral("reply-1")}},
                              token, "text/event-stream");
    QCOMPARE(again.json().value(u"reply").toObject().value(u"id").toString(), reply.value(u"id").toString());
    QCOMPARE(send("GET", path, {}, token).json().value(u"messages").toArray().size(), history.size());
}

void DemoServiceProgramTest::stopEndsTheRunWithoutAReply()
{
    const QString token = signIn();
    const QString conversation = conversationOf(token, QStringLiteral("Theo"));
    const QString path = QStringLiteral("/v1/conversations/%1/messages").arg(conversation);
    const QJsonObject turn{{QStringLiteral("text"), QStringLiteral("Explain the fix")},
                           {QStringLiteral("clientKey"), QStringLiteral("reply-2")}};
    // Opens the turn's stream and gathers what arrives, until the first word is there.
    const auto open = [&](QByteArray &received) {
        std::unique_ptr<QNetworkReply> stream(start("POST", path, turn, token, "text/event-stream"));
        QNetworkReply *reading = stream.get();
        connect(reading, &QNetworkReply::readyRead, this, [&received, reading] { received += reading->readAll(); });
        [[maybe_unused]] const bool arrived = QTest::qWaitFor([&] { return received.contains("event: token"); }, 60000);
        return stream;
    };
    QByteArray received;
    const std::unique_ptr<QNetworkReply> stream = open(received);
    QVERIFY(received.contains("event: token"));

    // The same turn sent again while its run goes on follows that run from its start.
    QByteArray followed;
    const std::unique_ptr<QNetworkReply> follower = open(followed);
    QVERIFY(followed.contains("event: token"));
    QCOMPARE(eventsOf(followed).first().data, eventsOf(received).first().data);

    // While a run goes on, another message to the same chat waits for it.
    QCOMPARE(send("POST", path, {{QStringLiteral("text"), QStringLiteral("And more?")}}, token, "text/event-stream").status, 409);
    const QJsonObject running = send("GET", QStringLiteral("/v1/conversations/%1/requests/reply-2").arg(conversation), {},
                                     token).json();
    QCOMPARE(running.value(u"status").toString(), QStringLiteral("running"));
    QVERIFY(!running.contains(QStringLiteral("reply")));

    QCOMPARE(send("POST", QStringLiteral("/v1/conversations/%1/cancel").arg(conversation),
                  {{QStringLiteral("clientKey"), QStringLiteral("reply-2")}}, token).status, 200);
    QVERIFY(QTest::qWaitFor([&] { return stream->isFinished(); }, 60000));
    received += stream->readAll();
    const QList<Event> events = eventsOf(received);
    QCOMPARE(events.last().name, QStringLiteral("done"));
    QCOMPARE(objectOf(events.last().data.toUtf8()).value(u"cancelled"), QJsonValue(true));
    QVERIFY(QTest::qWaitFor([&] { return follower->isFinished(); }, 60000));
    followed += follower->readAll();
    QCOMPARE(eventsOf(followed).last().data, events.last().data);

    const QJsonObject stored = send("GET", QStringLiteral("/v1/conversations/%1/requests/reply-2").arg(conversation), {},
                                    token).json();
    QCOMPARE(stored.value(u"status").toString(), QStringLiteral("cancelled"));
    // The app keeps the stopped question itself; the history holds it again
    // once the turn is sent again.
    const auto asked = [&] {
        const QJsonArray history = send("GET", path, {}, token).json().value(u"messages").toArray();
        return std::count_if(history.begin(), history.end(),
                             [](const QJsonValue &m) { return m[u"text"].toString() == QLatin1String("Explain the fix"); });
    };
    QCOMPARE(asked(), 0);
    QByteArray again;
    const std::unique_ptr<QNetworkReply> resent = open(again);
    QVERIFY(again.contains("event: token"));
    QCOMPARE(asked(), 1);
    QCOMPARE(send("POST", QStringLiteral("/v1/conversations/%1/cancel").arg(conversation),
                  {{QStringLiteral("clientKey"), QStringLiteral("reply-2")}}, token).status, 200);
    QVERIFY(QTest::qWaitFor([&] { return resent->isFinished(); }, 60000));
}

void DemoServiceProgramTest::registersConfirmsAndSignsIn()
{
    const QString email = QStringLiteral("new.user@example.com");
    const QString password = QStringLiteral("a new password 42");
    const QJsonObject credentials{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    QJsonObject registration = credentials;
    registration.insert(QStringLiteral("name"), QStringLiteral("New User"));
    registration.insert(QStringLiteral("acceptTerms"), true);

    QJsonObject shortPassword = registration;
    shortPassword.insert(QStringLiteral("password"), QStringLiteral("too short"));
    QCOMPARE(send("POST", QStringLiteral("/v1/auth/register"), shortPassword).json().value(u"errorSource").toString(),
             QStringLiteral("Das Passwort muss 12 bis 128 Zeichen lang sein."));

    const Answer registered = send("POST", QStringLiteral("/v1/auth/register"), registration);
    QCOMPARE(registered.status, 201);
    QVERIFY(!registered.json().value(u"token").toString().isEmpty());
    QCOMPARE(send("POST", QStringLiteral("/v1/auth/register"), registration).status, 409);

    // Not confirmed yet.
    QCOMPARE(send("POST", QStringLiteral("/v1/auth/login"), credentials).status, 403);

    static const QRegularExpression printedCode(QStringLiteral("Confirmation code for new\\.user@example\\.com: (\\d{6})\n"));
    QVERIFY(QTest::qWaitFor([&] { return printedCode.match(QString::fromUtf8(_printed)).hasMatch(); }, 10000));
    const QString code = printedCode.match(QString::fromUtf8(_printed)).captured(1);
    // The code stands between rules of its own, and no request line crowds it:
    // the service prints requests only when asked.
    static const QRegularExpression framed(
        QStringLiteral("\n(=+)\n  Confirmation code for new\\.user@example\\.com: \\d{6}\n\\1\n"));
    QVERIFY2(framed.match(QString::fromUtf8(_printed)).hasMatch(), _printed.constData());
    QVERIFY(!_printed.contains("/v1/auth/register"));
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    const Answer refused = send("POST", QStringLiteral("/v1/auth/verify-email"),
                                {{QStringLiteral("email"), email}, {QStringLiteral("code"), wrong}});
    QCOMPARE(refused.json().value(u"errorSource").toString(), QStringLiteral("Der Code ist falsch oder abgelaufen."));
    QCOMPARE(send("POST", QStringLiteral("/v1/auth/verify-email"),
                  {{QStringLiteral("email"), QStringLiteral(" New.User@example.com ")}, {QStringLiteral("code"), code}})
                 .status,
             200);

    const Answer signedIn = send("POST", QStringLiteral("/v1/auth/login"), credentials);
    QCOMPARE(signedIn.status, 200);
    const QJsonObject user = signedIn.json().value(u"user").toObject();
    QCOMPARE(user.value(u"email").toString(), email);
    QCOMPARE(user.value(u"onboardingCompleted"), QJsonValue(false));
    const QString token = signedIn.json().value(u"token").toString();
    QCOMPARE(send("GET", QStringLiteral("/v1/agents"), {}, token).json().value(u"agents").toArray().size(), 0);

    // Signed out: the token no longer opens anything.
    QCOMPARE(send("POST", QStringLiteral("/v1/auth/revoke"), {}, token).status, 200);
    QCOMPARE(send("GET", QStringLiteral("/v1/auth/me"), {}, token).status, 401);

    QVERIFY(!_printed.contains(password.toUtf8()));
}

void DemoServiceProgramTest::appSignsInLoadsTheTeamAndGetsAReply()
{
    ControllerFixture fixture;
    WorkspaceController &controller = fixture.build();
    await(AccountOperations::of(controller).authenticateAccount(demoEmail, QString(), demoPassword, false, _origin), 30000);

    const Workspace signedIn = *controller.value();
    QCOMPARE(signedIn.accountEmail(), std::optional<QString>(demoEmail));
    QCOMPARE(signedIn.agents().size(), 6);
    QCOMPARE(signedIn.tasks().size(), 4);
    // The mail to Sam, one of every other kind, one of every outcome and one
    // whose agent is gone.
    QCOMPARE(signedIn.approvals().size(), 12);
    QCOMPARE(signedIn.approvals().first().status, ApprovalStatus::pending);
    const Agent mia = signedIn.agents().first();
    QCOMPARE(mia.name(), QStringLiteral("Mia"));
    QVERIFY(std::any_of(signedIn.messages().begin(), signedIn.messages().end(),
                        [&](const Message &m) { return m.agentId() == mia.id() && !m.fromUser(); }));

    await(TurnOperations::of(controller).sendMessage(mia.id(), QStringLiteral("Plan my Friday")), 60000);
    const Message reply = controller.value()->messages().last();
    QVERIFY(!reply.pending());
    QVERIFY(reply.text().startsWith(QStringLiteral("## Mia on “Plan my Friday”")));
    QVERIFY(reply.usage().has_value());
    QVERIFY(reply.usage()->outputTokens.value_or(0) > 0);

    // The token went to the credential store; no password reached the file.
    QFile file(fixture.workspacePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY(!saved.contains(demoPassword.toUtf8()));
    QVERIFY(saved.contains(demoEmail.toUtf8()));
}

// Stop in the middle of a reply: the question shows once, in the app and in
// its file, through a refresh and a restart, and once again after Try again.
void DemoServiceProgramTest::stoppedTurnLeavesOneQuestion()
{
    ControllerFixture fixture;
    WorkspaceController *controller = &fixture.build();
    await(AccountOperations::of(*controller).authenticateAccount(demoEmail, QString(), demoPassword, false, _origin), 30000);
    // Theo's chat: the other tests' turns to Mia stay out of its history.
    QString theo;
    for (const Agent &agent : controller->value()->agents())
        if (agent.name() == QLatin1String("Theo"))
            theo = agent.id();
    QVERIFY(!theo.isEmpty());
    const QString question = QStringLiteral("Stop me halfway");
    const auto questions = [&](const Workspace &workspace) {
        const QList<Message> &all = workspace.messages();
        return std::count_if(all.begin(), all.end(), [&](const Message &m) {
            return m.agentId() == theo && m.fromUser() && m.text() == question;
        });
    };
    const auto lastReply = [&] {
        std::optional<Message> reply;
        for (const Message &m : controller->value()->messages())
            if (m.agentId() == theo && !m.fromUser())
                reply = m;
        return reply;
    };

    bool ended = false;
    [](WorkspaceController *controller, QString agent, QString text, bool *ended) -> QCoro::Task<void> {
        co_await TurnOperations::of(*controller).sendMessage(agent, text);
        *ended = true;
    }(controller, theo, question, &ended);
    QVERIFY(QTest::qWaitFor([&] {
        const auto reply = lastReply();
        return reply && reply->pending() && !reply->text().isEmpty();
    }, 30000));
    const QString replyId = lastReply()->id();
    await(TurnOperations::of(*controller).stopReply(replyId), 30000);
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 30000));
    await(controller->refreshWorkspace(), 30000);

    QVERIFY(controller->value()->message(replyId)->isCancelled());
    QCOMPARE(questions(*controller->value()), 1);
    QCOMPARE(questions(fixture.saved()), 1);

    // A restart fetches the chats again.
    fixture.controller.reset();
    controller = &fixture.build();
    QCOMPARE(questions(*controller->value()), 1);

    await(TurnOperations::of(*controller).retryReplies(theo, replyId), 60000);
    QCOMPARE(questions(*controller->value()), 1);
    QCOMPARE(questions(fixture.saved()), 1);
    QVERIFY(!lastReply()->pending());
}

std::unique_ptr<HalvoApp> DemoServiceProgramTest::startApp(ProviderScope &scope, ControllerFixture &fixture)
{
    auto app = std::make_unique<HalvoApp>(scope, fixture.clock);
    app->setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
    app->setSystemDark([] { return false; });
    app->resize(1000, 700);
    app->show();
    if (!QTest::qWaitFor([&] { return app->gate() == HalvoApp::Gate::loaded; }, 30000))
        return nullptr;
    return app;
}

void DemoServiceProgramTest::signInThroughTheWelcomePage(HalvoApp &app)
{
    QCOMPARE(app.router()->currentLocation(), QStringLiteral("/welcome"));
    QTest::mouseClick(app.findChild<QPushButton *>(QStringLiteral("welcome-login")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QLatin1String("/login"); }));

    auto *email = app.findChild<QLineEdit *>(QStringLiteral("account-email"));
    email->setFocus();
    QTest::keyClicks(email, demoEmail);
    QTest::keyClick(email, Qt::Key_Return);
    auto *password = app.findChild<QLineEdit *>(QStringLiteral("account-password"));
    QTest::keyClicks(password, demoPassword);
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QLatin1String("/chats"); }, 30000));
}

// What a user of the demo does: the welcome page, "I already have an account",
// the demo account typed in, and the team's chats.
void DemoServiceProgramTest::welcomePageSignsInToTheDemoAccount()
{
    const LanguageScope english("en");
    ControllerFixture fixture;
    fixture.builtInServiceAddress = _origin;
    ProviderScope scope(fixture.dependencies());
    const std::unique_ptr<HalvoApp> app = startApp(scope, fixture);
    QVERIFY(app);
    signInThroughTheWelcomePage(*app);
    if (QTest::currentTestFailed())
        return;
    const Workspace signedIn = *scope.workspaceProvider().value();
    QCOMPARE(signedIn.accountEmail(), std::optional<QString>(demoEmail));
    QCOMPARE(signedIn.agents().size(), 6);
    QVERIFY(fixture.secrets->value(WorkspaceRepository::tokenEntry()).has_value());
}

namespace {

// The visible widget of this name in the window, or null.
template <typename T = QWidget> T *shown(const QWidget &window, const QString &name)
{
    for (T *widget : window.findChildren<T *>(name))
        if (widget->isVisibleTo(&window))
            return widget;
    return nullptr;
}

// The service stamps its messages with the real time, and a chat is sorted by
// those stamps, while a test's clock stands still. The app's clock catches up
// with the real time before each turn, so that the new turn comes after the
// answers before it, and its key (made from the clock) stays apart from the
// earlier tests' turns.
void catchUpWithRealTime(ManualClock &clock)
{
    const qint64 behindMs = QDateTime::currentMSecsSinceEpoch() - clock.nowMicros() / 1000;
    clock.advance(std::chrono::milliseconds(std::max<qint64>(behindMs, 0)));
}

// The text the bubble of this message shows, or nothing while it has none.
std::optional<QString> bubbleText(const QWidget &window, const QString &messageId)
{
    QWidget *bubble = shown(window, QStringLiteral("message-") + messageId);
    auto *text = bubble ? bubble->findChild<QTextEdit *>(QStringLiteral("message-text")) : nullptr;
    if (!text)
        return std::nullopt;
    return text->toPlainText();
}

} // namespace

void DemoServiceProgramTest::openChat(HalvoApp &app, const QString &agentId)
{
    QWidget *row = nullptr;
    // The full list's row, or the compact rail's entry on a window of this width.
    QVERIFY(QTest::qWaitFor([&] {
        row = shown(app, QStringLiteral("chat-row-") + agentId);
        if (!row)
            row = shown(app, QStringLiteral("compact-chat-") + agentId);
        return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QStringLiteral("/chats/chat/") + agentId; }));
}

void DemoServiceProgramTest::sendInChat(HalvoApp &app, ProviderScope &scope, ManualClock &clock, const QString &text)
{
    catchUpWithRealTime(clock);
    QWidget *field = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (field = shown(app, QStringLiteral("message-input"))); }));
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(8, field->height() / 2));
    QTest::keyClicks(field, text);
    auto *button = shown<QAbstractButton>(app, QStringLiteral("send-message"));
    QVERIFY(button);
    QVERIFY(QTest::qWaitFor([&] { return button->isEnabled(); }));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The first message asks for consent to the AI processing.
    if (!scope.workspaceProvider().value()->aiConsent()) {
        QAbstractButton *agree = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (agree = shown<QAbstractButton>(app, QStringLiteral("ai-consent-agree"))); }));
        QTest::mouseClick(agree, Qt::LeftButton, {}, agree->rect().center());
    }
}

// A conversation as a user holds it, keys and clicks only: sign in, open an
// agent from the chat list, write, watch the reply stream into its bubble,
// stop a second reply, quit, start again and find the chat as it was.
void DemoServiceProgramTest::chatRoadThroughTheRootView()
{
    const LanguageScope english("en");
    ControllerFixture fixture;
    fixture.builtInServiceAddress = _origin;
    catchUpWithRealTime(fixture.clock);
    auto scope = std::make_unique<ProviderScope>(fixture.dependencies());
    std::unique_ptr<HalvoApp> app = startApp(*scope, fixture);
    QVERIFY(app);
    signInThroughTheWelcomePage(*app);
    if (QTest::currentTestFailed())
        return;
    const auto workspace = [&] { return *scope->workspaceProvider().value(); };
    const Agent mia = workspace().agents().first();
    const QString chatPath = QStringLiteral("/chats/chat/") + mia.id();

    // The newest reply of Mia's chat.
    const auto lastReply = [&] {
        std::optional<Message> reply;
        for (const Message &message : workspace().messages())
            if (message.agentId() == mia.id() && !message.fromUser())
                reply = message;
        return reply;
    };

    openChat(*app, mia.id());
    if (QTest::currentTestFailed())
        return;
    const QStringList earlier = messageIds(workspace().conversation(mia.id()));
    sendInChat(*app, *scope, fixture.clock, QStringLiteral("Plan my Friday"));
    if (QTest::currentTestFailed())
        return;
    // The reply's bubble shows its text while it streams, and the whole answer when it is done.
    QVERIFY(QTest::qWaitFor([&] {
        const auto reply = lastReply();
        return reply && !earlier.contains(reply->id()) && reply->streaming()
            && bubbleText(*app, reply->id()).value_or(QString()).size() > 0;
    }, 60000));
    QVERIFY(QTest::qWaitFor([&] {
        const auto reply = lastReply();
        return reply && !earlier.contains(reply->id()) && !reply->pending();
    }, 60000));
    const Message answered = *lastReply();
    QVERIFY(answered.text().startsWith(QStringLiteral("## Mia on “Plan my Friday”")));
    QVERIFY(QTest::qWaitFor([&] { return bubbleText(*app, answered.id()).value_or(QString()).startsWith(
                                         QStringLiteral("Mia on “Plan my Friday”")); }));

    // A second reply, stopped while it streams, ends cancelled. The first
    // answer grew past the chat's height and left the list above its end, so
    // the new turn comes in out of sight and lights the jump button's dot;
    // the user follows it down.
    sendInChat(*app, *scope, fixture.clock, QStringLiteral("Explain the fix"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return shown(*app, QStringLiteral("jump-fresh")) != nullptr; }));
    auto *latest = shown<QAbstractButton>(*app, QStringLiteral("jump-to-latest"));
    QVERIFY(latest);
    QTest::mouseClick(latest, Qt::LeftButton, {}, latest->rect().center());
    QAbstractButton *stop = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        const auto reply = lastReply();
        QWidget *bubble = reply && reply->id() != answered.id() ? shown(*app, QStringLiteral("message-") + reply->id()) : nullptr;
        stop = bubble ? bubble->findChild<QAbstractButton *>(QStringLiteral("message-state-button")) : nullptr;
        return stop && stop->isVisible() && stop->text() == QLatin1String("Stop");
    }, 60000));
    QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
    QVERIFY(QTest::qWaitFor([&] { return lastReply()->isCancelled(); }, 60000));
    const Message cancelled = *lastReply();
    QVERIFY(QTest::qWaitFor([&] {
        QWidget *bubble = shown(*app, QStringLiteral("message-") + cancelled.id());
        auto *status = bubble ? bubble->findChild<ThemedLabel *>(QStringLiteral("message-status")) : nullptr;
        return status && status->text() == QLatin1String("Cancelled.");
    }));
    const QStringList held = messageIds(workspace().conversation(mia.id()));

    // Quit, start again over the same folder and credential store: the chat is there as it was.
    app.reset();
    scope.reset();
    fixture.clock.advance(std::chrono::hours(1));
    scope = std::make_unique<ProviderScope>(fixture.dependencies());
    app = startApp(*scope, fixture);
    QVERIFY(app);
    QVERIFY(QTest::qWaitFor([&] { return app->router()->currentLocation() == QLatin1String("/chats"); }, 30000));
    openChat(*app, mia.id());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return bubbleText(*app, answered.id()).has_value(); }));
    QVERIFY(bubbleText(*app, answered.id())->startsWith(QStringLiteral("Mia on “Plan my Friday”")));
    QCOMPARE(messageIds(workspace().conversation(mia.id())).mid(0, held.size()), held);
    QVERIFY(workspace().message(cancelled.id())->isCancelled());
}

// Deciding, sending a file and looking back, keys and clicks only: approve the
// pending approval from its card in its agent's chat, attach a file through
// the host's file picker and send it with a message, then follow the reply's
// usage link.
void DemoServiceProgramTest::approvalAttachmentAndUsageThroughTheRootView()
{
    const LanguageScope english("en");
    ControllerFixture fixture;
    fixture.builtInServiceAddress = _origin;
    catchUpWithRealTime(fixture.clock);
    ProviderScope scope(fixture.dependencies());
    const std::unique_ptr<HalvoApp> app = startApp(scope, fixture);
    QVERIFY(app);
    signInThroughTheWelcomePage(*app);
    if (QTest::currentTestFailed())
        return;
    const auto workspace = [&] { return *scope.workspaceProvider().value(); };
    // The demo's pending mail to Sam, among approvals of every other kind.
    const QList<Approval> seeded = workspace().approvals();
    const auto mail = std::find_if(seeded.cbegin(), seeded.cend(), [](const Approval &approval) {
        return approval.tool == QLatin1String("mail.send") && approval.status == ApprovalStatus::pending;
    });
    QVERIFY(mail != seeded.cend());
    const Approval pending = *mail;

    // The card stands in the chat of the agent the approval belongs to.
    openChat(*app, pending.agentId);
    if (QTest::currentTestFailed())
        return;
    const QString cardName = QStringLiteral("approval-card-") + pending.id;
    QWidget *card = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (card = shown(*app, cardName)); }));
    QPointer<QPushButton> approve = card->findChild<QPushButton *>(QStringLiteral("approval-approve"));
    QVERIFY(approve && approve->isVisible());
    QCOMPARE(approve->text(), QStringLiteral("Approve"));
    QTest::mouseClick(approve, Qt::LeftButton, {}, approve->rect().center());
    // Saving shows on the button at once, before the service has answered.
    QCOMPARE(approve->text(), QStringLiteral("Saving …"));
    QVERIFY(!approve->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return !shown(*app, cardName); }, 30000));
    QVERIFY(QTest::qWaitFor([&] {
        for (const Approval &approval : workspace().approvals())
            if (approval.id == pending.id)
                return approval.status == ApprovalStatus::approved;
        return false;
    }));
    QString storedStatus;
    for (const QJsonValue &approval : send("GET", QStringLiteral("/v1/approvals"), {}, signIn()).json().value(u"approvals").toArray())
        if (approval[u"id"].toString() == pending.id)
            storedStatus = approval[u"status"].toString();
    QCOMPARE(storedStatus, QStringLiteral("approved"));

    // A file attached from the menu: the host's picker (a stand-in here) hands
    // over a file of the test's own folder, which is uploaded before it waits
    // in the composer.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString picked = folder.filePath(QStringLiteral("shopping list.txt"));
    const QByteArray content = "Milk, eggs, bread\n";
    {
        QFile file(picked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    HostFilePicker host({picked});
    const auto click = [&](const QString &key) {
        QWidget *widget = nullptr;
        if (!QTest::qWaitFor([&] { return (widget = shown(*app, key)) && widget->isEnabled(); }))
            return false;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        return true;
    };
    QVERIFY(click(QStringLiteral("attach-menu")));
    QVERIFY(click(QStringLiteral("attach-files")));
    const QString uploaded = QStringLiteral("uploads/shopping list.txt");
    QVERIFY2(QTest::qWaitFor([&] { return shown(*app, QStringLiteral("attached-") + uploaded); }, 30000),
             qPrintable(QStringLiteral("picker asked %1 times; the bar says \"%2\"")
                            .arg(host.asked.size())
                            .arg(MessageBarHost::of(app.get())->currentText())));
    QCOMPARE(host.asked, QVariantList({QVariantMap{{QStringLiteral("images"), false}}}));

    // The message goes with the file; the reply, finished with its usage, has a
    // link under it that names the run's tool calls and opens its executions.
    const QStringList earlier = messageIds(workspace().conversation(pending.agentId));
    sendInChat(*app, scope, fixture.clock, QStringLiteral("What did you send?"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return !shown(*app, QStringLiteral("attached-") + uploaded); }, 60000));
    const QString token = signIn();
    QCOMPARE(send("GET", QStringLiteral("/v1/agents/%1/files/download?path=%2")
                             .arg(pending.agentId, QString::fromLatin1(QUrl::toPercentEncoding(uploaded))),
                  {}, token)
                 .body,
             content);
    QString conversation;
    for (const QJsonValue &agent : send("GET", QStringLiteral("/v1/agents"), {}, token).json().value(u"agents").toArray())
        if (agent[u"id"].toString() == pending.agentId)
            conversation = agent[u"conversationId"].toString();
    // The service stores the message with its file: the newest of the user's
    // messages in the chat, once it is there.
    QJsonValue sent;
    QVERIFY(QTest::qWaitFor([&] {
        const QJsonArray history = send("GET", QStringLiteral("/v1/conversations/%1/messages").arg(conversation), {}, token)
                                       .json()
                                       .value(u"messages")
                                       .toArray();
        for (const QJsonValue &message : history)
            if (message[u"fromUser"].toBool())
                sent = message;
        return sent[u"attachments"].isArray();
    }, 30000));
    QCOMPARE(sent[u"text"].toString(), QStringLiteral("What did you send?\nI uploaded this file: ") + uploaded);
    QCOMPARE(sent[u"attachments"].toArray(), QJsonArray({uploaded}));
    std::optional<Message> reply;
    // (The approval's own message may come in meanwhile; the reply is the one with a usage.)
    QVERIFY(QTest::qWaitFor([&] {
        reply.reset();
        for (const Message &message : workspace().messages())
            if (message.agentId() == pending.agentId && !message.fromUser() && !earlier.contains(message.id())
                && message.usage())
                reply = message;
        return reply && !reply->pending();
    }, 60000));
    const ResponseUsage usage = *reply->usage();
    QCOMPARE(usage.agentId, pending.agentId);
    UsageLink *link = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        QWidget *bubble = shown(*app, QStringLiteral("message-") + reply->id());
        link = bubble ? bubble->findChild<UsageLink *>(QStringLiteral("usage-summary-link")) : nullptr;
        return link && link->isVisible();
    }));
    // The answer's web search is in its run's log.
    QCOMPARE(link->text(), QStringLiteral("1 tool calls"));
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QVERIFY(QTest::qWaitFor([&] {
        return app->router()->currentLocation() == executionsLocation(pending.agentId, usage.runId);
    }));

    // No view opens the run's own usage page; it is reached by its address.
    startDetached(app->router()->push(QStringLiteral("/usage/") + usage.runId), "opening a run's usage");
    QVERIFY(QTest::qWaitFor([&] { return shown(*app, QStringLiteral("usage-details")) != nullptr; }, 30000));
    const auto figure = [&](const char *name) {
        auto *value = shown<UsageValue>(*app, QString::fromLatin1(name));
        return value ? value->value() : QString();
    };
    QCOMPARE(figure("usage-input"), formatNumber(*usage.inputTokens));
    QCOMPARE(figure("usage-output"), formatNumber(*usage.outputTokens));
    QCOMPARE(figure("usage-total"), formatNumber(*usage.inputTokens + *usage.outputTokens));
    QVERIFY(*usage.outputTokens > 0);
    QVERIFY(shown(*app, QStringLiteral("usage-settled-note")));

    // Back from both pages to the chat: each page that was opened is closed again.
    auto *back = shown<QAbstractButton>(*app, QStringLiteral("usage-back"));
    QVERIFY(back);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    QVERIFY(QTest::qWaitFor([&] {
        return app->router()->currentLocation() == executionsLocation(pending.agentId, usage.runId);
    }));
    app->router()->pop();
    QVERIFY(QTest::qWaitFor([&] {
        return app->router()->currentLocation() == QStringLiteral("/chats/chat/") + pending.agentId;
    }));
    // The pages' openers hear of the closing in the next round of events.
    QCoreApplication::processEvents();
}

// A new account's road, keys and clicks only: register, confirm with the
// mailed code, sign in, create the first agent on the setup page and land in
// its chat; the setup page is closed from then on.
void DemoServiceProgramTest::firstAgentRoadThroughTheRootView()
{
    const LanguageScope english("en");
    const QString email = QStringLiteral("first.agent@example.com");
    const QString password = QStringLiteral("first agent password 7");
    ControllerFixture fixture;
    fixture.builtInServiceAddress = _origin;
    ProviderScope scope(fixture.dependencies());
    const std::unique_ptr<HalvoApp> app = startApp(scope, fixture);
    QVERIFY(app);
    const auto at = [&](const QString &location) {
        return QTest::qWaitFor([&] { return app->router()->currentLocation() == location; }, 30000);
    };
    const auto typeInto = [&](const QString &key, const QString &text) {
        auto *field = shown<QLineEdit>(*app, key);
        if (!field)
            return false;
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClicks(field, text);
        return field->text() == text;
    };
    const auto click = [&](const QString &key) {
        QAbstractButton *button = nullptr;
        if (!QTest::qWaitFor([&] { return (button = shown<QAbstractButton>(*app, key)) && button->isEnabled(); }))
            return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    };

    QVERIFY(at(QStringLiteral("/welcome")));
    QVERIFY(click(QStringLiteral("welcome-register")));
    QVERIFY(at(QStringLiteral("/register")));
    QVERIFY(typeInto(QStringLiteral("account-name"), QStringLiteral("First Agent")));
    QVERIFY(typeInto(QStringLiteral("account-email"), email));
    QVERIFY(typeInto(QStringLiteral("account-password"), password));
    QVERIFY(typeInto(QStringLiteral("account-repeat"), password));
    QVERIFY(click(QStringLiteral("account-terms")));
    QVERIFY(click(QStringLiteral("account-submit")));
    QVERIFY(at(QStringLiteral("/verify?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email))));

    // The demo service prints the code that a real one would mail.
    static const QRegularExpression printedCode(QStringLiteral("Confirmation code for first\\.agent@example\\.com: (\\d{6})\n"));
    QVERIFY(QTest::qWaitFor([&] { return printedCode.match(QString::fromUtf8(_printed)).hasMatch(); }, 10000));
    QCOMPARE(shown<QLineEdit>(*app, QStringLiteral("recovery-email"))->text(), email);
    QVERIFY(typeInto(QStringLiteral("recovery-code"), printedCode.match(QString::fromUtf8(_printed)).captured(1)));
    QVERIFY(click(QStringLiteral("recovery-primary")));
    QVERIFY(at(QStringLiteral("/login?registered=1")));

    auto *passwordField = shown<QLineEdit>(*app, QStringLiteral("account-password"));
    QVERIFY(passwordField);
    if (shown<QLineEdit>(*app, QStringLiteral("account-email"))->text().isEmpty())
        QVERIFY(typeInto(QStringLiteral("account-email"), email));
    QVERIFY(typeInto(QStringLiteral("account-password"), password));
    QTest::keyClick(passwordField, Qt::Key_Return);
    QVERIFY(at(QStringLiteral("/setup")));
    QVERIFY(!scope.workspaceProvider().value()->onboardingCompleted());

    QVERIFY(typeInto(QStringLiteral("agent-name"), QStringLiteral("Juno")));
    QVERIFY(click(QStringLiteral("create-agent")));
    QVERIFY(QTest::qWaitFor([&] { return scope.workspaceProvider().value()->agents().size() == 1; }, 30000));
    const Agent juno = scope.workspaceProvider().value()->agents().first();
    QCOMPARE(juno.name(), QStringLiteral("Juno"));
    QVERIFY(at(QStringLiteral("/chats/chat/") + juno.id()));
    QVERIFY(scope.workspaceProvider().value()->onboardingCompleted());

    // The service holds the agent for this account, and the setup page leads to the chats now.
    const QString token = send("POST", QStringLiteral("/v1/auth/login"),
                               {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
                              .json()
                              .value(u"token")
                              .toString();
    const QJsonArray agents = send("GET", QStringLiteral("/v1/agents"), {}, token).json().value(u"agents").toArray();
    QCOMPARE(agents.size(), 1);
    QCOMPARE(agents.first()[u"id"].toString(), juno.id());
    app->router()->go(QStringLiteral("/setup"));
    QVERIFY(at(QStringLiteral("/chats")));
    // The chat list loads on its own; a last round trip lets its requests end before the app goes.
    QVERIFY(QTest::qWaitFor([&] {
        return shown(*app, QStringLiteral("chat-row-") + juno.id()) || shown(*app, QStringLiteral("compact-chat-") + juno.id());
    }));
    QCOMPARE(send("GET", QStringLiteral("/v1/agents"), {}, token).status, 200);
}

HALVO_TEST(DemoServiceProgramTest)
#include "DemoServiceProgramTest.moc"
