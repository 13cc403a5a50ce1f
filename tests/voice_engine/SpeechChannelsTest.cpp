/*
 * Plays the host's end of the speech recognition and speech output channels and checks what the
 * app's classes send over them and make of the answers. installHost registers a scripted handler
 * that logs calls from the app and answers or fails them; sendFromHost goes the other way and
 * delivers host events to the app. The tests put the app's recogniser, speech output or engine
 * between these two ends, then compare the log with what came back. The channels, the recogniser
 * and the app language are shared by the tests, so cleanup resets them after each one.
 */
#include "features/voice/OnDeviceVoiceEngine.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"
#include "platform/SpeechOutput.h"
#include "platform/SpeechRecognizer.h"
#include "support/AwaitTask.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QVariantMap>

using namespace halvo;
using halvo::test::awaitTask;

namespace {

struct ChannelCall {
    QString method;
    QVariant arguments;
};

// The host's side of a channel as the test plays it: records each call and
// answers from `answers` by method (true when not named), or fails with a
// native error for the methods in `failing`.
struct ScriptedHost {
    QList<ChannelCall> calls;
    QHash<QString, QVariant> answers;
    // Wins over `answers`: a method named in both throws.
    QHash<QString, QString> failing; // method -> error code

    QStringList methods() const
    {
        QStringList names;
        for (const ChannelCall &call : calls)
            names << call.method;
        return names;
    }
};

// The parameters are taken by value so that the coroutine's frame owns them; references could
// dangle once the caller has returned and the task is still held.
QCoro::Task<QVariant> answerOnChannel(std::shared_ptr<ScriptedHost> host, QString method, QVariant arguments)
{
    // Logged before the outcome is decided, so a call that fails still shows up in methods().
    host->calls << ChannelCall { method, arguments };
    if (host->failing.contains(method))
        throw PlatformException(host->failing.value(method), QStringLiteral("The host said no."));
    co_return host->answers.value(method, true);
}

// The handler and the test share the returned host. A test can therefore change answers or
// failures after registering, and the next call sees them.
std::shared_ptr<ScriptedHost> installHost(const char *channel)
{
    auto host = std::make_shared<ScriptedHost>();
    // A plain lambda that passes a copy of the pointer on. As a coroutine it would reach `host`
    // through the closure, which may be gone by the time the task resumes.
    PlatformChannels::instance().registerHandler(QString::fromLatin1(channel),
        [host](const QString &method, const QVariant &arguments) { return answerOnChannel(host, method, arguments); });
    return host;
}

// The tests look at the results right after this returns, without settling or awaiting, so they
// rely on delivery within the call. Events without a payload arrive with an invalid QVariant.
void sendFromHost(const char *channel, const QString &method, const QVariant &arguments = {})
{
    PlatformChannels::instance().sendToApp(QString::fromLatin1(channel), method, arguments);
}

// What the app's recogniser handed on.
struct Heard {
    QStringList errors;
    QList<SpeechRecognitionResult> results;
    QStringList statuses;
};

} // namespace

class SpeechChannelsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test and every data row. The handlers go first, so the cancel that follows
    // reaches no scripted host and has to cope without a plug-in. The status listener is cleared
    // because the recogniser outlives the test that set it.
    void cleanup()
    {
        PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::speechRecognition));
        PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::speechOutput));
        awaitTask(appSpeechRecognizer().cancel());
        appSpeechRecognizer().setStatusListener({});
        applyAppLocale(QLocale(QStringLiteral("de")));
    }

    // The first initialize meets an empty channel, which must come back as false and not as an
    // exception. Speech output behaves differently, see the end of speechOutputRoundTrip.
    void recognitionWithoutPluginIsNotAvailable()
    {
        QVERIFY(!awaitTask(appSpeechRecognizer().initialize(QStringLiteral("de_DE"), {})));
        // Nor is it when the host refuses.
        auto host = installHost(channels::speechRecognition);
        host->answers.insert(QStringLiteral("initialize"), false);
        QVERIFY(!awaitTask(appSpeechRecognizer().initialize(QStringLiteral("de_DE"), {})));
    }

    void recognitionRoundTrip()
    {
        auto host = installHost(channels::speechRecognition);
        // Shared with the callbacks and not a plain local, since the app's recogniser outlives
        // this function and may still hold them.
        auto heard = std::make_shared<Heard>();
        SpeechRecognizer &recognizer = appSpeechRecognizer();

        QVERIFY(awaitTask(
            recognizer.initialize(QStringLiteral("en_US"), [heard](const QString &code) { heard->errors << code; })));
        SpeechListenOptions options;
        options.onDevice = false;
        options.localeId = QStringLiteral("en_US");
        awaitTask(
            recognizer.listen(options, [heard](const SpeechRecognitionResult &result) { heard->results << result; }));
        recognizer.setStatusListener([heard](const QString &status) { heard->statuses << status; });
        // The listen call alone makes this true; the host has not sent a status yet.
        QVERIFY(recognizer.isListening());

        QCOMPARE(host->methods(), (QStringList { "initialize", "listen" }));
        // The locale travels as a bare string here, while listen sends a map.
        QCOMPARE(host->calls[0].arguments, QVariant(QStringLiteral("en_US")));
        const QVariantMap listenArguments = host->calls[1].arguments.toMap();
        // Of these, the test set just onDevice and localeId; the other values are what
        // SpeechListenOptions starts with. The two durations cross the channel as plain numbers of
        // seconds, 30 and 60.
        const QVariantMap expected {
            { QStringLiteral("partialResults"), true },
            { QStringLiteral("onDevice"), false },
            { QStringLiteral("listenMode"), QStringLiteral("dictation") },
            { QStringLiteral("sampleRate"), 0 },
            { QStringLiteral("enableHaptics"), false },
            { QStringLiteral("autoPunctuation"), false },
            { QStringLiteral("pauseFor"), 30 },
            { QStringLiteral("listenFor"), 60 },
            { QStringLiteral("localeId"), QStringLiteral("en_US") },
        };
        // Comparing the keys first catches an entry the app sends in excess, which the loop over
        // `expected` would miss. The loop then names the key whose value differs.
        QCOMPARE(listenArguments.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(listenArguments.value(it.key()) == it.value(), qPrintable(it.key()));

        sendFromHost(channels::speechRecognition, QStringLiteral("textRecognition"),
            QVariantMap { { QStringLiteral("recognizedWords"), QStringLiteral("what time") },
                { QStringLiteral("finalResult"), false } });
        // A QVariantHash this time, where the event before was a QVariantMap: the recogniser has
        // to read both.
        sendFromHost(channels::speechRecognition, QStringLiteral("textRecognition"),
            QVariantHash { { QStringLiteral("recognizedWords"), QStringLiteral("what time is it") },
                { QStringLiteral("finalResult"), true } });
        QCOMPARE(heard->results.size(), 2);
        QCOMPARE(heard->results[0].recognizedWords, QStringLiteral("what time"));
        QVERIFY(!heard->results[0].finalResult);
        QCOMPARE(heard->results[1].recognizedWords, QStringLiteral("what time is it"));
        QVERIFY(heard->results[1].finalResult);

        sendFromHost(channels::speechRecognition, QStringLiteral("notifyError"),
            QVariantMap { { QStringLiteral("errorMsg"), QStringLiteral("error_network") },
                { QStringLiteral("permanent"), false } });
        // The callback gets the bare code; the `permanent` flag is not handed on.
        QCOMPARE(heard->errors, QStringList { "error_network" });

        // A status does two things: it goes to the listener, and it sets isListening. "done" turns
        // that off and "listening" turns it on again without a new listen call.
        sendFromHost(channels::speechRecognition, QStringLiteral("notifyStatus"), QStringLiteral("done"));
        QCOMPARE(heard->statuses, QStringList { "done" });
        QVERIFY(!recognizer.isListening());
        sendFromHost(channels::speechRecognition, QStringLiteral("notifyStatus"), QStringLiteral("listening"));
        QVERIFY(recognizer.isListening());

        // What the host still sends of a cancelled recognition is dropped,
        // until the next one starts.
        awaitTask(recognizer.cancel());
        QCOMPARE(host->methods().last(), QStringLiteral("cancel"));
        QVERIFY(!recognizer.isListening());
        // The same event is sent twice. After cancel it is dropped and the count stays at 2; after
        // the next listen it is taken and the count becomes 3. No second initialize is needed in
        // between.
        const QVariantMap late { { QStringLiteral("recognizedWords"), QStringLiteral("late") },
            { QStringLiteral("finalResult"), true } };
        sendFromHost(channels::speechRecognition, QStringLiteral("textRecognition"), late);
        QCOMPARE(heard->results.size(), 2);
        awaitTask(
            recognizer.listen(options, [heard](const SpeechRecognitionResult &result) { heard->results << result; }));
        sendFromHost(channels::speechRecognition, QStringLiteral("textRecognition"), late);
        QCOMPARE(heard->results.size(), 3);
    }

    void recognitionThatCannotStartIsAnError_data()
    {
        QTest::addColumn<bool>("withPlugin");
        QTest::addColumn<QString>("nativeCode");
        QTest::addColumn<QString>("error");

        QTest::newRow("native error code") << true << "error_audio"
                                           << "error_audio";
        // A native code that is no recognition code is not passed on as it stands: "busy" arrives
        // as error_audio, just as a missing plug-in does.
        QTest::newRow("native error without a recognition code") << true << "busy"
                                                                 << "error_audio";
        QTest::newRow("no plug-in") << false << QString() << "error_audio";
    }

    void recognitionThatCannotStartIsAnError()
    {
        QFETCH(bool, withPlugin);
        QFETCH(QString, nativeCode);
        QFETCH(QString, error);

        auto host = installHost(channels::speechRecognition);
        auto heard = std::make_shared<Heard>();
        SpeechRecognizer &recognizer = appSpeechRecognizer();
        // Has to succeed while the host is still there, because the error callback is handed over
        // here. The failure is set up only afterwards, for listen alone.
        QVERIFY(awaitTask(
            recognizer.initialize(QStringLiteral("de_DE"), [heard](const QString &code) { heard->errors << code; })));
        host->failing.insert(QStringLiteral("listen"), nativeCode);
        if (!withPlugin)
            PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::speechRecognition));
        // The failure must not leave listen as an exception, which awaiting it would bring into
        // the test. It arrives through the callback given to initialize.
        awaitTask(recognizer.listen(SpeechListenOptions {}, [](const SpeechRecognitionResult &) {}));
        QCOMPARE(heard->errors, QStringList { error });
        QVERIFY(!recognizer.isListening());
    }

    void speechOutputRoundTrip()
    {
        auto host = installHost(channels::speechOutput);
        // A refusal, to show that setLanguage returns the host's answer and not a fixed true.
        host->answers.insert(QStringLiteral("setLanguage"), false);
        auto output = makeSpeechOutput();

        QVERIFY(!awaitTask(output->setLanguage(QStringLiteral("en-US"))));
        awaitTask(output->setSpeechRate(0.53));
        awaitTask(output->awaitSpeakCompletion(false));
        awaitTask(output->speak(QStringLiteral("Hello there.")));
        awaitTask(output->stop());
        // Each method becomes one call of the same name, in the order made, with its argument
        // passed bare and not wrapped in a map.
        QCOMPARE(
            host->methods(), (QStringList { "setLanguage", "setSpeechRate", "awaitSpeakCompletion", "speak", "stop" }));
        QCOMPARE(host->calls[0].arguments, QVariant(QStringLiteral("en-US")));
        QCOMPARE(host->calls[1].arguments.toDouble(), 0.53);
        QCOMPARE(host->calls[2].arguments, QVariant(false));
        QCOMPARE(host->calls[3].arguments, QVariant(QStringLiteral("Hello there.")));

        PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::speechOutput));
        // With no plug-in, speak throws to its caller, where the recogniser's listen would report
        // an error code.
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, awaitTask(output->speak(QStringLiteral("Anyone?"))));
    }

    // Speech outputs share one channel, and the one made last gets the host's events. When it is
    // destroyed the one before takes over, and the last to go removes the listener.
    void newestSpeechOutputHearsTheHost()
    {
        // Declared before the outputs because their handlers hold a reference to it, so it
        // outlives them.
        QStringList events;
        const auto watch = [&events](SpeechOutput &output, const QString &name) {
            output.setCompletionHandler([&events, name] { events << name + QStringLiteral(" complete"); });
            output.setCancelHandler([&events, name] { events << name + QStringLiteral(" cancel"); });
            output.setErrorHandler(
                [&events, name](const QString &message) { events << name + QStringLiteral(" error ") + message; });
        };
        auto older = makeSpeechOutput();
        watch(*older, QStringLiteral("older"));
        auto newer = makeSpeechOutput();
        watch(*newer, QStringLiteral("newer"));

        sendFromHost(channels::speechOutput, QStringLiteral("speak.onComplete"));
        sendFromHost(channels::speechOutput, QStringLiteral("speak.onError"), QStringLiteral("no voice"));
        newer.reset();
        sendFromHost(channels::speechOutput, QStringLiteral("speak.onCancel"));
        // Completion and error came while both existed and went to the newer one; the cancel came
        // after its end and went to the older.
        QCOMPARE(events, (QStringList { "newer complete", "newer error no voice", "older cancel" }));

        older.reset();
        QVERIFY(!PlatformChannels::instance().hasListener(QString::fromLatin1(channels::speechOutput)));
    }

    void appEngineSpeaksTheAppLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("recognitionLocale");
        QTest::addColumn<QString>("outputLanguage");

        // The recogniser takes the locale with an underscore, the speech output the same one with
        // a hyphen.
        QTest::newRow("German") << "de"
                                << "de_DE"
                                << "de-DE";
        QTest::newRow("English") << "en"
                                 << "en_US"
                                 << "en-US";
    }

    void appEngineSpeaksTheAppLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, recognitionLocale);
        QFETCH(QString, outputLanguage);

        auto recognition = installHost(channels::speechRecognition);
        auto speech = installHost(channels::speechOutput);
        test::ManualClock clock;
        applyAppLocale(QLocale(language));
        auto engine = makeOnDeviceVoiceEngine(appSpeechRecognizer(), clock);
        // The language changes between making the engine and init. The English row still expects
        // en_US and en-US, so the engine has to keep the language it was made with. German also
        // has to be set for the text compared at the end, in both rows.
        applyAppLocale(QLocale(QStringLiteral("de")));

        QVERIFY(awaitTask(engine->init()));
        QCOMPARE(recognition->calls.first().arguments, QVariant(recognitionLocale));
        QCOMPARE(speech->calls.first().method, QStringLiteral("setLanguage"));
        QCOMPARE(speech->calls.first().arguments, QVariant(outputLanguage));

        // The host reports the missing model before it answers false.
        PlatformChannels::instance().registerHandler(QString::fromLatin1(channels::speechRecognition),
            [](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
                // This lambda captures nothing, so it can be a coroutine itself. The error is sent
                // from inside the initialize call, while init is still waiting for the answer.
                if (method == QLatin1String("initialize"))
                    PlatformChannels::instance().sendToApp(QString::fromLatin1(channels::speechRecognition),
                        QStringLiteral("notifyError"),
                        QVariantMap { { QStringLiteral("errorMsg"), QStringLiteral("error_language_not_installed") },
                            { QStringLiteral("permanent"), true } });
                co_return false;
            });
        auto unavailable = makeOnDeviceVoiceEngine(appSpeechRecognizer(), clock);
        QVERIFY(!awaitTask(unavailable->init()));
        // The error came before the false and has to be kept until init returns, or the reason
        // would be lost.
        QCOMPARE(unavailable->lastProblem(),
            std::optional<QString>(QStringLiteral("Spracherkennung für Deutsch ist nicht installiert.")));
    }
};

HALVO_TEST(SpeechChannelsTest)
#include "SpeechChannelsTest.moc"
