#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <functional>
#include <span>

namespace Orvex {

// A stream of sound to the desktop's sound server (PulseAudio's simple API, in the sound module), for
// sound longer than SoundPlayer's short sounds: 16-bit native-endian interleaved samples written in
// order by one thread; a write returns once the server has room for it. An installed factory (a test's
// recorder) takes the sound server's place.
class AudioOutputStream : public RefCounted<AudioOutputStream> {
public:
    virtual ~AudioOutputStream() = default;
    virtual bool open(int sampleRate, int channels, String* error) = 0;
    virtual bool write(std::span<const int16_t>, String* error) = 0;
    // Waits until what was written has been heard.
    virtual void drain() = 0;
    // Drops what was written and not yet heard.
    virtual void flush() = 0;

    using Factory = std::function<RefPtr<AudioOutputStream>()>;

    // A new stream from the installed factory, else to the sound server; null with the reason when the
    // sound module is missing.
    static RefPtr<AudioOutputStream> create(String* error = nullptr);
    // Null goes back to the sound server.
    static void installFactory(Factory);
};

} // namespace Orvex
