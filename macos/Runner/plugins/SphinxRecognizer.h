#pragma once
#include "plugins/AudioInput.h"

#include <QObject>
#include <QPointer>
#include <QCoroTask>

#include <memory>

class QThread;

namespace halvo::host {

class SphinxDecoder;

// Offline speech recognition: pocketsphinx fed from an AudioInput. Decoding
// runs on a thread of its own; every signal arrives on the thread that owns
// the recogniser.
//
// One listen is a run of utterances. Partial results come while an utterance
// is spoken, whenever its words change; a final result when the speaker
// pauses. Time is counted in samples, so a file is judged as if it had been
// spoken aloud, however fast it is decoded.
class SphinxRecognizer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        bool partialResults = true;
        double pauseFor = 30; // seconds without speech that end the listen
        double listenFor = 60; // seconds that end it in any case
    };

    // modelRoot holds one folder per language model, named like "en-us".
    SphinxRecognizer(std::unique_ptr<AudioInput> input, QString modelRoot, QObject *parent = nullptr);
    ~SphinxRecognizer() override;

    // The folder of the model for a locale ("en_US", "de-DE"), or an empty
    // string when there is none.
    QString modelFor(const QString &localeId) const;
    bool hasMicrophone() const { return _input->hasDevice(); }

    bool isLoaded(const QString &modelDir) const { return _loadedModel == modelDir; }
    // Loads the model of the folder (a no-op when it is loaded already);
    // false when it cannot be read. Another model ends a running listen.
    QCoro::Task<bool> load(QString modelDir);

    // False when the input cannot be opened. Any listen still running ends
    // first, without signals.
    bool start(Limits limits);
    void cancel();
    bool isListening() const { return _stream != nullptr; }

signals:
    void partialResult(const QString &words);
    void finalResult(const QString &words);
    // The listen ended by itself: a pause, its time limit, or the end of the
    // input. heard is false when no word was recognised in the whole listen.
    void finished(bool heard);
    // The input broke off; the listen is over.
    void audioFailed();

    void modelLoaded(const QString &modelDir, bool ok);

private:
    void pump();
    void endOfInput();
    void stopInput();

    std::unique_ptr<AudioInput> _input;
    QString _modelRoot;
    QThread *_thread;
    SphinxDecoder *_decoder; // lives on _thread
    QString _loadedModel;
    QString _loadingModel;
    QIODevice *_stream = nullptr;
    quint64 _session = 0;
    bool _inFlight = false; // a chunk of a recording is being decoded
    bool _ended = false; // the input has no more
};

} // namespace halvo::host
