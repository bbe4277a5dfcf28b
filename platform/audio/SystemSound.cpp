/*
 * Keeps loaded sound files in one process-wide table under numbers and plays them by number; both
 * entry points reach the table through soundRegistry() and hold its mutex while they touch it.
 */
#include "audio/SystemSound.h"

#include "audio/SoundPlayer.h"
#include "fs/PathText.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <mutex>
#include <unordered_map>

namespace Orvex::SystemSound {

namespace {

struct RegisteredSound {
    String name;
    std::shared_ptr<const SoundFile> sound;
};

struct SoundRegistry {
    std::mutex mutex;
    // Counting from 1000 leaves 0 free as create's answer for failure: the first sound gets 1000,
    // the next 1001.
    uint32_t next { 1000 };
    std::unordered_map<uint32_t, RegisteredSound> sounds;
};

SoundRegistry& soundRegistry()
{
    static SoundRegistry shared;
    return shared;
}

} // namespace

uint32_t create(const String& path)
{
    String error;
    auto sound = SoundFile::readAIFF(path, &error);
    if (!sound) {
        Log::write("Unable to load sound '%@': %@", { path, error });
        return 0;
    }
    auto& shared = soundRegistry();
    std::lock_guard lock(shared.mutex);
    uint32_t identifier = shared.next++;
    shared.sounds[identifier]
        = { PathText::lastPathComponent(path), std::make_shared<const SoundFile>(std::move(*sound)) };
    return identifier;
}

void play(uint32_t soundID)
{
    // The entry is copied out so that the lock is released before the player is called; the copied
    // shared pointer keeps the sound alive meanwhile.
    RegisteredSound found;
    {
        auto& shared = soundRegistry();
        std::lock_guard lock(shared.mutex);
        auto entry = shared.sounds.find(soundID);
        if (entry == shared.sounds.end())
            return;
        found = entry->second;
    }
    SoundPlayer::shared().play(found.name, found.sound);
}

} // namespace Orvex::SystemSound
