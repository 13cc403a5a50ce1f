// The voice call page opened from the chat, against the fake service with a
// scripted engine: what an utterance sends, how the reply is followed and
// spoken, the ways out of a call and what each of them stops, and what the
// page shows when the call cannot go on.
#include "application/WorkspaceController.h"
#include "application/AgentOperations.h"
#include "controller/TurnSupport.h"
#include "data/device/DeviceService.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/ChatScreen.h"
#include "features/voice/VoiceCallScreen.h"
#include "features/voice/VoiceCircle.h"
#include "support/AwaitTask.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedVoiceEngine.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

const QString cancelPath = QStringLiteral("/v1/conversations/c1/cancel");
const QString storedPath = QStringLiteral("/v1/conversations/c1/requests/[^/]+");

// A reply stream that names its run, sends `tokens` and then waits for ever.
Reply openStream(const QStringList &tokens = {})
{
    QList<RunStep> steps{step("1", "run", QStringLiteral("run-1"))};
    int id = 2;
    for (const QString &token : tokens)
        steps << RunStep{QString::number(id++), QStringLiteral("token"), token};
    Reply reply = Reply::events({{sse(steps)}});
    reply.stallBody = true;
    return reply;
}

// A reply stream the test feeds while it runs: each chunk put into `chunks`
// goes out next; the stream ends once `end` is set and every chunk is out.
struct Feed {
    QList<QByteArray> chunks;
    bool end = false;
};

Reply fedStream(std::shared_ptr<Feed> feed)
{
    Reply reply = Reply::events({});
    reply.source = [feed]() -> std::optional<FakeAgentService::Chunk> {
        if (!feed->chunks.isEmpty())
            return FakeAgentService::Chunk{feed->chunks.takeFirst(), 0};
        if (feed->end)
            return std::nullopt;
        return FakeAgentService::Chunk{{}, 1};
    };
    return reply;
}

} // namespace

// A device that only counts the requests to open the app's settings.
class SettingsDevice final : public DeviceService {
public:
    mutable int settingsOpened = 0;
    QCoro::Task<bool> openAppSettings() const override
    {
        ++settingsOpened;
        co_return true;
    }
};

class VoiceCallScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> s;
    std::shared_ptr<VoiceScript> script;
    std::shared_ptr<SettingsDevice> device;

    // Opens agent "a1" ("Ada") in the chat and starts a call from its header.
    VoiceCallScreen *call(int width = 600, const QString &name = QStringLiteral("Ada"))
    {
        Workspace::Data data;
        Agent::Data agent = makeAgent(QStringLiteral("a1"), QStringLiteral("c1")).data();
        agent.name = name;
        data.agents = {Agent(agent)};
        data.aiConsent = true;
        s->service.on("GET", QStringLiteral("/v1/agents/a1/tool-groups"), Reply::json(200, QJsonObject{{"groups", QJsonArray{}}}));
        s->service.on("GET", QStringLiteral("/v1/conversations/c1/context"), Reply::json(200, QJsonObject{{"mode", "full"}}));
        s->open(QStringLiteral("/chats/chat/a1"), s->account(std::move(data)), width);
        // The chat's own first loads end before the call starts.
        if (!QTest::qWaitFor([this] {
                return s->find(QStringLiteral("chat-call")) != nullptr
                       && !s->service.requestsTo("GET", QStringLiteral("/v1/conversations/c1/context")).isEmpty()
                       && !s->service.requestsTo("GET", QStringLiteral("/v1/agents/a1/tool-groups")).isEmpty()
                       && s->service.openConnections() == 0;
            }))
            throw std::runtime_error("The chat shows no Call button.");
        s->click(QStringLiteral("chat-call"));
        auto *page = s->window().findChild<VoiceCallScreen *>();
        if (!page)
            throw std::runtime_error("The call page is not shown.");
        return page;
    }

    // Opens a call and waits until it listens after the greeting.
    VoiceCallScreen *listeningCall(int width = 600)
    {
        VoiceCallScreen *page = call(width);
        if (!QTest::qWaitFor([this] { return script->listening && script->hasListener(); }))
            throw std::runtime_error("The call does not listen.");
        return page;
    }

    QString shown(const char *name) const
    {
        auto *label = s->find<ThemedLabel>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<hidden>");
    }
    QString status() const { return shown("voice-status"); }
    bool visible(const char *name) const { return s->find(QString::fromLatin1(name)) != nullptr; }
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const auto &request : s->service.requestsTo("POST", pagePath)) {
            const QJsonObject body = request.json().toObject();
            texts << body.value(u"message").toString(body.value(u"text").toString());
        }
        return texts;
    }

