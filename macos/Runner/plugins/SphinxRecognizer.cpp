/*
 * Turns 16 kHz audio into text with pocketsphinx, using two objects on two threads. The recogniser
 * reads the input on its owner's thread and queues begin, feed, end and abort calls to the
 * decoder, whose signals are queued back. A model must be loaded before start() succeeds. A
 * session number travels with the audio and the answers, so leftovers of an earlier listen are
 * ignored on both sides. A live device is read when it has data; a recording is read chunk by
 * chunk, the next one after the decoder has consumed the last.
 */
#include "plugins/SphinxRecognizer.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <optional>

namespace halvo::host {

namespace {

// A sample takes two bytes, so chunkBytes is 16000 / 4 * 2 = 8000, or 4000 samples. With
// stepSamples at 1600, the decoder handles such a chunk in steps of 1600, 1600 and 800.
constexpr int sampleRate = 16000;
// What one random-access read hands to the decoder: a quarter of a second.
constexpr qint64 chunkBytes = sampleRate / 4 * 2;
// How often, in samples, the decoder looks at its state: a tenth of a second.
constexpr int stepSamples = sampleRate / 10;

struct ModelFiles {
    QByteArray acoustic; // folder
    QByteArray languageModel;
    QByteArray dictionary;
};

// A model folder holds the acoustic model (a folder with "mdef"), a language
// model "*.lm.bin" and a pronunciation dictionary "*.dict". The phonetic
// language model that some packages ship beside the word model is no use
// for dictation.
std::optional<ModelFiles> findModel(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return std::nullopt;
    ModelFiles files;
    // Sorting by name makes the choice repeatable when several folders qualify: the first one
    // wins.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo::exists(entry.filePath() + QStringLiteral("/mdef"))) {
            files.acoustic = QFile::encodeName(entry.filePath());
            break;
        }
    }
    for (const QFileInfo &entry : dir.entryInfoList({QStringLiteral("*.lm.bin")}, QDir::Files, QDir::Name)) {
        if (!entry.fileName().contains(QLatin1String("-phone"))) {
            files.languageModel = QFile::encodeName(entry.filePath());
            break;
        }
    }
    const QFileInfoList dictionaries = dir.entryInfoList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
    if (!dictionaries.isEmpty())
        files.dictionary = QFile::encodeName(dictionaries.first().filePath());
    // A folder that lacks one of the three parts counts as no model, so modelFor() goes on to look
    // at other folders.
    if (files.acoustic.isEmpty() || files.languageModel.isEmpty() || files.dictionary.isEmpty())
        return std::nullopt;
    return files;
}

} // namespace

// The decoder itself, on the recogniser's thread. Sessions number the
// listens, so that work still queued for an earlier one is dropped.
class SphinxDecoder : public QObject {
    Q_OBJECT
public:
    ~SphinxDecoder() override { release(); }

