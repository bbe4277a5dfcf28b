#include "audio/AudioInput.h"

#include "audio/SoundModule.h"
#include <mutex>

namespace Orvex {

namespace {

std::mutex& audioInputFactoryLock()
{
    static std::mutex lock;
    return lock;
}

AudioInput::Factory& installedAudioInputFactory()
{
    static AudioInput::Factory factory;
    return factory;
}

} // namespace

RefPtr<AudioInput> AudioInput::create(String* error)
{
    Factory factory;
    {
        std::lock_guard guard(audioInputFactoryLock());
        factory = installedAudioInputFactory();
    }
    if (factory)
        return factory();
    String reason;
    const SoundModule* module = loadModule<SoundModule>(&reason);
    if (!module) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return module->createServerInput();
}

void AudioInput::installFactory(Factory factory)
{
    std::lock_guard guard(audioInputFactoryLock());
    installedAudioInputFactory() = std::move(factory);
}

} // namespace Orvex
