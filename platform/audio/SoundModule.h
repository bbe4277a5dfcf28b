#pragma once

#include "audio/SoundPlayer.h"

namespace Orvex {

// What the sound module (PulseAudio) offers; see modules/ModuleLoader.h.
struct SoundModule {
    static constexpr int currentVersion = 1;
    static constexpr const char* fileName = "liborvex-sound.so";
    static constexpr const char* entryName = "orvexSoundModule";
    static constexpr const char* purpose = "Sounds";

    int version { 0 };
    // The desktop's sound server as an output.
    RefPtr<SoundOutput> (*createServerOutput)() { nullptr };
};

} // namespace Orvex
