/*
 * Plays recordings into the speech recognition plug-in as if they came from a microphone and
 * checks the statuses, words and errors it sends over its channel. A test fills the shared
 * Recording and then calls "initialize" and "listen"; the plug-in's input reads that Recording
 * through RecordingInput, either as a buffer or as a LiveStream. Replies arrive through the event
 * loop and are collected in _messages in the order they came, which the checks rely on. The
 * plug-in is built once and serves all the cases, so init() and cleanup() have to reset what one
 * case leaves to the next.
 */
#include "plugins/AudioInput.h"
#include "plugins/Plugins.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cstring>

using namespace halvo;
using namespace halvo::host;
using namespace halvo::test;

namespace {

// What the test's "microphone" plays: a recording, or nothing at all.
struct Recording {
    bool device = true;
    QByteArray samples;
    bool live = false; // as a live device delivers it, rather than as a file
    // Filled in by RecordingInput::open(), so it may be called only after a listen has opened the
    // input. An empty std::function throws when called.
    std::function<void()> breakOff; // what the device does when it is unplugged
};

// A device that hands out its samples a tenth of a second at a time, as a
// sound card does, only without waiting for the clock.
class LiveStream final : public QIODevice {
public:
    explicit LiveStream(QByteArray samples) : _samples(std::move(samples)) {}
    bool isSequential() const override { return true; }
    bool open(OpenMode mode) override
    {
        if (!QIODevice::open(mode))
            return false;
        // The first delivery waits for the event loop, so whoever opened the stream has time to
        // connect to readyRead() first.
        QTimer::singleShot(0, this, &LiveStream::deliver);
        return true;
    }
    // Adds the base class's count because QIODevice may hold bytes in a buffer of its own.
    qint64 bytesAvailable() const override { return _ready.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Gives at most what has been delivered so far. With nothing ready it returns 0, which for
        // a sequential device means no data at the moment rather than the end.
        const qint64 count = std::min<qint64>(maxSize, _ready.size());
        std::memcpy(data, _ready.constData(), size_t(count));
        _ready.remove(0, count);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void deliver()
    {
        // The end is announced once: this branch schedules no further delivery. Bytes still in
        // _ready stay readable.
        if (_at >= _samples.size()) {
            emit readChannelFinished();
            return;
        }
        // 3200 bytes are 1600 samples of 16 bits, a tenth of a second at 16 kHz. The last piece
        // may be shorter, as mid() stops at the end of the data.
        _ready += _samples.mid(_at, 3200);
        // May step past the end: with 4000 bytes the position goes 0, 3200, 6400. The test for the
        // end is therefore >= and not ==.
        _at += 3200;
        emit readyRead();
        QTimer::singleShot(0, this, &LiveStream::deliver);
    }

    QByteArray _samples;
    QByteArray _ready;
    qsizetype _at = 0;
};

class RecordingInput final : public AudioInput {
public:
    // The factory shares ownership of the recording and looks at its fields when it is called, not
    // when the input is built. A test can thus change the samples between two listens.
    explicit RecordingInput(std::shared_ptr<Recording> recording)
        : _recording(recording), _stream(makeStreamInput([recording]() -> std::unique_ptr<QIODevice> {
              if (recording->live)
                  return std::make_unique<LiveStream>(recording->samples);
              auto buffer = std::make_unique<QBuffer>();
              buffer->setData(recording->samples);
              return buffer;
          }))
    {
    }
    bool hasDevice() const override { return _recording->device; }
    QIODevice *open(std::function<void()> onFailure) override
    {
        // Keeps a copy for the test before the callback is moved on to the stream. In the other
        // order the copy would be taken from a moved-from function.
        _recording->breakOff = onFailure;
        return _stream->open(std::move(onFailure));
    }
    void close() override { _stream->close(); }

private:
    std::shared_ptr<Recording> _recording;
    std::unique_ptr<AudioInput> _stream;
};

// The samples of a 16 kHz mono 16-bit WAV file.
QByteArray samplesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = file.readAll();
    // Walks the chunks of the file, starting after the 12 bytes of the RIFF header. Each chunk has
    // a 4-byte id and a 4-byte little-endian size, and the loop condition makes sure that both lie
    // within the file before they are read.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (id == "data")
            return wav.mid(at + 8, size);
        // Chunks are padded to an even length, so one of 5 bytes takes 8 + 5 + 1 = 14. Without the
        // padding byte the next id would be read one byte off.
        at += 8 + size + (size % 2);
    }
    return {};
}

