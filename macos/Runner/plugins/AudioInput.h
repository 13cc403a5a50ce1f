#pragma once
#include <QIODevice>

#include <functional>
#include <memory>

namespace halvo::host {

// Where the recogniser's samples come from: 16 kHz, mono, signed 16-bit in
// the machine's byte order.
//
// A sequential stream (the microphone) is read whenever it signals new data;
// a random-access one (a file, a buffer) is read chunk by chunk as fast as the
// decoder takes it, and its end ends the recognition.
class AudioInput {
public:
    virtual ~AudioInput() = default;

    // Whether there is anything to record from at all.
    virtual bool hasDevice() const = 0;
    // Starts a new stream; nullptr when the device cannot be opened. The
    // stream belongs to the input and stays valid until close(). onFailure
    // runs when the device breaks off while it records.
    virtual QIODevice *open(std::function<void()> onFailure) = 0;
    virtual void close() = 0;
};

// The system's default audio input.
std::unique_ptr<AudioInput> makeMicrophoneInput();

// Each open() reads a new stream made by `make` (an open file or buffer of
// samples), as if it came from a microphone.
std::unique_ptr<AudioInput> makeStreamInput(std::function<std::unique_ptr<QIODevice>()> make);

} // namespace halvo::host
