/*
 * Drives OnDeviceVoiceEngine with a fake recogniser and speech output on a clock that the tests
 * move, and checks when it delivers an utterance, restarts recognition or speaks again. EngineRig
 * holds one engine with its fakes and collects what the callbacks of listen report; tests call it
 * directly or feed its step method with script lines from a data table. Host events enter through
 * hear, fail and status on the recogniser and complete and error on the output log. Waiting tasks
 * run in settle, so it comes between an event or a clock move and the check of its effect. Every
 * test calls init before it listens or speaks.
 */
#include "features/voice/OnDeviceVoiceEngine.h"
#include "l10n/Language.h"
#include "support/AwaitTask.h"
#include "support/LanguageScope.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"
#include "voice_engine/VoiceFakes.h"

#include <QTest>

using namespace halvo;
using namespace std::chrono_literals;
using halvo::test::awaitTask;
using halvo::test::FakeSpeechOutput;
using halvo::test::FakeSpeechRecognizer;
using halvo::test::ManualClock;
using halvo::test::run;
using halvo::test::Running;
using halvo::test::settle;
using halvo::test::SpeechOutputLog;

namespace {

// What the session is told when recognition on the device is given up for recognition online.
const QString fallbackDe = QStringLiteral("Offline-Erkennung nicht verfügbar, nutze Online.");

// One engine on a manual clock, with a fake recogniser and speech output, and
// a record of what it told the session.
struct EngineRig {
    // The locale selects the recognition language. The language of the texts is the app's and is
    // set apart from it, so the two can differ.
    explicit EngineRig(const QString &locale = QStringLiteral("de_DE"))
        : engine(std::make_unique<OnDeviceVoiceEngine>(
            recognizer, std::make_unique<FakeSpeechOutput>(output, clock), clock, locale))
    {
    }

    bool init() { return awaitTask(engine->init()); }

    // The callbacks capture this, so the rig must stay where it is once listening. A script may
    // call it again: the counts and lists carry on, so they cover all listens of a test.
    void listen()
    {
        awaitTask(engine->listen([this] { ++stopped; }, [this](const QString &text) { finals << text; },
            [this](const QString &text) { partials << text; }, [this](const QString &text) { problems << text; }));
    }

    // Timers that fall due wake tasks of the engine, and settle lets these run before the test
    // looks at the result.
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        settle();
    }

    // Runs one step of a script: "final:words", "partial:words",
    // "error:code", "wait:ms", "stop", "listen", "speak", "dispose".
    void step(const QString &line)
    {
        // Splits at the first colon: "final:wie spät" gives "final" and "wie spät", "partial:"
        // gives an empty text, and "stop" has no rest.
        const QString verb = line.section(QLatin1Char(':'), 0, 0);
        const QString rest = line.section(QLatin1Char(':'), 1);
        // An unknown verb ends up in QFAIL, which marks the test as failed and returns from step;
        // the loop that feeds the script goes on with its next line.
        if (verb == QLatin1String("final"))
            recognizer.hear(rest, true);
        else if (verb == QLatin1String("partial"))
            recognizer.hear(rest, false);
        else if (verb == QLatin1String("error"))
            recognizer.fail(rest);
        else if (verb == QLatin1String("wait"))
            advance(std::chrono::milliseconds(rest.toInt()));
        else if (verb == QLatin1String("stop"))
            awaitTask(engine->stopListening());
        else if (verb == QLatin1String("listen"))
            listen();
        else if (verb == QLatin1String("speak"))
            speaking = run(engine->speak(QStringLiteral("Einen Moment.")));
        else if (verb == QLatin1String("dispose"))
            awaitTask(engine->dispose());
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + line));
        settle();
    }

    // The order of these members matters: the engine's initialiser uses the clock, the recogniser
    // and the log, so they have to be built before it and destroyed after it.
    ManualClock clock;
    FakeSpeechRecognizer recognizer;
    // Shared with the fake output that the engine owns. The test can thus read the log and send
    // events through it even after the engine is gone.
    std::shared_ptr<SpeechOutputLog> output = std::make_shared<SpeechOutputLog>();
    std::unique_ptr<OnDeviceVoiceEngine> engine;

    int stopped = 0;
    QStringList finals;
    QStringList partials;
    QStringList problems;
    // Holds the task of a "speak" step, so the script can go on while the utterance is still
    // waiting.
    Running speaking;
};

} // namespace

