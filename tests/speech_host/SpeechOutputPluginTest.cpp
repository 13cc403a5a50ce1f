/*
 * Drives the speech output plug-in through its platform channel and checks what it tells the app
 * when an utterance ends, is stopped or fails. Requests go in through call(), while the test plays
 * the engine's part by calling begin(), finish() and fail() on a scripted engine. Whatever the
 * plug-in sends back is gathered by a listener as text in _messages. The factory passed in init()
 * hands the engine over and leaves a pointer to it in _engine, so the test can reach it once the
 * factory has run.
 */
#include "plugins/Plugins.h"
#include "plugins/SpeechEngine.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QPointer>
#include <QTest>

using namespace halvo;
using namespace halvo::host;
using namespace halvo::test;

namespace {

// An engine the test drives: it begins, finishes and fails when told to,
// and goes back to Ready at once when stopped, as the real ones do.
class ScriptedEngine final : public SpeechEngine {
public:
    QTextToSpeech::State state() const override { return _state; }
    QString errorString() const override { return _error; }
    QList<QLocale> availableLocales() const override { return {QLocale(QLocale::English, QLocale::UnitedStates)}; }
    void setLocale(const QLocale &locale) override { this->locale = locale; }
    void setRate(double rate) override { this->rate = rate; }
    void say(const QString &text) override { said << text; }
    void stop() override
    {
        // Stopping an engine that is not speaking emits nothing. In the row "stopped before it
        // began" the plug-in therefore gets no state change to go by and still has to report the
        // cancel.
        if (_state == QTextToSpeech::Speaking)
            set(QTextToSpeech::Ready);
    }

    void begin() { set(QTextToSpeech::Speaking); }
    void finish() { set(QTextToSpeech::Ready); }
    void fail(const QString &message)
    {
        // The message is stored before either signal goes out, so a slot that asks errorString()
        // finds it. The error signal comes first and the change to the Error state second, yet the
        // tests expect one onError for the pair.
        _error = message;
        emit errorOccurred(message);
        set(QTextToSpeech::Error);
    }

    QStringList said;
    QLocale locale;
    double rate = 0;

private:
    void set(QTextToSpeech::State state)
    {
        // The new state is stored before the signal, so a slot that calls state() sees the same
        // value as its argument.
        _state = state;
        emit stateChanged(state);
    }
    QTextToSpeech::State _state = QTextToSpeech::Ready;
    QString _error;
};

} // namespace

class SpeechOutputPluginTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void utteranceEnds_data();
    void utteranceEnds();
    void awaitedSpeakEndsWithTheUtterance();
    void languageAndRate();

private:
    // Sends one request over the speech output channel and waits for its answer. It cannot be used
    // for a request that is answered only after a later engine step, because that step would never
    // be reached.
    QVariant call(const QString &method, const QVariant &arguments = {})
    {
        return await(PlatformChannels::instance().invokeMethod(QString::fromLatin1(channels::speechOutput), method,
                                                               arguments));
    }

    std::unique_ptr<PluginRegistry> _registry;
    // The engine is owned through the unique_ptr that the factory returns. A QPointer turns null
    // when the engine is destroyed, instead of dangling.
    QPointer<ScriptedEngine> _engine;
    QStringList _messages;
};

void SpeechOutputPluginTest::init()
{
    _messages.clear();
    _registry = std::make_unique<PluginRegistry>();
    // The raw pointer is taken before the unique_ptr is returned, since afterwards the engine
    // belongs to the caller.
    SpeechOutputPlugin::registerWith(_registry->registrarFor(QStringLiteral("SpeechOutputPlugin")), [this] {
        auto engine = std::make_unique<ScriptedEngine>();
        _engine = engine.get();
        return engine;
    });
    // Flattens a message to one string, so that rows can list what they expect as plain text:
    // "speak.onError" with the argument "No audio device." becomes "speak.onError No audio
    // device.", and a message without an argument is just its method name.
    PlatformChannels::instance().setListener(QString::fromLatin1(channels::speechOutput),
                                             [this](const QString &method, const QVariant &arguments) {
                                                 _messages << (arguments.isValid() ? method + QLatin1Char(' ') +
                                                                                         arguments.toString()
                                                                                   : method);
                                             });
}

void SpeechOutputPluginTest::cleanup()
{
    // The listener holds this test object, so it is taken off before the registry goes. Nothing
    // sent during the teardown can then reach _messages.
    PlatformChannels::instance().setListener(QString::fromLatin1(channels::speechOutput), {});
    _registry.reset();
}

