#pragma once

#include "audio/SoundFile.h"
#include "core/RefCounted.h"
#include <memory>

namespace Orvex {

// Where sounds go: the desktop's sound server, or a recorder in tests.
class SoundOutput : public RefCounted<SoundOutput> {
public:
    virtual ~SoundOutput() = default;
    // Plays the sound to its end; called on the player's thread.
    virtual void play(const String& name, const SoundFile&) = 0;
};

// Plays short sounds one after the other on a thread of its own, so that no caller waits for them. The
// process's output is the sound server (PulseAudio's simple API, in the sound module) until another is
// installed; where no sound server runs, or the module is missing, nothing is heard and the first
// failure is logged.
class SoundPlayer final {
public:
    static SoundPlayer& shared();
    ~SoundPlayer();

    void play(const String& name, std::shared_ptr<const SoundFile>);
    // Null goes back to the sound server.
    void setOutput(RefPtr<SoundOutput>);
    // Waits until every sound asked for so far has been played (tests).
    void waitUntilIdle();

private:
    SoundPlayer();
    struct Queue;
    std::unique_ptr<Queue> m_queue;
};

} // namespace Orvex
