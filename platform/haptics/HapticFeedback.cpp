/*
 * Hands each haptic request to an installed recorder, if there is one; the recorder and the
 * support flag sit in one shared object behind a mutex.
 */
#include "haptics/HapticFeedback.h"

#include <mutex>

namespace Orvex::HapticFeedback {

namespace {

struct InstalledHaptics {
    std::mutex mutex;
    Recorder recorder;
    bool supportsHaptics { false };
};

InstalledHaptics& installedHaptics()
{
    static InstalledHaptics shared;
    return shared;
}

} // namespace

bool supportsHaptics()
{
    auto& shared = installedHaptics();
    std::lock_guard lock(shared.mutex);
    return shared.supportsHaptics;
}

void generate(Kind kind)
{
    Recorder recorder;
    {
        auto& shared = installedHaptics();
        std::lock_guard lock(shared.mutex);
        // Copied so that it runs outside the lock: a recorder that calls back into these functions
        // would otherwise deadlock.
        recorder = shared.recorder;
    }
    if (recorder)
        recorder(kind);
}

void setRecorder(Recorder recorder, bool supportsHaptics)
{
    auto& shared = installedHaptics();
    std::lock_guard lock(shared.mutex);
    // Worked out before the move below empties the parameter; without a recorder, support is NO
    // whatever the caller passed.
    shared.supportsHaptics = recorder && supportsHaptics;
    shared.recorder = std::move(recorder);
}

} // namespace Orvex::HapticFeedback
