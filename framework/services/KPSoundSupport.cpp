/*
 * Maps a feedback type to a sound file, registers that file as a system sound and plays it through
 * one shared instance. The registered IDs are cached in m_sounds under m_lock, which is released
 * before playing starts.
 */
#include "services/KPSoundSupport.h"

#include "audio/SystemSound.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSoundSupport)

RefPtr<KPSoundSupport> KPSoundSupport::sharedInstance()
{
    static const RefPtr<KPSoundSupport> shared = make<KPSoundSupport>();
    return shared;
}

String KPSoundSupport::soundFileForType(int64_t feedbackType)
{
    // The feedback type is the index: 0 gives "action-add.aif", 4 has no sound, 16 is the last
    // entry and 17 is out of range.
    static const char* const files[] = { "action-add.aif", "action-launch.aif", "action-edit.aif", "action-failed.aif",
        nullptr, "action-delete.aif", "favorites-open.aif", "favorites-close.aif", nullptr, "shared-data.aif", nullptr,
        nullptr, nullptr, nullptr, "dictation_on.aif", "dictation_off.aif", "dictation_failed.aif" };
    if (feedbackType < 0 || feedbackType >= static_cast<int64_t>(std::size(files)) || !files[feedbackType])
        return {};
    return files[feedbackType];
}

uint32_t KPSoundSupport::soundForType(int64_t feedbackType)
{
    // Held through the registration too, so two threads asking for the same type do not register
    // it twice.
    std::lock_guard lock(m_lock);
    auto found = m_sounds.find(feedbackType);
    if (found != m_sounds.end())
        return found->second;
    String file = soundFileForType(feedbackType);
    if (file.isNull())
        return 0;
    String path = Paths::join(Paths::join(Paths::resourcesFolder(), "Sounds"), file);
    uint32_t sound = FileSystem::fileExists(path) ? SystemSound::create(path) : 0;
    // A failure is not cached, so the next request for the type tries the file again.
    if (sound)
        m_sounds[feedbackType] = sound;
    return sound;
}

void KPSoundSupport::playSound(int64_t feedbackType)
{
    auto support = sharedInstance();
    if (uint32_t sound = support->soundForType(feedbackType))
        support->playSystemSound(sound);
}

void KPSoundSupport::releaseSounds()
{
    auto support = sharedInstance();
    std::lock_guard lock(support->m_lock);
    support->m_sounds.clear();
}

void KPSoundSupport::playSystemSound(uint32_t soundID)
{
    SystemSound::play(soundID);
}
