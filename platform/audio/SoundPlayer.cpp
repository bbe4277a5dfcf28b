#include "audio/SoundPlayer.h"

#include "runtime/Log.h"
#include "runtime/Value.h"
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>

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

} // namespace

struct SoundPlayer::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<String, std::shared_ptr<const SoundFile>>> pending;
    RefPtr<SoundOutput> output;
    bool playing { false };
    bool stopping { false };
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !pending.empty(); });
            if (pending.empty())
                return;
            auto [name, sound] = std::move(pending.front());
            pending.pop_front();
            RefPtr<SoundOutput> target = output;
            playing = true;
            lock.unlock();
            target->play(name, *sound);
            lock.lock();
            playing = false;
            changed.notify_all();
        }
    }
};

SoundPlayer& SoundPlayer::shared()
{
    static SoundPlayer player;
    return player;
}

SoundPlayer::SoundPlayer() : m_queue(std::make_unique<Queue>())
{
    m_queue->output = make<PulseSoundOutput>();
}

SoundPlayer::~SoundPlayer()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
        m_queue->pending.clear();
    }
    m_queue->changed.notify_all();
    if (m_queue->thread.joinable())
        m_queue->thread.join();
}

void SoundPlayer::play(const String& name, std::shared_ptr<const SoundFile> sound)
{
    if (!sound)
        return;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->pending.emplace_back(name, std::move(sound));
        if (!m_queue->thread.joinable())
            m_queue->thread = std::thread([queue = m_queue.get()] { queue->run(); });
    }
    m_queue->changed.notify_all();
}

void SoundPlayer::setOutput(RefPtr<SoundOutput> output)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->output = output ? std::move(output) : RefPtr<SoundOutput>(make<PulseSoundOutput>());
}

void SoundPlayer::waitUntilIdle()
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->changed.wait(lock, [&] { return m_queue->pending.empty() && !m_queue->playing; });
}

} // namespace Orvex