class VoiceEngineTest : public QObject {
    Q_OBJECT
private slots:
    // The language picks the wording of the message, the locale picks the model that is asked for.
    // The rows cross the two, so a German model can be reported missing in English and the other
    // way round.
    void initPreparesBothPlugins_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("initErrors");
        QTest::addColumn<bool>("ready");
        // Empty stands for no problem at all, which the test compares as nullopt.
        QTest::addColumn<QString>("problem");

        const QStringList none;
        const QStringList missing { QStringLiteral("error_language_not_installed") };
        const QStringList noMicrophone { QStringLiteral("error_no_microphone") };
        QTest::newRow("available") << "de"
                                   << "de_DE" << true << none << true << QString();
        QTest::newRow("available in English") << "en"
                                              << "en_US" << true << none << true << QString();
        // A refusal says nothing more: the session shows it as such.
        QTest::newRow("refused") << "de"
                                 << "de_DE" << false << QStringList { QStringLiteral("error_permission") } << false
                                 << QString();
        QTest::newRow("German model missing")
            << "de"
            << "de_DE" << false << missing << false << "Spracherkennung für Deutsch ist nicht installiert.";
        QTest::newRow("German model missing, English texts")
            << "en"
            << "de_DE" << false << missing << false << "Speech recognition for German is not installed.";
        QTest::newRow("English model missing")
            << "en"
            << "en_US" << false << missing << false << "Speech recognition for English is not installed.";
        QTest::newRow("English model missing, German texts")
            << "de"
            << "en_US" << false << missing << false << "Spracherkennung für Englisch ist nicht installiert.";
        QTest::newRow("no microphone") << "de"
                                       << "de_DE" << false << noMicrophone << false << "Kein Mikrofon gefunden.";
        QTest::newRow("no microphone, English texts")
            << "en"
            << "de_DE" << false << noMicrophone << false << "No microphone found.";
    }

    void initPreparesBothPlugins()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(bool, available);
        QFETCH(QStringList, initErrors);
        QFETCH(bool, ready);
        QFETCH(QString, problem);

        // Stands before the rig so that the language is in force when the engine is made.
        const test::LanguageScope inLanguage(language);
        EngineRig rig(locale);
        rig.recognizer.available = available;
        rig.recognizer.initErrors = initErrors;

        QCOMPARE(rig.init(), ready);
        QCOMPARE(rig.recognizer.initializedLocale, locale);
        QCOMPARE(rig.engine->lastProblem(), problem.isEmpty() ? std::nullopt : std::optional<QString>(problem));
        // Initialisation problems never restart recognition.
        rig.advance(2s);
        // The 2 s are well past the 250 ms and 500 ms after which an error during listening starts
        // recognition again.
        QVERIFY(rig.recognizer.listens.isEmpty());
        QCOMPARE(rig.recognizer.cancels, 0);
        // Without recognition the speech output is left alone: its language was not set, and there
        // is nothing more to compare.
        if (!ready) {
            QVERIFY(rig.output->language.isEmpty());
            return;
        }
        // The output gets the same locale with a hyphen, so de_DE becomes de-DE.
        QCOMPARE(rig.output->language, QString(locale).replace(QLatin1Char('_'), QLatin1Char('-')));
        QCOMPARE(rig.output->rate, std::optional<double>(0.53));
        // The engine is to learn the end of an utterance from the completion event, which later
        // tests send with complete(), and not from the return of the speak call.
        QCOMPARE(rig.output->awaitCompletion, std::optional<bool>(false));
    }

    void listenAsksForDictationInTheLocale()
    {
        EngineRig rig(QStringLiteral("en_US"));
        QVERIFY(rig.init());
        rig.recognizer.listening = true; // still running from before
        rig.listen();
        // A recognition that still runs is cancelled before the new one starts.
        QCOMPARE(rig.recognizer.cancels, 1);
        QCOMPARE(rig.recognizer.listens.size(), 1);
        // Refers into the list of listens, so it holds only as long as no further listen is added.
        const SpeechListenOptions &options = rig.recognizer.listens.first();
        QVERIFY(options.partialResults);
        QVERIFY(options.onDevice);
        QCOMPARE(options.listenMode, QStringLiteral("dictation"));
        QVERIFY(!options.enableHaptics);
        QVERIFY(!options.autoPunctuation);
        // Far above the engine's own pause of 3.5 s, so it is the engine and not the recogniser
        // that ends an ordinary utterance.
        QCOMPARE(options.pauseFor, 30s);
        QCOMPARE(options.listenFor, 60s);
        QCOMPARE(options.localeId, QStringLiteral("en_US"));

        // Stopping by itself is told; statuses in between are not.
        rig.recognizer.status(QStringLiteral("listening"));
        QCOMPARE(rig.stopped, 0);
        rig.recognizer.status(QStringLiteral("done"));
        rig.recognizer.status(QStringLiteral("notListening"));
        // "done" and "notListening" are told one by one and not merged, hence two.
        QCOMPARE(rig.stopped, 2);
    }

    // The pause is 3500 ms and counts from the latest result, partial or final. What is delivered
    // is the finals so far plus the latest partial, joined by spaces.
    void utterancesEndAfterAPause_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("finals");

        const QStringList nothing;
        // The second final comes at 2000 ms and moves the end from 3500 to 5500 ms, where both are
        // delivered as one.
        QTest::newRow("two finals within the pause are one utterance") << QStringList { "final:wie spät", "wait:2000",
            "final:ist es", "wait:3500" } << QStringList { "wie spät ist es" };
        QTest::newRow("not before the pause is over") << QStringList { "final:hallo", "wait:3499" } << nothing;
        // The partial at 3000 ms moves the end to 6500 ms, and the script stops at 6000 ms.
        QTest::newRow("a new result starts the pause again")
            << QStringList { "final:hallo", "wait:3000", "partial:du", "wait:3000" } << nothing;
        // A partial replaces the one before it; adding it would give "wie wie spät".
        QTest::newRow("a partial result without a final is delivered")
            << QStringList { "partial:wie", "partial:wie spät", "wait:3500" } << QStringList { "wie spät" };
        QTest::newRow("final then partial are joined")
            << QStringList { "final:wie spät", "partial:ist", "wait:3500" } << QStringList { "wie spät ist" };
        // The empty partial replaces "hallo", and since no final is carried there is nothing left
        // to deliver.
        QTest::newRow("an empty partial with nothing carried cancels the pause")
            << QStringList { "partial:hallo", "partial:", "wait:5000" } << nothing;
        QTest::newRow("an empty partial keeps what is carried")
            << QStringList { "final:hallo", "partial:", "wait:3500" } << QStringList { "hallo" };
        QTest::newRow("results after delivery are ignored") << QStringList { "final:hallo", "wait:3500",
            "final:noch was", "partial:und", "wait:5000" } << QStringList { "hallo" };
        // "verloren" falls between the delivery and the next listen and belongs to neither
        // utterance.
        QTest::newRow("the next listen takes results again")
            << QStringList { "final:hallo", "wait:3500", "final:verloren", "listen", "final:neu", "wait:3500" }
            << QStringList { "hallo", "neu" };
        // The error at 1000 ms restarts recognition at 1500 ms. "zwei" comes at once and starts
        // the pause anew, so both words are delivered at 5000 ms. The restart must not clear what
        // is carried.
        QTest::newRow("segments across a restart are one utterance")
            << QStringList { "final:eins", "wait:1000", "error:error_client", "wait:500", "final:zwei", "wait:3500" }
            << QStringList { "eins zwei" };
        QTest::newRow("stopping forgets the utterance")
            << QStringList { "final:hallo", "stop", "wait:5000" } << nothing;
        // The recogniser may still send a result after it was stopped; it must not start a new
        // utterance.
        QTest::newRow("a late result after stopping is dropped")
            << QStringList { "partial:hallo", "stop", "final:hallo du", "wait:5000" } << nothing;
    }

    void utterancesEndAfterAPause()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, finals);

        EngineRig rig;
        QVERIFY(rig.init());
        rig.listen();
        for (const QString &line : std::as_const(script))
            rig.step(line);
        QCOMPARE(rig.finals, finals);
        // A delivered utterance stops the recogniser.
        if (!finals.isEmpty())
            QVERIFY(!rig.recognizer.listening);
    }

    // Each result, final or partial, reports the whole utterance so far. The empty partial takes
    // "ist" back, and the final "ist es" is then added to "wie spät". No time passes, so the pause
    // does not end it.
    void partialsShowTheUtteranceSoFar()
    {
        EngineRig rig;
        QVERIFY(rig.init());
        rig.listen();
        for (const char *line : { "final:wie spät", "partial:ist", "partial:", "final:ist es" })
            rig.step(QString::fromUtf8(line));
        QCOMPARE(rig.partials, (QStringList { "wie spät", "wie spät ist", "wie spät", "wie spät ist es" }));
    }

    // A client error restarts recognition after 500 ms, up to three times without a result in
    // between. Other errors, and the fourth client error, switch to online after 250 ms if no
    // result has come yet; otherwise they are reported. A missing microphone or model is reported
    // straight away.
    void errorsRestartFallBackOrReport_data()
    {
        QTest::addColumn<QStringList>("script");
        // Includes the first listen, so 4 means three restarts.
        QTest::addColumn<int>("listens");
        QTest::addColumn<QStringList>("problems");
        // What the last listen asked for; false shows that the fallback went online.
        QTest::addColumn<bool>("onDevice");

        const QStringList none;
        // Each wait lets the restart happen, so the next error meets a running recognition.
        const QStringList clientTwice { "error:error_client", "wait:500", "error:error_client", "wait:500" };
        const QStringList clientThrice = clientTwice + QStringList { "error:error_client", "wait:500" };

        QTest::newRow("no match and timeout are ignored")
            << QStringList { "error:error_no_match", "error:error_speech_timeout", "wait:1000" } << 1 << none << true;
        QTest::newRow("client error restarts after 500 ms, not before")
            << QStringList { "error:error_client", "wait:499" } << 1 << none << true;
        QTest::newRow("client error three times restarts three times") << clientThrice << 4 << none << true;
        // One first listen, three restarts and the online one make five.
        QTest::newRow("fourth client error before any result falls back to online")
            << clientThrice + QStringList { "error:error_client", "wait:250" } << 5 << QStringList { fallbackDe }
            << false;
        // Even an empty partial counts as a result. It proves that recognition on the device
        // works, so there is no fallback and the listens stay at four.
        QTest::newRow("fourth client error after a result is reported")
            << QStringList { "partial:" } + clientThrice + QStringList { "error:error_client", "wait:1000" } << 4
            << QStringList { "Spracherkennung: error_client" } << true;
        // The partial sets the count back to zero, so the fourth error is treated as a first one
        // and brings the fifth listen, still on the device.
        QTest::newRow("a result starts the count again")
            << clientThrice + QStringList { "partial:", "error:error_client", "wait:500" } << 5 << none << true;
        // The first error goes online after 250 ms. The second meets a recognition that is already
        // online, so it is reported and no third listen follows.
        QTest::newRow("other error before any result falls back once")
            << QStringList { "error:error_audio", "wait:250", "error:error_audio", "wait:1000" } << 2
            << QStringList { fallbackDe, "Spracherkennung: error_audio" } << false;
        QTest::newRow("other error after a result is reported")
            << QStringList { "partial:", "error:error_network", "wait:1000" } << 1
            << QStringList { "Spracherkennung: error_network" } << true;
        QTest::newRow("a missing microphone is said, not retried")
            << QStringList { "error:error_no_microphone", "wait:1000" } << 1
            << QStringList { "Kein Mikrofon gefunden." } << true;
        QTest::newRow("a missing model is said, not retried")
            << QStringList { "error:error_language_not_installed", "wait:1000" } << 1
            << QStringList { "Spracherkennung für Deutsch ist nicht installiert." } << true;

        // A restart that falls due when listening is no longer wanted must
        // not turn the microphone back on.
        QTest::newRow("pending restart, then stopped")
            << QStringList { "error:error_client", "stop", "wait:1000" } << 1 << none << true;
        QTest::newRow("pending restart, then hung up")
            << QStringList { "error:error_client", "dispose", "wait:1000" } << 1 << none << true;
        QTest::newRow("pending restart, then speaking")
            << QStringList { "error:error_client", "speak", "wait:1000" } << 1 << none << true;
        // The message goes out with the error, before the 250 ms are over. The online listen does
        // not follow, so the last one is still on the device.
        QTest::newRow("pending fallback, then hung up")
            << QStringList { "error:error_audio", "dispose", "wait:1000" } << 1 << QStringList { fallbackDe } << true;
        // The restart would be due at 3900 ms, but the utterance is delivered at 3500 ms and ends
        // the listening.
        QTest::newRow("pending restart, then the utterance is delivered")
            << QStringList { "final:hallo", "wait:3400", "error:error_client", "wait:1000" } << 1 << none << true;
        QTest::newRow("error after stopping changes nothing")
            << QStringList { "stop", "error:error_audio", "wait:1000" } << 1 << none << true;
        // Takes just the first error, without its wait. The second listen is the script's own; a
        // restart still pending would make it three.
        QTest::newRow("listening again by other means drops the restart")
            << clientTwice.mid(0, 1) + QStringList { "listen", "wait:1000" } << 2 << none << true;
    }

    void errorsRestartFallBackOrReport()
    {
        QFETCH(QStringList, script);
        QFETCH(int, listens);
        QFETCH(QStringList, problems);
        QFETCH(bool, onDevice);

        EngineRig rig;
        QVERIFY(rig.init());
        rig.listen();
        for (const QString &line : std::as_const(script))
            rig.step(line);
        QCOMPARE(rig.recognizer.listens.size(), listens);
        QCOMPARE(rig.problems, problems);
        QCOMPARE(rig.recognizer.listens.last().onDevice, onDevice);
        // A client error that brought no second listen, or not yet at 499 ms, must leave the
        // recogniser off.
        if (listens == 1 && script.contains(QStringLiteral("error:error_client")))
            QVERIFY(!rig.recognizer.listening);
    }

    // The first utterance is held back for 400 ms; later ones start at once.
    void firstUtteranceWaitsForTheOutputToWakeUp()
    {
        EngineRig rig;
        QVERIFY(rig.init());
        Running first = run(rig.engine->speak(QStringLiteral("Hallo")));
        rig.advance(399ms);
        QVERIFY(rig.output->spoken.isEmpty());
        rig.advance(1ms);
        QCOMPARE(rig.output->spoken, QStringList { "Hallo" });
        // Long enough that the end is not taken for a dropped utterance, which would be spoken
        // again.
        rig.advance(2s);
        rig.output->complete();
        settle();
        QVERIFY(first.finished());

        Running second = run(rig.engine->speak(QStringLiteral("Wie geht's?")));
        settle();
        // No time was advanced since the call, so the second utterance did not wait.
        QCOMPARE(rig.output->spoken.size(), 2);
        rig.advance(1s);
        rig.output->complete();
        settle();
        QVERIFY(second.finished());
    }

    // An utterance that ends too soon for its length counts as dropped by the host and is spoken
    // once more. For 50 units the limit is 1000 ms: an end at 999 ms is too soon, one at 1000 ms
    // is not.
    void droppedUtteranceIsSpokenOnceMore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("endsAfterMs");
        QTest::addColumn<int>("spoken");

        const QString fifty(50, QLatin1Char('a'));
        QTest::newRow("ends after 200 ms") << fifty << 200 << 2;
        QTest::newRow("ends after 999 ms") << fifty << 999 << 2;
        QTest::newRow("ends after 1000 ms") << fifty << 1000 << 1;
        // 25 characters outside the basic plane are 50 UTF-16 units.
        QString emoji;
        for (int i = 0; i < 25; ++i)
            emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
        // Counted as 25 characters the text would be half as long, and 600 ms might well do for
        // it. As 50 units it falls under the limit of the rows above.
        QTest::newRow("counted in UTF-16 units") << emoji << 600 << 2;
    }

    void droppedUtteranceIsSpokenOnceMore()
    {
        QFETCH(QString, text);
        QFETCH(int, endsAfterMs);
        QFETCH(int, spoken);

        EngineRig rig;
        QVERIFY(rig.init());
        Running speaking = run(rig.engine->speak(text));
        rig.advance(400ms);
        QCOMPARE(rig.output->spoken.size(), 1);
        rig.advance(std::chrono::milliseconds(endsAfterMs));
        rig.output->complete();
        settle();
        // The second attempt starts 300 ms after the early end: not yet at 299 ms, but 1 ms later.
        rig.advance(299ms);
        QCOMPARE(rig.output->spoken.size(), 1);
        rig.advance(1ms);
        QCOMPARE(rig.output->spoken.size(), spoken);
        // With a second attempt under way, speak is still waiting for that one to end.
        QCOMPARE(speaking.finished(), spoken == 1);

        // The second attempt is the last, however short.
        rig.output->complete();
        // In the row without a repeat this completion belongs to no utterance and must change
        // nothing.
        settle();
        rig.advance(1s);
        QCOMPARE(rig.output->spoken.size(), spoken);
        QVERIFY(speaking.finished());
        QCOMPARE(rig.output->spoken.last(), text);
    }

    void speechOutputErrorEndsTheUtterance()
    {
        EngineRig rig;
        QVERIFY(rig.init());
        Running speaking = run(rig.engine->speak(QStringLiteral("Hallo")));
        rig.advance(400ms);
        rig.advance(1s);
        // An error ends the wait just as a completion does. The cause is kept for lastProblem,
        // with a prefix that tells it from recognition problems.
        rig.output->error(QStringLiteral("no voice"));
        settle();
        QVERIFY(speaking.finished());
        QCOMPARE(rig.engine->lastProblem(), std::optional<QString>(QStringLiteral("Sprachausgabe: no voice")));
    }

    void refusedSpeakCallIsNotRetried()
    {
        EngineRig rig;
        rig.output->speakRefusal = QStringLiteral("audio device busy");
        QVERIFY(rig.init());
        Running speaking = run(rig.engine->speak(QStringLiteral("Hallo")));
        // The call is made and refused at 400 ms. It lasted no time at all, yet it must not be
        // taken for a dropped utterance, which would be spoken again at 700 ms.
        rig.advance(400ms);
        QVERIFY(speaking.finished());
        rig.advance(1s);
        // The fake logs the refused call too, so one entry means one attempt.
        QCOMPARE(rig.output->spoken.size(), 1);
        QCOMPARE(rig.engine->lastProblem(), std::optional<QString>(QStringLiteral("Sprachausgabe: audio device busy")));
    }

    void stopSpeakingPreventsAnyMore_data()
    {
        QTest::addColumn<int>("stopAfterMs");
        QTest::addColumn<int>("spoken");

        // The utterance of 50 units is spoken at 400 ms and ends (dropped) at 500 ms.
        QTest::newRow("during the warm-up") << 200 << 0;
        QTest::newRow("while it is spoken") << 450 << 1;
        // The second attempt would be due at 800 ms, 300 ms after the early end, and is stopped
        // while it waits.
        QTest::newRow("between the two attempts") << 600 << 1;
    }

    void stopSpeakingPreventsAnyMore()
    {
        QFETCH(int, stopAfterMs);
        QFETCH(int, spoken);

        EngineRig rig;
        QVERIFY(rig.init());
        Running speaking = run(rig.engine->speak(QString(50, QLatin1Char('b'))));
        int elapsed = 0;
        // Takes times counted from the start of speak and advances by the difference, so they have
        // to be given in rising order.
        const auto until = [&](int ms) {
            rig.advance(std::chrono::milliseconds(ms - elapsed));
            elapsed = ms;
        };
        // In the row that stops at 600 ms the utterance has to end first, 100 ms after its start,
        // which makes it a dropped one.
        if (stopAfterMs > 500) {
            until(500);
            rig.output->complete();
            settle();
        }
        until(stopAfterMs);
        awaitTask(rig.engine->stopSpeaking());
        settle();
        QVERIFY(speaking.finished());
        // The output is told to stop even during the warm-up, when nothing has been spoken yet.
        QCOMPARE(rig.output->stops, 1);
        rig.advance(2s);
        QCOMPARE(rig.output->spoken.size(), spoken);
    }

    void stopSpeakingEndsTheUtteranceWithoutTheHost()
    {
        EngineRig rig;
        // The host sends no cancel event after the stop, so stopSpeaking has to end the waiting
        // speak by itself.
        rig.output->cancelOnStop = false;
        QVERIFY(rig.init());
        Running speaking = run(rig.engine->speak(QStringLiteral("Hallo")));
        rig.advance(400ms);
        awaitTask(rig.engine->stopSpeaking());
        settle();
        QVERIFY(speaking.finished());
    }

    void newUtteranceEndsTheOneStillWaiting()
    {
        EngineRig rig;
        QVERIFY(rig.init());
        Running first = run(rig.engine->speak(QStringLiteral("Der erste Satz.")));
        rig.advance(400ms);
        QCOMPARE(rig.output->spoken.size(), 1);

        // The host never ends the first utterance.
        Running notice = run(rig.engine->speak(QStringLiteral("Die Antwort wurde abgebrochen.")));
        // The new call releases the first one, and with the warm-up over it is spoken without any
        // advance of the clock.
        settle();
        QVERIFY(first.finished());
        QCOMPARE(rig.output->spoken, (QStringList { "Der erste Satz.", "Die Antwort wurde abgebrochen." }));
        QVERIFY(!notice.finished());

        // The first is not spoken again; the notice waits for its own end.
        rig.advance(2s);
        QCOMPARE(rig.output->spoken.size(), 2);
        QVERIFY(!notice.finished());
        // This completion now belongs to the notice, as the first utterance has been given up.
        rig.output->complete();
        settle();
        QVERIFY(notice.finished());
    }

    // Destroys the engine while tasks and timers still hold on to it; none of them may reach it or
    // the session's callbacks afterwards.
    void engineGoneWhileWaiting()
    {
        EngineRig rig;
        QVERIFY(rig.init());
        rig.listen();
        rig.step(QStringLiteral("final:hallo")); // pause timer running
        rig.step(QStringLiteral("error:error_client")); // restart pending
        Running speaking = run(rig.engine->speak(QStringLiteral("Moment"))); // warm-up running

        rig.engine.reset();
        settle();
        // The waiting speak is released and does not hang until a timer falls due that no longer
        // matters.
        QVERIFY(speaking.finished());
        rig.advance(10s);
        // The app's recogniser and the host outlive the engine and may still call.
        rig.recognizer.hear(QStringLiteral("noch da?"), true);
        rig.recognizer.fail(QStringLiteral("error_client"));
        rig.recognizer.status(QStringLiteral("done"));
        rig.output->complete();
        rig.output->error(QStringLiteral("gone"));
        rig.advance(10s);
        QVERIFY(rig.finals.isEmpty());
        QCOMPARE(rig.recognizer.listens.size(), 1);
        // The rig still exists, so a callback that got through would be counted here.
        QCOMPARE(rig.stopped, 0);
    }

    void disposeStopsEverything()
    {
        EngineRig rig;
        // As the host sends no cancel event, dispose has to release the waiting speak itself.
        rig.output->cancelOnStop = false;
        QVERIFY(rig.init());
        rig.listen();
        rig.step(QStringLiteral("final:hallo"));
        Running speaking = run(rig.engine->speak(QStringLiteral("Moment")));
        // Past the warm-up, so dispose meets speech that is really running as well as a pause that
        // is still counting.
        rig.advance(400ms);
        awaitTask(rig.engine->dispose());
        settle();
        QVERIFY(speaking.finished());
        QVERIFY(!rig.recognizer.listening);
        QCOMPARE(rig.output->stops, 1);
        // Longer than the 3.5 s pause: "hallo" would be delivered by now if dispose had left its
        // timer running.
        rig.advance(10s);
        QVERIFY(rig.finals.isEmpty());
        QCOMPARE(rig.output->spoken.size(), 1);
    }
};

HALVO_TEST(VoiceEngineTest)
#include "VoiceEngineTest.moc"
