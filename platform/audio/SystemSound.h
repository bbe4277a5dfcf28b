#pragma once

#include "runtime/String.h"
#include <cstdint>

namespace Orvex {

// The platform's system sounds: a sound file registered once under a number, then played by that number
// ("AudioServicesCreateSystemSoundID", "AudioServicesPlaySystemSound"). Numbers are never reused.
namespace SystemSound {

// The sound's number, or 0 when the file cannot be read.
uint32_t create(const String& path);
// Plays the sound on the sound player's thread; an unknown number plays nothing.
void play(uint32_t soundID);

} // namespace SystemSound
} // namespace Orvex