QByteArray silence(double seconds)
{
    // The cast cuts to whole samples before doubling to bytes, so the length stays even and a
    // recording appended after it keeps its sample boundaries. silence(2) is 32000 samples, or
    // 64000 bytes.
    return QByteArray(qsizetype(seconds * 16000) * 2, '\0');
}

struct ChannelMessage {
    QString method;
    // A plain string for a status, a map for an error or a recognition result.
    QVariant arguments;
};

} // namespace

class SpeechRecognitionPluginTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void initialize_data();
    void initialize();
    void recognisesRecording_data();
    void recognisesRecording();
    void cancelledListenSaysNoMore();
    void deviceBreaksOff();

private:
    QVariant call(const QString &method, const QVariant &arguments = {}, int timeoutMs = 5000)
    {
        return await(PlatformChannels::instance().invokeMethod(
                         QString::fromLatin1(channels::speechRecognition), method, arguments),
                     timeoutMs);
    }
    // Looks through all messages of the case, so a status from an earlier listen counts as well.
    // The cases that listen twice end the first listen with "notListening" and can then wait for
    // the second one's "done".
    bool waitForStatus(const QString &status)
    {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(_messages.begin(), _messages.end(), [&](const ChannelMessage &m) {
                    return m.method == QLatin1String("notifyStatus") && m.arguments.toString() == status;
                });
            },
            20000);
    }
    // Gives one text per message: the errorMsg of a map, or the argument itself. Results of
    // recognition are maps without an errorMsg in these terms, so for them the tests use just
    // whether the list is empty.
    QStringList messagesOf(const QString &method) const
    {
        QStringList texts;
        for (const ChannelMessage &m : _messages) {
            if (m.method == method)
                texts << (m.arguments.typeId() == QMetaType::QVariantMap ? m.arguments.toMap().value("errorMsg").toString()
                                                                      : m.arguments.toString());
        }
        return texts;
    }

    // Shared with the plug-in's input factory. init() overwrites the object in place, because a
    // new pointer here would leave the factory with the old recording.
    std::shared_ptr<Recording> _recording = std::make_shared<Recording>();
    std::unique_ptr<PluginRegistry> _registry;
    QByteArray _sentence;
    QList<ChannelMessage> _messages;
};

void SpeechRecognitionPluginTest::initTestCase()
{
    _sentence = samplesOf(QStringLiteral(HALVO_SOURCE_DIR "/tests/speech_host/what_time_is_it.wav"));
    // A failure in initTestCase() makes Qt Test skip the other test functions, so none of them
    // runs on an empty sentence.
    QVERIFY(!_sentence.isEmpty());
    // One plug-in for all cases: loading the language model takes a while.
    _registry = std::make_unique<PluginRegistry>();
    auto recording = _recording;
    SpeechRecognitionPlugin::registerWith(_registry->registrarFor(QStringLiteral("SpeechRecognitionPlugin")),
                                          [recording] { return std::make_unique<RecordingInput>(recording); });
}

void SpeechRecognitionPluginTest::init()
{
    *_recording = Recording{};
    // Comes before the listener is set, so each case and each data row starts from an empty list.
    _messages.clear();
    PlatformChannels::instance().setListener(QString::fromLatin1(channels::speechRecognition),
                                             [this](const QString &method, const QVariant &arguments) {
                                                 _messages.append({method, arguments});
                                             });
}

void SpeechRecognitionPluginTest::cleanup()
{
    // The plug-in outlives the case, so a listen left running by a failed check has to be ended
    // here or it would go on into the next case.
    call("cancel");
    PlatformChannels::instance().setListener(QString::fromLatin1(channels::speechRecognition), {});
}

void SpeechRecognitionPluginTest::cleanupTestCase()
{
    _registry.reset();
}

void SpeechRecognitionPluginTest::initialize_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("device");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("english") << "en_US" << true << true << QStringList();
    QTest::newRow("british english, american model") << "en_GB" << true << true << QStringList();
    QTest::newRow("german: no model") << "de_DE" << true << false << QStringList{"error_language_not_installed"};
    QTest::newRow("no microphone") << "en_US" << false << false << QStringList{"error_no_microphone"};
}

