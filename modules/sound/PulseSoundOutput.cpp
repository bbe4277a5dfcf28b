// The sound module: the one place that speaks to PulseAudio (audio/SoundModule.h).
#include "audio/SoundModule.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <atomic>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace Orvex {

namespace {

class PulseSoundOutput final : public SoundOutput {
public:
    void play(const String& name, const SoundFile& sound) override
    {
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_S16NE;
        spec.channels = static_cast<uint8_t>(sound.channels);
        spec.rate = sound.sampleRate;
        int error = 0;
        pa_simple* stream = pa_simple_new(
            nullptr, "Orvex", PA_STREAM_PLAYBACK, nullptr, name.utf8().c_str(), &spec, nullptr, nullptr, &error);
        if (!stream) {
            if (!m_reported.exchange(true))
                Log::write("Sounds are not played: %s", { String(pa_strerror(error)) });
            return;
        }
        if (pa_simple_write(stream, sound.samples.data(), sound.samples.size() * sizeof(int16_t), &error) == 0)
            pa_simple_drain(stream, &error);
        pa_simple_free(stream);
    }

private:
    std::atomic<bool> m_reported { false };
};

RefPtr<SoundOutput> createServerOutput()
{
    return make<PulseSoundOutput>();
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::SoundModule* orvexSoundModule()
{
    static const Orvex::SoundModule module { Orvex::SoundModule::description.version, Orvex::createServerOutput };
    return &module;
}
