#pragma once

#include "runtime/Object.h"
#include <mutex>
#include <unordered_map>

// The feedback sounds: one file per feedback type in the framework's "Sounds", registered as a system sound
// on first use and played on the sound player's thread.
class KPSoundSupport final : public Orvex::Object {
    ORVEX_OBJECT(KPSoundSupport, Orvex::Object)
public:
    KPSoundSupport() = default;
    static Orvex::RefPtr<KPSoundSupport> sharedInstance();

    // The type's sound file name, or null for a type without sound.
    static Orvex::String soundFileForType(int64_t feedbackType);
    // A type without file, a missing file or one that does not read plays nothing.
    static void playSound(int64_t feedbackType);
    // Forgets the registered sounds (their numbers stay taken).
    static void releaseSounds();
    void playSystemSound(uint32_t soundID);

private:
    uint32_t soundForType(int64_t feedbackType);

    std::mutex m_lock;
    std::unordered_map<int64_t, uint32_t> m_sounds;
};