void SpeechRecognitionPluginTest::initialize()
{
    QFETCH(QString, locale);
    QFETCH(bool, device);
    QFETCH(bool, ready);
    QFETCH(QStringList, errors);
    // Must be set before "initialize", as the answer depends on whether there is a microphone.
    _recording->device = device;

    QCOMPARE(call("initialize", locale, 30000), QVariant(ready));
    QCOMPARE(messagesOf("notifyError"), errors);
    // Also catches messages of another kind: one without "permanent" in a map yields an invalid
    // value and fails the comparison.
    for (const ChannelMessage &m : std::as_const(_messages))
        QCOMPARE(m.arguments.toMap().value("permanent"), QVariant(true));
}

void SpeechRecognitionPluginTest::recognisesRecording_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("pauseFor");
    QTest::addColumn<int>("listenFor");
    QTest::addColumn<QStringList>("finals");

    const QByteArray sentence = samplesOf(QStringLiteral(HALVO_SOURCE_DIR "/tests/speech_host/what_time_is_it.wav"));
    const QString words = QStringLiteral("what time is it");
    QTest::newRow("one sentence, then the recording ends") << sentence << false << 30 << 60 << QStringList{words};
    QTest::newRow("one sentence from a live device") << sentence << true << 30 << 60 << QStringList{words};
    // The silence of 2 is well below a pauseFor of 30, so it separates two results without ending
    // the listen.
    QTest::newRow("two sentences, a final result each")
        << sentence + silence(2) + sentence << false << 30 << 60 << QStringList{words, words};
    // The silence of 3 outlasts a pauseFor of 2, so the second sentence must not be heard. The
    // next row expects the same when the samples arrive in pieces.
    QTest::newRow("a long pause ends the listen")
        << sentence + silence(3) + sentence << false << 2 << 60 << QStringList{words};
    QTest::newRow("a long pause ends a live listen")
        << sentence + silence(3) + sentence << true << 2 << 60 << QStringList{words};
    // Here pauseFor is far too long to matter. The 3 seconds of silence alone use up a listenFor
    // of 3, so the second sentence lies beyond the limit.
    QTest::newRow("the listen limit ends it")
        << sentence + silence(3) + sentence << false << 30 << 3 << QStringList{words};
    QTest::newRow("nothing said") << silence(2) << false << 30 << 60 << QStringList();
}

void SpeechRecognitionPluginTest::recognisesRecording()
{
    QFETCH(QByteArray, samples);
    QFETCH(bool, live);
    QFETCH(int, pauseFor);
    QFETCH(int, listenFor);
    QFETCH(QStringList, finals);
    _recording->samples = samples;
    _recording->live = live;
    QVERIFY(call("initialize", "en_US", 30000).toBool());

    const QVariantMap options{{"partialResults", true}, {"onDevice", true},     {"listenMode", "dictation"},
                              {"sampleRate", 0},        {"pauseFor", pauseFor}, {"listenFor", listenFor},
                              {"localeId", "en_US"}};
    QCOMPARE(call("listen", options), QVariant(true));
    QVERIFY(waitForStatus("done"));

    QCOMPARE(messagesOf("notifyStatus"), QStringList({"listening", "done"}));
    // Together with the exact list of statuses above, this and the next check place all results
    // and errors between "listening" and "done".
    QCOMPARE(_messages.first().method, QStringLiteral("notifyStatus"));
    QCOMPARE(_messages.last().arguments, QVariant("done"));
    QCOMPARE(messagesOf("notifyError"), finals.isEmpty() ? QStringList{"error_no_match"} : QStringList());

    // Partial results lead up to each final one, and come only when the words change.
    QStringList heard;
    QString lastPartial;
    int partialsBeforeFinal = 0;
    for (const ChannelMessage &m : std::as_const(_messages)) {
        if (m.method != QLatin1String("textRecognition"))
            continue;
        const QVariantMap result = m.arguments.toMap();
        const QString words = result.value("recognizedWords").toString();
        if (result.value("finalResult").toBool()) {
            // Counts since the previous final result, so in the row with two sentences the second
            // needs partial results of its own.
            QVERIFY2(partialsBeforeFinal > 0, qPrintable(words));
            heard << words;
            partialsBeforeFinal = 0;
            // Forgotten after a final result, because the next sentence may rightly begin with the
            // same words.
            lastPartial.clear();
        } else {
            // Compares with the partial result directly before it, so words that return after a
            // different partial are accepted.
            QVERIFY2(words != lastPartial, qPrintable(words));
            QVERIFY(!words.isEmpty());
            lastPartial = words;
            ++partialsBeforeFinal;
        }
    }
    QCOMPARE(heard, finals);
}

