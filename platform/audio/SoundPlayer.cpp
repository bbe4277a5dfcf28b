#include "audio/SoundPlayer.h"

#include "audio/SoundModule.h"
#include "modules/ModuleLoader.h"
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Orvex {

namespace {

// The sound server, reached through the sound module, which is loaded at the first sound played. Without
// the module nothing is heard; the loader logs why once.
class ServerSoundOutput final : public SoundOutput {
public:
    void play(const String& name, const SoundFile& sound) override
    {
        std::call_once(m_loaded, [this] {
            if (const SoundModule* module = loadModule<SoundModule>())
                m_server = module->createServerOutput();
        });
        if (m_server)
            m_server->play(name, sound);
    }

private:
    std::once_flag m_loaded;
    RefPtr<SoundOutput> m_server;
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
    m_queue->output = make<ServerSoundOutput>();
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
    m_queue->output = output ? std::move(output) : RefPtr<SoundOutput>(make<ServerSoundOutput>());
}

void SoundPlayer::waitUntilIdle()
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->changed.wait(lock, [&] { return m_queue->pending.empty() && !m_queue->playing; });
}

} // namespace Orvex