void SpeechOutputPluginTest::utteranceEnds_data()
{
    // Steps: "speak:<text>" and "stop" come from the app; "begin", "finish"
    // and "fail:<message>" from the engine.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("spoken to the end") << QStringList{"speak:Hello.", "begin", "finish"}
                                       << QStringList{"speak.onComplete"};
    QTest::newRow("stopped while spoken") << QStringList{"speak:Hello.", "begin", "stop"}
                                          << QStringList{"speak.onCancel"};
    // No "begin" step here: the engine has been given the text but is still Ready when the stop
    // arrives.
    QTest::newRow("stopped before it began") << QStringList{"speak:Hello.", "stop"} << QStringList{"speak.onCancel"};
    QTest::newRow("the engine fails") << QStringList{"speak:Hello.", "begin", "fail:No audio device."}
                                      << QStringList{"speak.onError No audio device."};
    // The engine stays in the Error state after the first failure. The second text gets its error
    // although no engine step follows it.
    QTest::newRow("a failed engine fails the next text at once")
        << QStringList{"speak:Hello.", "begin", "fail:No audio device.", "speak:Again."}
        << QStringList{"speak.onError No audio device.", "speak.onError No audio device."};
    // The first text's stop is not the second one's end.
    QTest::newRow("a new text replaces the one being spoken")
        << QStringList{"speak:One.", "begin", "speak:Two.", "begin", "finish"} << QStringList{"speak.onComplete"};
    // The text is two spaces. No engine step follows, so the completion has to come from the
    // plug-in itself.
    QTest::newRow("blank text ends at once") << QStringList{"speak:  "} << QStringList{"speak.onComplete"};
    QTest::newRow("stop with nothing spoken") << QStringList{"stop"} << QStringList();
    QTest::newRow("stop after the end") << QStringList{"speak:Hello.", "begin", "finish", "stop"}
                                        << QStringList{"speak.onComplete"};
}

void SpeechOutputPluginTest::utteranceEnds()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    // With waiting switched off, "speak" is answered before the utterance ends. Otherwise the
    // first "speak" step would wait for a "finish" that this same loop has yet to play.
    QCOMPARE(call("awaitSpeakCompletion", false), QVariant(true));
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith("speak:"))
            QCOMPARE(call("speak", step.mid(6)), QVariant(true));
        else if (step == "stop")
            call("stop");
        else if (step == "begin")
            _engine->begin();
        else if (step == "finish")
            _engine->finish();
        else if (step.startsWith("fail:"))
            _engine->fail(step.mid(5));
        // Lets queued messages arrive before the next step, so that their order follows the order
        // of the steps.
        QCoreApplication::processEvents();
    }
    // Compares the whole list, so a second end message for the same text fails the row just as a
    // missing one does.
    QCOMPARE(_messages, messages);
}

void SpeechOutputPluginTest::awaitedSpeakEndsWithTheUtterance()
{
    call("awaitSpeakCompletion", true);
    // Started without waiting for it, because the answer is due only after finish() below.
    auto spoken = start(PlatformChannels::instance().invokeMethod(QString::fromLatin1(channels::speechOutput), "speak",
                                                                  QStringLiteral("Hello.")));
    _engine->begin();
    QCoreApplication::processEvents();
    // Events have been processed since the engine began, so an answer given too early would show
    // here.
    QVERIFY(!spoken->done);
    _engine->finish();
    QVERIFY(settle([&] { return spoken->done; }));
    QCOMPARE(spoken->value.value_or(QVariant()), QVariant(true));

    // The engine is back in Ready after the first text, so this one starts normally and fails
    // while it is spoken.
    auto failed = start(PlatformChannels::instance().invokeMethod(QString::fromLatin1(channels::speechOutput), "speak",
                                                                  QStringLiteral("Again.")));
    _engine->begin();
    _engine->fail(QStringLiteral("No audio device."));
    QVERIFY(settle([&] { return failed->done; }));
    QVERIFY(failed->failure);
    QCOMPARE(_engine->said, QStringList({"Hello.", "Again."}));
}

void SpeechOutputPluginTest::languageAndRate()
{
    QCOMPARE(call("setLanguage", "en-US"), QVariant(true));
    QCOMPARE(_engine->locale, QLocale(QLocale::English, QLocale::UnitedStates));
    // The scripted engine offers US English alone. The refused language must leave the locale set
    // before it untouched, which the next check shows.
    QCOMPARE(call("setLanguage", "de-DE"), QVariant(false));
    QCOMPARE(_engine->locale, QLocale(QLocale::English, QLocale::UnitedStates));

    // The app's 0..1 with 0.5 as the normal pace, on the engine's -1..1.
    const QList<std::pair<double, double>> rates{{0.5, 0.0}, {0.53, 0.06}, {0.0, -1.0}, {1.0, 1.0}, {1.5, 1.0}};
    // The expected values follow 2 * app - 1: 0.53 gives 0.06 and 0.0 gives -1.0. For 1.5 the
    // formula would give 2.0, so the result is held at the upper end, 1.0.
    for (const auto &[app, engine] : rates) {
        call("setSpeechRate", app);
        // Compared with a tolerance, since 0.53 has no exact binary form and the result may differ
        // from 0.06 in its last digits.
        QVERIFY2(qAbs(_engine->rate - engine) < 1e-9, qPrintable(QString::number(app)));
    }
}

HALVO_TEST(SpeechOutputPluginTest)
#include "SpeechOutputPluginTest.moc"
