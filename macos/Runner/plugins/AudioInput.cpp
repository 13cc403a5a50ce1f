/*
 * Implements two sources of samples behind one interface: the default microphone, and a stream
 * made by a caller's function. In both, open() first closes what was open and then returns a
 * device that the input itself owns, so a pointer from an earlier open() dangles after the next
 * open() or close(). A start that fails gives nullptr and leaves nothing open.
 */
#include "plugins/AudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace halvo::host {

namespace {

QAudioFormat recognitionFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

class MicrophoneInput final : public AudioInput {
public:
    bool hasDevice() const override { return !QMediaDevices::audioInputs().isEmpty(); }

    QIODevice *open(std::function<void()> onFailure) override
    {
        close();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        const QAudioFormat format = recognitionFormat();
        if (device.isNull() || !device.isFormatSupported(format))
            return nullptr;
        _source = std::make_unique<QAudioSource>(device, format);
        // About a tenth of a second per read keeps partial results lively.
        _source->setBufferSize(format.bytesForDuration(100'000) * 4);
        // The buffer size only counts when set before start(). At 16000 samples of 2 bytes,
        // 100,000 µs are 3200 bytes, so four times that asks for 12800 bytes, or 0.4 s.
        QIODevice *stream = _source->start();
        if (!stream || _source->error() != QAudio::NoError) {
            close();
            return nullptr;
        }
        QAudioSource *source = _source.get();
        // Connected only after a good start, so a failed start is told by nullptr alone and not by
        // onFailure too.
        QObject::connect(source, &QAudioSource::stateChanged, source, [source, onFailure](QAudio::State state) {
            if (state == QAudio::StoppedState && source->error() != QAudio::NoError && onFailure)
                onFailure();
        });
        return stream;
    }

    void close() override
    {
        if (!_source)
            return;
        // Stopping on purpose is no failure.
        _source->disconnect();
        _source->stop();
        _source.reset();
    }

    ~MicrophoneInput() override { close(); }

private:
    std::unique_ptr<QAudioSource> _source;
};

class StreamInput final : public AudioInput {
public:
    explicit StreamInput(std::function<std::unique_ptr<QIODevice>()> make) : _make(std::move(make)) {}

    bool hasDevice() const override { return true; }

    // The failure callback is dropped: a stream that ends or breaks is noticed only by whoever
    // reads it.
    QIODevice *open(std::function<void()>) override
    {
        close();
        _stream = _make();
        // A device that `make` has already opened is used as it is, at its current position.
        if (_stream && !_stream->isOpen() && !_stream->open(QIODevice::ReadOnly))
            _stream.reset();
        return _stream.get();
    }

    void close() override { _stream.reset(); }

private:
    std::function<std::unique_ptr<QIODevice>()> _make;
    std::unique_ptr<QIODevice> _stream;
};

} // namespace

std::unique_ptr<AudioInput> makeMicrophoneInput()
{
    return std::make_unique<MicrophoneInput>();
}

std::unique_ptr<AudioInput> makeStreamInput(std::function<std::unique_ptr<QIODevice>()> make)
{
    return std::make_unique<StreamInput>(std::move(make));
}

} // namespace halvo::host