void SpeechRecognitionPluginTest::cancelledListenSaysNoMore()
{
    // Three sentences leave plenty still to be recognised when the first result arrives and the
    // listen is cancelled.
    _recording->samples = _sentence + silence(1) + _sentence + silence(1) + _sentence;
    QVERIFY(call("initialize", "en_US", 30000).toBool());
    QCOMPARE(call("listen", QVariantMap{{"localeId", "en_US"}}), QVariant(true));
    QVERIFY(QTest::qWaitFor([&] { return !messagesOf("textRecognition").isEmpty(); }, 20000));
    QCOMPARE(call("cancel"), QVariant(true));
    // By the time "cancel" is answered, its status has arrived and is the last message.
    QCOMPARE(_messages.last().arguments, QVariant("notListening"));

    // A second listen to silence: once it is done, anything the first one
    // still had on its way would have arrived.
    const qsizetype cancelledAt = _messages.size();
    _recording->samples = silence(1);
    QCOMPARE(call("listen", QVariantMap{{"localeId", "en_US"}}), QVariant(true));
    QVERIFY(waitForStatus("done"));
    const QList<ChannelMessage> after = _messages.mid(cancelledAt);
    QStringList methods;
    for (const ChannelMessage &m : after)
        methods << m.method + QLatin1Char(' ') +
                       (m.arguments.typeId() == QMetaType::QVariantMap ? m.arguments.toMap().value("errorMsg").toString()
                                                                     : m.arguments.toString());
    // The exact list shows that no words of the cancelled recording slipped in: silence alone
    // gives the no-match error and then "done".
    QCOMPARE(methods, QStringList({"notifyStatus listening", "notifyError error_no_match", "notifyStatus done"}));
}

void SpeechRecognitionPluginTest::deviceBreaksOff()
{
    _recording->samples = _sentence + silence(1) + _sentence;
    QVERIFY(call("initialize", "en_US", 30000).toBool());
    QCOMPARE(call("listen", QVariantMap{{"localeId", "en_US"}}), QVariant(true));
    QVERIFY(QTest::qWaitFor([&] { return !messagesOf("textRecognition").isEmpty(); }, 20000));
    const qsizetype brokenAt = _messages.size();
    // Calls the failure callback that the plug-in passed when it opened the input. The result
    // awaited above shows that the listen has got that far.
    _recording->breakOff();
    QVERIFY(waitForStatus("notListening"));
    // Words heard before the break may still be on their way; then comes the
    // error, then the status, and nothing after them.
    qsizetype errorAt = brokenAt;
    while (errorAt < _messages.size() && _messages.at(errorAt).method == QLatin1String("textRecognition"))
        ++errorAt;
    // Guards the at() calls below, which need a valid index, in case nothing but words followed
    // the break.
    QVERIFY(errorAt < _messages.size());
    QCOMPARE(_messages.at(errorAt).method, QStringLiteral("notifyError"));
    // Not permanent, unlike the errors from "initialize": the app can listen again without
    // initializing, as the rest of this case does.
    QCOMPARE(_messages.at(errorAt).arguments.toMap(),
             QVariantMap({{"errorMsg", "error_audio"}, {"permanent", false}}));
    // The error and the status are the last two. If 3 messages came before the break and one late
    // result after it, errorAt is 4 and the size must be 6.
    QCOMPARE(_messages.size(), errorAt + 2);
    // The app may listen again at once, and hears the new listen only.
    _recording->samples = _sentence;
    QCOMPARE(call("listen", QVariantMap{{"localeId", "en_US"}}), QVariant(true));
    QVERIFY(waitForStatus("done"));
    QStringList finals;
    // Starts behind the first listen's error and status, so its words cannot be counted as the
    // second one's.
    for (const ChannelMessage &m : _messages.mid(errorAt + 2)) {
        if (m.method == QLatin1String("textRecognition") && m.arguments.toMap().value("finalResult").toBool())
            finals << m.arguments.toMap().value("recognizedWords").toString();
    }
    QCOMPARE(finals, QStringList{"what time is it"});
}

HALVO_TEST(SpeechRecognitionPluginTest)
#include "SpeechRecognitionPluginTest.moc"