    void load(const QString &folder)
    {
        // The old decoder goes first, even if the new model then fails to load. A failure
        // therefore leaves no decoder at all, and the recogniser clears _loadedModel to match.
        release();
        if (const std::optional<ModelFiles> files = findModel(folder)) {
            // The decoder's log is chatty and goes to standard error otherwise.
            err_set_logfp(nullptr);
            _config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files->acoustic.constData(), "-lm",
                                  files->languageModel.constData(), "-dict", files->dictionary.constData(), nullptr);
            if (_config)
                _decoder = ps_init(_config);
        }
        // Sent on failure too, since the coroutine in SphinxRecognizer::load() waits for this
        // answer.
        emit loaded(folder, _decoder != nullptr);
    }

    void begin(quint64 session, SphinxRecognizer::Limits limits)
    {
        abort();
        // start() checks the model the recogniser last heard of. A load queued before this call
        // may have failed since, and the listen then ends at once with nothing heard.
        if (!_decoder) {
            emit finished(session, false);
            return;
        }
        _session = session;
        _limits = limits;
        _active = true;
        _samples = 0;
        // Silence counts from the start of the listen, so pauseFor also ends one in which nobody
        // speaks.
        _lastSpeech = 0;
        _heard = false;
        _odd.clear();
        openUtterance();
    }

    void feed(quint64 session, QByteArray bytes)
    {
        if (!isCurrent(session))
            return;
        if (!_odd.isEmpty()) {
            bytes.prepend(_odd);
            _odd.clear();
        }
        // Chunks may split a sample. Of 5 bytes, 4 are decoded and 1 is kept; a following chunk of
        // 3 bytes then makes 4, which is two whole samples.
        if (bytes.size() % 2) {
            _odd = bytes.right(1);
            bytes.chop(1);
        }
        const auto *samples = reinterpret_cast<const int16 *>(bytes.constData());
        const qsizetype count = bytes.size() / 2;
        // finish() clears _active when a limit is reached inside step(), and the rest of the chunk
        // is skipped.
        for (qsizetype at = 0; at < count && _active; at += stepSamples)
            step(samples + at, std::min<qsizetype>(stepSamples, count - at));
        emit consumed(session);
    }

    // The input has nothing more: what was said so far is the last utterance.
    void end(quint64 session)
    {
        if (isCurrent(session))
            finish();
    }

    // Ends the session without a signal. The open utterance must still be closed, because
    // pocketsphinx refuses to start another one while it is open.
    void abort()
    {
        if (!_active)
            return;
        _active = false;
        if (_utteranceOpen)
            ps_end_utt(_decoder);
        _utteranceOpen = false;
    }

signals:
    void loaded(const QString &folder, bool ok);
    void partialWords(quint64 session, const QString &words);
    void finalWords(quint64 session, const QString &words);
    void finished(quint64 session, bool heard);
    void consumed(quint64 session);

private:
    bool isCurrent(quint64 session) const { return _active && session == _session; }

    void release()
    {
        // Comes before the decoder is freed, as it may still have to end an utterance on it.
        abort();
        if (_decoder)
            ps_free(_decoder);
        if (_config)
            cmd_ln_free_r(_config);
        _decoder = nullptr;
        _config = nullptr;
    }

    QString hypothesis()
    {
        int32 score = 0;
        const char *words = ps_get_hyp(_decoder, &score);
        return words ? QString::fromUtf8(words).simplified() : QString();
    }

    void openUtterance()
    {
        ps_start_utt(_decoder);
        _utteranceOpen = true;
        // With _spoke false, the silence after a pause does not close the new utterance at every
        // step. Clearing _words lets the same words be reported again when they are repeated.
        _spoke = false;
        _words.clear();
    }

    void closeUtterance()
    {
        // The utterance is ended before the hypothesis is read, so that the text reflects the
        // completed search.
        ps_end_utt(_decoder);
        _utteranceOpen = false;
        const QString words = hypothesis();
        if (!words.isEmpty()) {
            _heard = true;
            emit finalWords(_session, words);
        }
    }

    void step(const int16 *samples, qsizetype count)
    {
        // The two FALSE arguments ask for the search to run now and say that this block is not a
        // whole utterance.
        ps_process_raw(_decoder, samples, size_t(count), FALSE, FALSE);
        _samples += count;
        const bool inSpeech = ps_get_in_speech(_decoder);
        if (inSpeech) {
            _spoke = true;
            // Marks the end of the step, so pauses are measured to about a tenth of a second.
            _lastSpeech = _samples;
            if (_limits.partialResults) {
                const QString words = hypothesis();
                if (!words.isEmpty() && words != _words) {
                    _words = words;
                    emit partialWords(_session, words);
                }
            }
        } else if (_spoke) {
            // The speaker paused: that was one utterance; listen for the next.
            closeUtterance();
            openUtterance();
        }
        const auto seconds = [](double s) { return qint64(s * sampleRate); };
        // With the defaults the limits are 480000 and 960000 samples. If speech was last found at
        // sample 32000, two seconds in, the listen ends at 512000, after 32 seconds.
        if (_samples - _lastSpeech >= seconds(_limits.pauseFor) || _samples >= seconds(_limits.listenFor))
            finish();
    }

    void finish()
    {
        // The last words must go out before finished, because the recogniser drops results once
        // finished has made it stop the input.
        if (_utteranceOpen)
            closeUtterance();
        _active = false;
        emit finished(_session, _heard);
    }

    cmd_ln_t *_config = nullptr;
    ps_decoder_t *_decoder = nullptr;
    quint64 _session = 0;
    SphinxRecognizer::Limits _limits;
    bool _active = false;
    bool _utteranceOpen = false;
    bool _spoke = false; // in the open utterance
    bool _heard = false; // in the whole listen
    qint64 _samples = 0;
    qint64 _lastSpeech = 0;
    QString _words; // of the last partial result
    QByteArray _odd; // half a sample left over from the last chunk
};

