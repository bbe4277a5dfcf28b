#include "audio/AudioOutputStream.h"

#include "audio/SoundModule.h"
#include "core/InstalledFunction.h"

namespace Orvex {

namespace {

InstalledFunction<AudioOutputStream::Factory>& installedOutputStreamFactory()
{
    static InstalledFunction<AudioOutputStream::Factory> factory;
    return factory;
}

} // namespace

void AudioOutputStream::installFactory(Factory factory)
{
    installedOutputStreamFactory().install(std::move(factory));
}

RefPtr<AudioOutputStream> AudioOutputStream::create(String* error)
{
    Factory factory = installedOutputStreamFactory().get();
    if (factory)
        return factory();
    const SoundModule* module = loadModule<SoundModule>(error);
    return module ? module->createServerStream() : nullptr;
}

} // namespace Orvex