private slots:
    void init()
    {
        script = std::make_shared<VoiceScript>();
        script->speakAtOnce = true;
        s = std::make_unique<ScreenFixture>("en");
        s->context.voiceEngines = [script = script] { return std::make_unique<ScriptedVoiceEngine>(script); };
        device = std::make_shared<SettingsDevice>();
        s->context.device = device;
    }
    void cleanup()
    {
        s.reset();
        script.reset();
    }

    // The main road: greeting, an utterance sent as a voice turn, the reply
    // spoken sentence by sentence as it streams, and listening again.
    void utteranceIsSentAndTheReplyIsSpoken()
    {
        s->service.on("POST", pagePath,
                      Reply::events({{sse({step("1", "run", QStringLiteral("run-1")),
                                           step("2", "token", QStringLiteral("Sunny today. Ta"))}),
                                      20},
                                     {sse({step("3", "token", QStringLiteral("ke a hat."))}), 20},
                                     {sse({step("4", "done",
                                                json(R"({"reply": {"text": "Sunny today. Take a hat."}})"))}),
                                      20}}));
        VoiceCallScreen *page = listeningCall();
        QCOMPARE(shown("voice-title"), QStringLiteral("Ada"));
        QCOMPARE(script->spoken(), QStringList{QStringLiteral("Hello, this is Ada. How can I help?")});
        QCOMPARE(status(), QStringLiteral("I'm listening"));
        QVERIFY(s->controller->inVoiceCall(QStringLiteral("a1")));

        script->partialResult(QStringLiteral("What's the"));
        QTRY_COMPARE(shown("voice-text"), QStringLiteral("What's the"));
        script->finalResult(QStringLiteral("What's the weather?"));
        QTRY_COMPARE(sentTexts(), QStringList{QStringLiteral("What's the weather?")});
        const QJsonObject body = s->service.requestsTo("POST", pagePath).first().json().toObject();
        QCOMPARE(body.value(u"voice"), QJsonValue(true));

        QTRY_COMPARE(script->spoken(), (QStringList{QStringLiteral("Hello, this is Ada. How can I help?"),
                                                    QStringLiteral("Sunny today."), QStringLiteral("Take a hat.")}));
        QTRY_COMPARE(status(), QStringLiteral("I'm listening"));
        QCOMPARE(page->session()->phase(), VoicePhase::listening);
        QCOMPARE(s->controller->value()->messages().last().text(), QStringLiteral("Sunny today. Take a hat."));
        s->shot(QStringLiteral("voice-listening"));
    }

    // With speeches that take their time: the greeting is said before the
    // call listens, the streamed reply is said one sentence after the other,
    // the microphone stays off until the last one has ended, and the call
    // listens again whether the reply completed before or during its last
    // sentence.
    void speechesEndOneAfterTheOther_data()
    {
        QTest::addColumn<bool>("completesWhileSpeaking");
        QTest::newRow("the reply completes after its last sentence") << false;
        QTest::newRow("the reply completes during its last sentence") << true;
    }
    void speechesEndOneAfterTheOther()
    {
        QFETCH(bool, completesWhileSpeaking);
        auto feed = std::make_shared<Feed>();
        s->service.on("POST", pagePath, fedStream(feed));
        script->speakAtOnce = false;
        VoiceCallScreen *page = call();
        const QString greeting = QStringLiteral("Hello, this is Ada. How can I help?");
        QTRY_COMPARE(script->pendingSpeeches(), QStringList{greeting});
        QTRY_COMPARE(status(), QStringLiteral("Speaking"));
        QVERIFY(!script->calls.contains(QStringLiteral("listen")));
        QVERIFY(script->finishSpeak());
        QTRY_VERIFY(script->listening && script->hasListener());
        QTRY_COMPARE(status(), QStringLiteral("I'm listening"));

        feed->chunks << sse({step("1", "run", QStringLiteral("run-1")), step("2", "token", QStringLiteral("Sunny today. Ta"))});
        script->finalResult(QStringLiteral("What's the weather?"));
        QTRY_COMPARE(sentTexts(), QStringList{QStringLiteral("What's the weather?")});
        QTRY_COMPARE(script->pendingSpeeches(), QStringList{QStringLiteral("Sunny today.")});
        QCOMPARE(status(), QStringLiteral("Speaking"));
        QVERIFY(!script->listening);

        feed->chunks << sse({step("3", "token", QStringLiteral("ke a hat. "))});
        QTRY_COMPARE(shown("voice-text"), QStringLiteral("Sunny today. Take a hat. "));
        QCOMPARE(script->pendingSpeeches(), QStringList{QStringLiteral("Sunny today.")});
        QVERIFY(script->finishSpeak());
        QTRY_COMPARE(script->pendingSpeeches(), QStringList{QStringLiteral("Take a hat.")});
        QCOMPARE(page->session()->phase(), VoicePhase::speaking);

        const auto complete = [&] {
            feed->chunks << sse({step("4", "done", json(R"({"reply": {"text": "Sunny today. Take a hat."}})"))});
            feed->end = true;
            QTRY_VERIFY(!s->controller->value()->messages().last().pending());
        };
        if (completesWhileSpeaking) {
            complete();
            QCoreApplication::processEvents();
            QCOMPARE(page->session()->phase(), VoicePhase::speaking);
            QVERIFY(script->finishSpeak());
        } else {
            QVERIFY(script->finishSpeak());
            // The queue ran dry with the reply still open: the microphone stays off.
            QCoreApplication::processEvents();
            QCOMPARE(status(), QStringLiteral("Speaking"));
            QVERIFY(!script->listening);
            complete();
        }
        QTRY_COMPARE(status(), QStringLiteral("I'm listening"));
        QCOMPARE(page->session()->phase(), VoicePhase::listening);
        QVERIFY(script->listening);
        QCOMPARE(script->spoken(),
                 (QStringList{greeting, QStringLiteral("Sunny today."), QStringLiteral("Take a hat.")}));
        QVERIFY(script->pendingSpeeches().isEmpty());
        QVERIFY(s->service.requestsTo("POST", cancelPath).isEmpty());
    }

    // Hanging up while a sentence is said stops the reply once and lets the
    // engine go; the sentence ending afterwards wakes nothing of the call.
    void hangingUpWhileASentenceIsSpoken()
    {
        s->service.on("POST", pagePath, openStream({QStringLiteral("First part. And then")}));
        s->service.on("POST", cancelPath, Reply::json(200, QJsonObject{}));
        QPointer<VoiceCallScreen> page = listeningCall();
        QPointer<VoiceSession> session = page->session();
        script->speakAtOnce = false;
        script->finalResult(QStringLiteral("Tell me more"));
        QTRY_COMPARE(script->pendingSpeeches(), QStringList{QStringLiteral("First part.")});

        QVERIFY(s->click(QStringLiteral("voice-hang-up")));
        QTRY_VERIFY(!page);
        // Letting go of the engine already ended the sentence.
        QVERIFY(!script->finishSpeak());
        QTRY_VERIFY(!session);
        QVERIFY(script->calls.contains(QStringLiteral("dispose")));
        QTRY_COMPARE(s->service.requestsTo("POST", cancelPath).size(), 1);
        QVERIFY(script->pendingSpeeches().isEmpty());
        QCOMPARE(script->calls.last(), QStringLiteral("dispose"));
    }

    // Every way out of the call ends its hold in the controller; only a call that
    // waits for the agent stops the reply on the service, and only once.
    void leavingTheCall_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("whileThinking");
        QTest::newRow("hang up while listening") << "hang-up" << false;
        QTest::newRow("hang up while thinking") << "hang-up" << true;
        QTest::newRow("Escape while thinking") << "escape" << true;
        QTest::newRow("back while listening") << "back" << false;
        QTest::newRow("the chat goes away while thinking") << "chat" << true;
    }
    void leavingTheCall()
    {
        QFETCH(QString, way);
        QFETCH(bool, whileThinking);
        s->service.on("POST", pagePath, openStream());
        s->service.on("POST", cancelPath, Reply::json(200, QJsonObject{}));
        QPointer<VoiceCallScreen> page = listeningCall();
        QPointer<VoiceSession> session = page->session();
        if (whileThinking) {
            script->finalResult(QStringLiteral("Tell me a long story"));
            QTRY_COMPARE(s->service.requestsTo("POST", pagePath).size(), 1);
            QTRY_VERIFY(s->controller->value()->messages().last().pending());
            QCOMPARE(status(), QStringLiteral("Thinking …"));
        }

        if (way == QLatin1String("hang-up"))
            QVERIFY(s->click(QStringLiteral("voice-hang-up")));
        else if (way == QLatin1String("back"))
            QVERIFY(s->click(QStringLiteral("voice-back")));
        else if (way == QLatin1String("escape"))
            QTest::keyClick(page, Qt::Key_Escape);
        else
            s->router().go(QStringLiteral("/chats"));

        QTRY_VERIFY(!page);
        QVERIFY(!s->controller->inVoiceCall(QStringLiteral("a1")));
        // The session is freed once it has ended.
        QTRY_VERIFY(!session);
        QVERIFY(script->calls.contains(QStringLiteral("dispose")));
        if (whileThinking) {
            QTRY_COMPARE(s->service.requestsTo("POST", cancelPath).size(), 1);
            QTRY_VERIFY(s->controller->value()->messages().last().isCancelled());
        }
        QVERIFY(s->roundTrip());
        QCOMPARE(s->service.requestsTo("POST", cancelPath).size(), whileThinking ? 1 : 0);
    }

    // Interrupting a reply that still arrives stops it on the service; the
    // reply then carries the cancelled notice, and the call goes on
    // listening without a word, whichever language stopped it.
    void interruptedReplyGoesOnListening_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("listening");
        QTest::newRow("English") << "en" << "I'm listening";
        QTest::newRow("German") << "de" << "Ich höre zu";
    }
    void interruptedReplyGoesOnListening()
    {
        QFETCH(QString, language);
        QFETCH(QString, listening);
        applyAppLocale(QLocale(language));
        s->service.on("POST", pagePath, openStream({QStringLiteral("First part. And then")}), 1);
        s->service.on("POST", cancelPath, Reply::json(200, QJsonObject{}));
        VoiceCallScreen *page = listeningCall();
        // The reply's first sentence is still being said when the user cuts in.
        script->speakAtOnce = false;
        script->finalResult(QStringLiteral("Tell me more"));
        QTRY_COMPARE(script->pendingSpeeches(), QStringList{QStringLiteral("First part.")});
        QCOMPARE(page->session()->phase(), VoicePhase::speaking);
        auto *circle = s->find<VoiceCircle>(QStringLiteral("interrupt-circle"));
        QVERIFY(circle->isEnabled());
        QCOMPARE(circle->accessibleName(), tx("Interrupt", "Unterbrechen"));
        QCOMPARE(shown("voice-hint"), tx("Tap the circle to interrupt", "Tippe auf den Kreis, um zu unterbrechen"));
        QCOMPARE(circle->targetDiameter(), VoiceCircle::speakingDiameter);
        QTRY_COMPARE(circle->diameter(), qreal(VoiceCircle::speakingDiameter));
        QCOMPARE(shown("voice-text"), QStringLiteral("First part. And then"));

        QVERIFY(s->click(QStringLiteral("interrupt-circle")));
        QTRY_COMPARE(s->service.requestsTo("POST", cancelPath).size(), 1);
        QTRY_VERIFY(s->controller->value()->messages().last().isCancelled());
        QCoreApplication::processEvents();
        QTRY_COMPARE(status(), listening);
        QCOMPARE(page->session()->phase(), VoicePhase::listening);
        QCOMPARE(page->session()->stopText(), std::nullopt);
        QVERIFY(!script->spoken().contains(Message::cancelledNotice()));
        QVERIFY(!visible("voice-try-again"));
        QVERIFY(!circle->isEnabled());
        QTRY_COMPARE(circle->diameter(), qreal(VoiceCircle::restingDiameter));

        // The call goes on: the next utterance is sent like the first.
        s->service.on("POST", pagePath,
                      Reply::events({{sse({step("1", "run", QStringLiteral("run-2")),
                                           step("2", "done", json(R"({"reply": {"text": "Sure."}})"))})}}));
        QTRY_VERIFY(script->hasListener() && script->listening);
        script->finalResult(QStringLiteral("Something else"));
        QTRY_COMPARE(sentTexts().size(), 2);
        QTRY_COMPARE(script->pendingSpeeches(), QStringList{QStringLiteral("Sure.")});
    }

    // A deleted agent leaves the call running under a neutral title.
    void deletedAgentIsNamedAgent()
    {
        s->service.on("DELETE", QStringLiteral("/v1/agents/a1"), Reply::json(200, QJsonObject{}));
        VoiceCallScreen *page = listeningCall();
        QCOMPARE(shown("voice-title"), QStringLiteral("Ada"));
        awaitTask(AgentOperations::of(*s->controller).deleteAgent(QStringLiteral("a1")));
        QTRY_COMPARE(shown("voice-title"), QStringLiteral("Agent"));
        QCOMPARE(status(), QStringLiteral("I'm listening"));
        QCOMPARE(page->session()->phase(), VoicePhase::listening);
    }

    // An utterance the controller refuses (too long) fails the turn with a
    // way to try again; trying again listens.
    void refusedUtteranceOffersTryAgain()
    {
        VoiceCallScreen *page = listeningCall();
        script->finalResult(QString(1501, QChar(u'x')));
        QTRY_COMPARE(status(), QStringLiteral("That didn't work"));
        QCOMPARE(page->session()->phase(), VoicePhase::failed);
        QVERIFY(s->service.requestsTo("POST", pagePath).isEmpty());
        QVERIFY(!visible("voice-open-settings"));
        s->shot(QStringLiteral("voice-failed"));

        QVERIFY(s->click(QStringLiteral("voice-try-again")));
        QTRY_COMPARE(status(), QStringLiteral("I'm listening"));
        QVERIFY(!visible("voice-try-again"));
    }

    // A reply that fails with a notice says the notice and ends the call's
    // turns: no way to try again, only hanging up.
    void failedReplyWithANoticeEndsTheTurns()
    {
        s->service.on("POST", pagePath, Reply::json(403, QByteArray(R"({"error": "Too many requests.", "errorSource": "Zu viele Anfragen."})")));
        s->service.on("GET", storedPath, Reply::json(404, QByteArray(R"({"error": "not found"})")));
        VoiceCallScreen *page = listeningCall();
        script->finalResult(QStringLiteral("Hello?"));
        QTRY_COMPARE(status(), QStringLiteral("Not possible right now"));
        QCOMPARE(script->spoken().last(), QStringLiteral("Too many requests."));
        QCOMPARE(shown("voice-text"), QStringLiteral("Too many requests."));
        QCOMPARE(page->session()->stopText(), std::optional<QString>(QStringLiteral("Too many requests.")));
        QVERIFY(!visible("voice-try-again"));
        QVERIFY(visible("voice-hang-up"));
        s->shot(QStringLiteral("voice-stopped"));
    }

    // A refused microphone asks for the settings; a missing recogniser or
    // microphone says so instead, with the engine's reason.
    void notStarting_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("asksForSettings");
        QTest::newRow("refused") << "en" << QString() << "Microphone not allowed" << true;
        QTest::newRow("refused, German") << "de" << QString() << "Mikrofon nicht erlaubt" << true;
        QTest::newRow("no recogniser") << "en" << "No speech recognition for this language is installed."
                                       << "Speech recognition not available" << false;
        QTest::newRow("no microphone, German") << "de" << "Kein Mikrofon gefunden."
                                               << "Spracherkennung nicht verfügbar" << false;
    }
    void notStarting()
    {
        QFETCH(QString, language);
        QFETCH(QString, problem);
        QFETCH(QString, status);
        QFETCH(bool, asksForSettings);
        applyAppLocale(QLocale(language));
        script->initResult = false;
        if (!problem.isEmpty())
            script->lastProblem = problem;
        VoiceCallScreen *page = call();
        QTRY_COMPARE(page->session()->phase(), VoicePhase::denied);
        QTRY_COMPARE(this->status(), status);
        QCOMPARE(shown("voice-problem"), problem.isEmpty() ? QStringLiteral("<hidden>") : problem);
        QCOMPARE(visible("voice-denied-text"), asksForSettings);
        QCOMPARE(visible("voice-open-settings"), asksForSettings);
        if (asksForSettings) {
            QCOMPARE(s->find<QAbstractButton>(QStringLiteral("voice-open-settings"))->text(),
                     tx("Open settings", "Einstellungen öffnen"));
            // The app's device opens them.
            QVERIFY(s->click(QStringLiteral("voice-open-settings")));
            QTRY_COMPARE(device->settingsOpened, 1);
        }
        QVERIFY(!visible("voice-try-again"));
        QVERIFY(!s->find(QStringLiteral("interrupt-circle"))->isEnabled());
        QVERIFY(!script->calls.contains(QStringLiteral("listen")));
        s->shot(asksForSettings ? QStringLiteral("voice-denied") : QStringLiteral("voice-unavailable"));
    }

    // Mute keeps the call listening without the microphone; its tooltip
    // says what a click does. A change of language shows every text anew.
    void muteAndLanguage()
    {
        listeningCall();
        QWidget *mute = s->find(QStringLiteral("voice-mute"));
        QCOMPARE(mute->toolTip(), QStringLiteral("Muted"));
        QVERIFY(s->click(QStringLiteral("voice-mute")));
        QTRY_COMPARE(status(), QStringLiteral("Muted"));
        QCOMPARE(mute->toolTip(), QStringLiteral("Unmute"));
        QVERIFY(!script->listening);
        s->shot(QStringLiteral("voice-muted"));

        s->switchLanguage("de");
        QCOMPARE(status(), QStringLiteral("Stumm"));
        QCOMPARE(mute->toolTip(), QStringLiteral("Stumm aus"));
        QCOMPARE(s->find(QStringLiteral("voice-hang-up"))->toolTip(), QStringLiteral("Auflegen"));
        QVERIFY(s->click(QStringLiteral("voice-mute")));
        QTRY_COMPARE(status(), QStringLiteral("Ich höre zu"));
        QCOMPARE(mute->toolTip(), QStringLiteral("Stumm"));
        QTRY_VERIFY(script->listening);
    }

    // The hang-up button stays whole and on screen, on wide and narrow
    // windows and on the lowest one with the most to show above it.
    void hangUpStaysReachable_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("longText");
        QTest::newRow("narrow") << 600 << 800 << false;
        QTest::newRow("desktop") << 1280 << 820 << false;
        QTest::newRow("lowest desktop, failed with a long utterance") << 900 << 600 << true;
    }
    void hangUpStaysReachable()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, longText);
        listeningCall(width);
        s->window().resize(width, height);
        if (longText) {
            script->finalResult(QString(1501, QChar(u'x')));
            QTRY_VERIFY(visible("voice-try-again"));
        }
        QCoreApplication::processEvents();
        QWidget *hangUp = s->find(QStringLiteral("voice-hang-up"));
        QVERIFY(hangUp->width() >= 72 && hangUp->height() >= 72);
        QCOMPARE(hangUp->accessibleName(), QStringLiteral("Hang up"));
        QVERIFY(hangUp->mapTo(&s->window(), QPoint(0, hangUp->height())).y() <= s->window().height());
        if (longText) {
            QWidget *tryAgain = s->find(QStringLiteral("voice-try-again"));
            QVERIFY(tryAgain->mapTo(&s->window(), QPoint(0, tryAgain->height())).y()
                    <= hangUp->mapTo(&s->window(), QPoint(0, 0)).y());
        }
        s->shot(longText ? QStringLiteral("voice-low") : QStringLiteral("voice-call"));
    }
};

HALVO_TEST(VoiceCallScreenTest)
#include "VoiceCallScreenTest.moc"