SphinxRecognizer::SphinxRecognizer(std::unique_ptr<AudioInput> input, QString modelRoot, QObject *parent)
    : QObject(parent),
      _input(std::move(input)),
      _modelRoot(std::move(modelRoot)),
      _thread(new QThread(this)),
      _decoder(new SphinxDecoder)
{
    // The decoder has no parent, since an object with one cannot be moved to another thread. It is
    // deleted when the thread finishes.
    _decoder->moveToThread(_thread);
    connect(_thread, &QThread::finished, _decoder, &QObject::deleteLater);
    connect(_decoder, &SphinxDecoder::loaded, this, [this](const QString &folder, bool ok) {
        if (folder == _loadingModel)
            _loadingModel.clear();
        // Updated before modelLoaded is emitted, so a coroutine woken by that signal sees the new
        // state.
        _loadedModel = ok ? folder : QString();
        emit modelLoaded(folder, ok);
    });
    connect(_decoder, &SphinxDecoder::partialWords, this, [this](quint64 session, const QString &words) {
        // cancel() leaves _session unchanged, so the number alone would let through words already
        // on their way; the empty _stream stops those.
        if (session == _session && _stream)
            emit partialResult(words);
    });
    connect(_decoder, &SphinxDecoder::finalWords, this, [this](quint64 session, const QString &words) {
        if (session == _session && _stream)
            emit finalResult(words);
    });
    connect(_decoder, &SphinxDecoder::finished, this, [this](quint64 session, bool heard) {
        if (session != _session || !_stream)
            return;
        // The input is closed before the signal, so a slot finds isListening() false and may start
        // another listen.
        stopInput();
        emit finished(heard);
    });
    connect(_decoder, &SphinxDecoder::consumed, this, [this](quint64 session) {
        if (session != _session)
            return;
        _inFlight = false;
        pump();
    });
    _thread->setObjectName(QStringLiteral("speech recognition"));
    _thread->start();
}

SphinxRecognizer::~SphinxRecognizer()
{
    stopInput();
    // The thread has to end before its QThread is destroyed with this object; wait() also gives
    // the decoder time to be deleted.
    _thread->quit();
    _thread->wait();
}

QString SphinxRecognizer::modelFor(const QString &localeId) const
{
    // "en_US" becomes the tag "en-us" and the language "en". If the root holds en-gb and en-us,
    // "en_AU" finds no folder of its own and gets en-gb, the first by name.
    const QString tag = QString(localeId).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
    const QString language = tag.section(QLatin1Char('-'), 0, 0);
    if (language.isEmpty())
        return {};
    const QDir root(_modelRoot);
    if (findModel(root.filePath(tag)))
        return root.filePath(tag);
    // Another country's model of the language is much better than none.
    for (const QString &name : root.entryList({language + QStringLiteral("-*")}, QDir::Dirs, QDir::Name)) {
        if (findModel(root.filePath(name)))
            return root.filePath(name);
    }
    return {};
}

QCoro::Task<bool> SphinxRecognizer::load(QString modelDir)
{
    QPointer<SphinxRecognizer> self(this);
    // Loads run one at a time. The test is repeated after waking because another waiting call may
    // already have begun a load of its own.
    while (self && !self->_loadingModel.isEmpty())
        co_await qCoro(self.data(), &SphinxRecognizer::modelLoaded);
    if (!self || modelDir.isEmpty())
        co_return false;
    // Checked after the wait, as the load just finished may have brought in this very model.
    if (self->_loadedModel == modelDir)
        co_return true;
    self->cancel();
    self->_loadingModel = modelDir;
    SphinxDecoder *decoder = self->_decoder;
    // The answer is queued back to this thread, so it cannot be missed before the co_await below
    // is listening for it.
    QMetaObject::invokeMethod(decoder, [decoder, modelDir] { decoder->load(modelDir); }, Qt::QueuedConnection);
    while (self) {
        const auto [folder, ok] = co_await qCoro(self.data(), &SphinxRecognizer::modelLoaded);
        if (folder == modelDir)
            co_return ok;
    }
    co_return false;
}

