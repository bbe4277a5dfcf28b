#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <functional>
#include <span>

namespace Orvex {

// A source of recorded sound: the desktop's sound server (PulseAudio's simple API, in the sound module)
// unless a factory is installed (tests install a synthesised source). Samples are 16-bit native-endian,
// interleaved, handed over in order on a thread of the input's own until `stop` returns.
class AudioInput : public RefCounted<AudioInput> {
public:
    using Deliver = std::function<void(std::span<const int16_t>)>;
    using Factory = std::function<RefPtr<AudioInput>()>;

    virtual ~AudioInput() = default;
    // False with the reason when there is nothing to record from.
    virtual bool start(int sampleRate, int channels, Deliver, String* error) = 0;
    // Returns once no more samples are handed over.
    virtual void stop() = 0;

    // A new input from the installed factory, else from the sound server; null with the reason when the
    // sound module is missing.
    static RefPtr<AudioInput> create(String* error = nullptr);
    // Null goes back to the sound server.
    static void installFactory(Factory);
};

} // namespace Orvex
