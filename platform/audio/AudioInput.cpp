#include "audio/AudioInput.h"

#include "audio/SoundModule.h"
#include "core/InstalledFunction.h"

namespace Orvex {

namespace {

InstalledFunction<AudioInput::Factory>& installedAudioInputFactory()
{
    static InstalledFunction<AudioInput::Factory> factory;
    return factory;
}

} // namespace

RefPtr<AudioInput> AudioInput::create(String* error)
{
    Factory factory = installedAudioInputFactory().get();
    if (factory)
        return factory();
    const SoundModule* module = loadModule<SoundModule>(error);
    return module ? module->createServerInput() : nullptr;
}

void AudioInput::installFactory(Factory factory)
{
    installedAudioInputFactory().install(std::move(factory));
}

} // namespace Orvex