bool SphinxRecognizer::start(Limits limits)
{
    cancel();
    if (_loadedModel.isEmpty())
        return false;
    QPointer<SphinxRecognizer> self(this);
    // From here on, work and answers that carry an earlier number are stale.
    const quint64 session = ++_session;
    QIODevice *stream = _input->open([self, session] {
        // Off the audio device's own signal before the input is closed.
        QMetaObject::invokeMethod(
            self.data(),
            [self, session] {
                // This runs later from the event loop, when the listen may have ended or been
                // replaced; a failure of the old input must not stop the new one.
                if (!self || session != self->_session || !self->_stream)
                    return;
                self->cancel();
                emit self->audioFailed();
            },
            Qt::QueuedConnection);
    });
    if (!stream)
        return false;
    _stream = stream;
    _inFlight = false;
    _ended = false;
    SphinxDecoder *decoder = _decoder;
    // Queued ahead of the first feed() from pump(). In the other order the decoder would drop that
    // chunk as belonging to no current session.
    QMetaObject::invokeMethod(
        decoder, [decoder, session, limits] { decoder->begin(session, limits); }, Qt::QueuedConnection);
    if (stream->isSequential()) {
        connect(stream, &QIODevice::readyRead, this, &SphinxRecognizer::pump);
        connect(stream, &QIODevice::readChannelFinished, this, &SphinxRecognizer::endOfInput);
    }
    // Takes what a device delivered before the signals were connected, and starts the chain for a
    // recording, which then continues through consumed.
    pump();
    return true;
}

void SphinxRecognizer::cancel()
{
    if (!_stream)
        return;
    SphinxDecoder *decoder = _decoder;
    // Queued calls keep their order, so this abort cannot hit a listen that start() begins
    // afterwards.
    QMetaObject::invokeMethod(decoder, [decoder] { decoder->abort(); }, Qt::QueuedConnection);
    stopInput();
}

void SphinxRecognizer::pump()
{
    if (!_stream || _ended)
        return;
    SphinxDecoder *decoder = _decoder;
    const quint64 session = _session;
    const auto post = [decoder, session](QByteArray bytes) {
        QMetaObject::invokeMethod(
            decoder, [decoder, session, bytes] { decoder->feed(session, bytes); }, Qt::QueuedConnection);
    };
    if (_stream->isSequential()) {
        // A live device: take what it has; it will not wait for the decoder.
        const QByteArray bytes = _stream->readAll();
        if (!bytes.isEmpty())
            post(bytes);
        return;
    }
    // A recording: one chunk at a time, so that a listen that ends early does
    // not leave the rest of the file queued behind it.
    if (_inFlight)
        return;
    const QByteArray bytes = _stream->read(chunkBytes);
    if (!bytes.isEmpty()) {
        _inFlight = true;
        post(bytes);
    }
    // The end is queued behind the last chunk. An empty recording comes here straight away and
    // finishes with nothing heard.
    if (_stream->atEnd())
        endOfInput();
}

void SphinxRecognizer::endOfInput()
{
    if (!_stream || _ended)
        return;
    _ended = true;
    SphinxDecoder *decoder = _decoder;
    const quint64 session = _session;
    QMetaObject::invokeMethod(decoder, [decoder, session] { decoder->end(session); }, Qt::QueuedConnection);
}

void SphinxRecognizer::stopInput()
{
    if (!_stream)
        return;
    // Disconnecting and clearing _stream come before close(), so signals sent while closing cannot
    // lead back into pump() or endOfInput().
    _stream->disconnect(this);
    _stream = nullptr;
    _input->close();
}

} // namespace halvo::host

#include "SphinxRecognizer.moc"
