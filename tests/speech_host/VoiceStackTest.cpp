/*
 * Sends a recorded sentence through the whole voice stack and checks that it comes out as one
 * utterance. The registered plug-in reads the recording and recognises it, the app's recogniser
 * client receives the results over the channel, and OnDeviceVoiceEngine turns them into callbacks.
 * Recognition runs in real time through the event loop, while the pause that completes the
 * utterance is measured on a ManualClock, so the test decides when it is over.
 */
#include "features/voice/OnDeviceVoiceEngine.h"
#include "platform/PlatformChannels.h"
#include "platform/SpeechOutput.h"
#include "platform/SpeechRecognizer.h"
#include "plugins/AudioInput.h"
#include "plugins/Plugins.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace halvo;
using namespace halvo::host;
using namespace halvo::test;

namespace {

// The voice call needs no speech output to hear the user.
class SilentOutput final : public SpeechOutput {
public:
    QCoro::Task<bool> setLanguage(QString) override { co_return true; }
    QCoro::Task<void> setSpeechRate(double) override { co_return; }
    QCoro::Task<void> awaitSpeakCompletion(bool) override { co_return; }
    QCoro::Task<void> speak(QString) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    void setCompletionHandler(std::function<void()>) override { }
    void setCancelHandler(std::function<void()>) override { }
    void setErrorHandler(std::function<void(const QString &)>) override { }
};

QByteArray wavSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = file.readAll();
    // Skips the 12-byte RIFF header and goes from chunk to chunk until it finds "data". A file
    // without that chunk gives an empty array, which the caller checks for.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (wav.mid(at, 4) == "data")
            return wav.mid(at + 8, size);
        at += 8 + size + (size % 2);
    }
    return {};
}

} // namespace

// The whole way from a recording to a finished utterance: the host's
// recogniser answers the app's channel client, which the voice engine drives.
class VoiceStackTest : public QObject {
    Q_OBJECT
private slots:
    void recordingBecomesOneUtterance();
};

void VoiceStackTest::recordingBecomesOneUtterance()
{
    const QByteArray samples = wavSamples(QStringLiteral(HALVO_SOURCE_DIR "/tests/speech_host/what_time_is_it.wav"));
    QVERIFY(!samples.isEmpty());
    PluginRegistry registry;
    // The samples are captured by value in both lambdas, so the input can be created and opened at
    // any later time. A QByteArray is implicitly shared, so this does not duplicate the audio.
    SpeechRecognitionPlugin::registerWith(registry.registrarFor(QStringLiteral("SpeechRecognitionPlugin")), [samples] {
        return makeStreamInput([samples]() -> std::unique_ptr<QIODevice> {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(samples);
            return buffer;
        });
    });

    ManualClock clock;
    // The registry and the clock are declared before the engine and so are destroyed after it.
    OnDeviceVoiceEngine engine(appSpeechRecognizer(), std::make_unique<SilentOutput>(), clock, QStringLiteral("en_US"));
    QVERIFY(await(engine.init(), 30000));

    QStringList partials, finals, problems;
    bool stopped = false;
    // This wait ends when listening has started, not when it is over; the results come in later
    // through the callbacks. They refer to the local variables above, which therefore have to stay
    // alive until dispose() at the end.
    await(engine.listen([&] { stopped = true; }, [&](const QString &text) { finals << text; },
              [&](const QString &text) { partials << text; }, [&](const QString &text) { problems << text; }),
        30000);
    // The recording ends the recognition by itself; the utterance is handed
    // on only once no result came for the length of a pause.
    QVERIFY(QTest::qWaitFor([&] { return stopped; }, 30000));
    QVERIFY(!partials.isEmpty());
    QCOMPARE(partials.last(), QStringLiteral("what time is it"));
    // Recognition has stopped, but the manual clock has not moved, so the pause cannot have run
    // out yet.
    QVERIFY(finals.isEmpty());
    // Moves the clock by exactly one pause. The utterance is expected directly afterwards, without
    // another turn of the event loop.
    clock.advance(OnDeviceVoiceEngine::pauseLimit);
    QCOMPARE(finals, QStringList { QStringLiteral("what time is it") });
    QCOMPARE(problems, QStringList());
    await(engine.dispose());
}

HALVO_TEST(VoiceStackTest)
#include "VoiceStackTest.moc"
