// The sound module: the one place that speaks to PulseAudio (audio/SoundModule.h).
#include "audio/SoundModule.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <atomic>
#include <thread>
#include <vector>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace Orvex {

namespace {

// Plays whole sounds, each over a stream of its own that lives only for the call, so the object
// keeps no stream between sounds.
class PulseSoundOutput final : public SoundOutput {
public:
    // Returns only when the sound has been played or has failed, so the calling thread is held for
    // the sound's whole length. A failure is never passed to the caller.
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
            // exchange() hands back the old value, so only the first failure of this object is
            // logged, even when several threads play at once.
            if (!m_reported.exchange(true))
                Log::write("Sounds are not played: %s", { String(pa_strerror(error)) });
            return;
        }
        // The write returns once the server has taken the samples, not once they are heard.
        // Without the drain, freeing the stream would cut off the end of the sound.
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

// Records from the server's default source on a thread of its own, a tenth of a second at a time.
class PulseAudioInput final : public AudioInput {
public:
    ~PulseAudioInput() override { stop(); }

    bool start(int sampleRate, int channels, Deliver deliver, String* error) override
    {
        // Ends and joins an earlier recording first: assigning to a std::thread that is still
        // joinable would terminate the process.
        stop();
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_S16NE;
        spec.channels = static_cast<uint8_t>(channels);
        spec.rate = static_cast<uint32_t>(sampleRate);
        int status = 0;
        pa_simple* stream = pa_simple_new(nullptr, "Orvex", PA_STREAM_RECORD, nullptr, "Recording", &spec, nullptr, nullptr, &status);
        if (!stream) {
            if (error)
                *error = format("Nothing can be recorded: %@", { String(pa_strerror(status)) });
            return false;
        }
        m_running = true;
        // Counts samples of all channels together: 44100 Hz in stereo gives 4410 * 2 = 8820
        // samples, or 17640 bytes a read.
        size_t chunk = static_cast<size_t>(sampleRate / 10) * static_cast<size_t>(channels);
        // The thread owns the stream from here on and frees it when its loop ends, so no other
        // method touches it.
        m_thread = std::thread([this, stream, chunk, deliver = std::move(deliver)] {
            std::vector<int16_t> samples(chunk);
            int readStatus = 0;
            while (m_running.load()) {
                if (pa_simple_read(stream, samples.data(), samples.size() * sizeof(int16_t), &readStatus) < 0)
                    break;
                // The span points into a buffer that the next read overwrites, so a receiver that
                // needs the samples later must copy them. The call runs on the recording thread.
                deliver(std::span<const int16_t>(samples));
            }
            pa_simple_free(stream);
        });
        return true;
    }

    void stop() override
    {
        // The flag is looked at only between reads, so the join waits for the current chunk, about
        // a tenth of a second. Calling this with nothing running does no harm.
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_running { false };
    std::thread m_thread;
};

RefPtr<AudioInput> createServerInput()
{
    return make<PulseAudioInput>();
}

class PulseOutputStream final : public AudioOutputStream {
public:
    // Freeing drops whatever is still queued; a caller that wants the end to be heard calls
    // drain() first.
    ~PulseOutputStream() override
    {
        if (m_stream)
            pa_simple_free(m_stream);
    }

    bool open(int sampleRate, int channels, String* error) override
    {
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_S16NE;
        spec.channels = static_cast<uint8_t>(channels);
        spec.rate = static_cast<uint32_t>(sampleRate);
        int status = 0;
        m_stream = pa_simple_new(nullptr, "Orvex", PA_STREAM_PLAYBACK, nullptr, "Music", &spec, nullptr, nullptr, &status);
        if (!m_stream && error)
            *error = format("Music is not heard: %@", { String(pa_strerror(status)) });
        return m_stream;
    }

    // Blocks until the server has taken all the samples, which is what paces a caller that
    // produces them faster than they play.
    bool write(std::span<const int16_t> samples, String* error) override
    {
        int status = 0;
        if (m_stream && pa_simple_write(m_stream, samples.data(), samples.size_bytes(), &status) == 0)
            return true;
        if (error)
            *error = format("Music is not heard: %@", { String(pa_strerror(status)) });
        return false;
    }

    void drain() override
    {
        int status = 0;
        if (m_stream)
            pa_simple_drain(m_stream, &status);
    }

    // Throws away what is queued and not yet heard, where drain() waits for it to be played.
    void flush() override
    {
        int status = 0;
        if (m_stream)
            pa_simple_flush(m_stream, &status);
    }

private:
    pa_simple* m_stream { nullptr };
};

RefPtr<AudioOutputStream> createServerStream()
{
    return make<PulseOutputStream>();
}

} // namespace

} // namespace Orvex

// C linkage keeps the name unmangled and the visibility keeps it exported, so it can be looked up
// by this name. The table is static, so the returned pointer stays valid after the call.
extern "C" __attribute__((visibility("default"))) const Orvex::SoundModule* orvexSoundModule()
{
    static const Orvex::SoundModule module { Orvex::SoundModule::description.version, Orvex::createServerOutput,
        Orvex::createServerInput, Orvex::createServerStream };
    return &module;
}
