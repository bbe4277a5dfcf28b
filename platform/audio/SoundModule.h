#pragma once

#include "audio/AudioInput.h"
#include "audio/AudioOutputStream.h"
#include "audio/SoundPlayer.h"
#include "modules/ModuleLoader.h"

namespace Orvex {

// What the sound module (PulseAudio) offers; see modules/ModuleLoader.h.
struct SoundModule {
    static constexpr ModuleLoader::Description description { "liborvex-sound.so", "orvexSoundModule", 2, "Sounds" };

    int version { 0 };
    // The desktop's sound server as an output.
    RefPtr<SoundOutput> (*createServerOutput)() { nullptr };
    // The sound server's default source as an input.
    RefPtr<AudioInput> (*createServerInput)() { nullptr };
    // A stream to the sound server, for music.
    RefPtr<AudioOutputStream> (*createServerStream)() { nullptr };
};

} // namespace Orvex
