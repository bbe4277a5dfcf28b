#include "audio/SpeechSynthesizer.h"

#include "audio/AudioOutputStream.h"
#include "audio/SpeechSynthesisModule.h"
#include "loop/RunLoop.h"
#include "runtime/Log.h"
#include <algorithm>
#include <deque>
#include <vector>

namespace Orvex {

namespace {

// Small pieces keep a pause or a stop within a few hundredths of a second of the sound.
constexpr size_t samplesPerPiece = 512;

// Where each Unicode character of a text starts in its UTF-16 units (one more entry for the end).
std::vector<size_t> characterOffsets(const String& text)
{
    std::vector<size_t> offsets;
    std::u16string_view units = text.view();
    for (size_t index = 0; index < units.size(); ++index) {
        bool trailing = index > 0 && units[index] >= 0xDC00 && units[index] <= 0xDFFF && units[index - 1] >= 0xD800 && units[index - 1] <= 0xDBFF;
        if (!trailing)
            offsets.push_back(index);
    }
    offsets.push_back(units.size());
    return offsets;
}

} // namespace

// Writes the module's sound to the stream in small pieces, telling each word as its first sample is written.
class SpeechStreamSink final : public SpeechSynthesisSink {
public:
    SpeechStreamSink(const String& text, std::function<bool()> carryOn, std::function<void(TextRange)> willSpeak)
        : m_offsets(characterOffsets(text))
        , m_carryOn(std::move(carryOn))
        , m_willSpeak(std::move(willSpeak))
    {
    }

    String error;
    bool started { false };
    RefPtr<AudioOutputStream> stream;

    bool start(int sampleRate) override
    {
        stream = AudioOutputStream::create(&error);
        if (!stream || !stream->open(sampleRate, 1, &error))
            return false;
        started = true;
        return true;
    }

    void word(size_t sample, size_t character, size_t characterCount) override
    {
        size_t first = std::min(character, m_offsets.size() - 1);
        size_t end = std::min(character + characterCount, m_offsets.size() - 1);
        m_words.push_back({ std::max(sample, m_written), TextRange { m_offsets[first], m_offsets[end] - m_offsets[first] } });
    }

    bool samples(std::span<const int16_t> samples) override
    {
        while (!samples.empty()) {
            tellWordsReached();
            if (!m_carryOn())
                return false;
            size_t count = std::min(samples.size(), samplesPerPiece);
            if (!m_words.empty() && m_words.front().sample > m_written)
                count = std::min(count, m_words.front().sample - m_written);
            if (!stream->write(samples.first(count), &error))
                return false;
            m_written += count;
            samples = samples.subspan(count);
        }
        tellWordsReached();
        return true;
    }

private:
    struct Word {
        size_t sample;
        TextRange range;
    };

    void tellWordsReached()
    {
        while (!m_words.empty() && m_words.front().sample <= m_written) {
            if (m_words.front().range.length)
                m_willSpeak(m_words.front().range);
            m_words.pop_front();
        }
    }

    std::vector<size_t> m_offsets;
    std::function<bool()> m_carryOn;
    std::function<void(TextRange)> m_willSpeak;
    std::deque<Word> m_words;
    size_t m_written { 0 };
};

SpeechSynthesizer::~SpeechSynthesizer()
{
    m_delegate = nullptr;
    m_owner->synthesizer = nullptr;
    endThread();
}

void SpeechSynthesizer::endThread()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_pausedOnThread = false;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SpeechSynthesizer::speak(const String& text, const String& language)
{
    if (m_isSpeaking)
        stopImmediately();
    else
        endThread();
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
    }
    m_isSpeaking = true;
    m_isPaused = false;
    // The destructor joins the thread, so the thread needs no reference of its own.
    m_thread = std::thread([this, text, language, generation] { speakOnThread(text, language, generation); });
}

void SpeechSynthesizer::pauseImmediately()
{
    if (!m_isSpeaking || m_isPaused)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_pausedOnThread = true;
    }
    m_isPaused = true;
    if (m_delegate)
        m_delegate->speechDidPause();
}

void SpeechSynthesizer::continueSpeaking()
{
    if (!m_isSpeaking || !m_isPaused)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_pausedOnThread = false;
    }
    m_changed.notify_all();
    m_isPaused = false;
    if (m_delegate)
        m_delegate->speechDidContinue();
}

void SpeechSynthesizer::stopImmediately()
{
    bool wasSpeaking = m_isSpeaking;
    endThread();
    m_isSpeaking = false;
    m_isPaused = false;
    if (wasSpeaking && m_delegate)
        m_delegate->speechDidCancel();
}

bool SpeechSynthesizer::waitWhilePaused(uint64_t generation)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_pausedOnThread || m_generation != generation; });
    return m_generation == generation;
}

void SpeechSynthesizer::tell(uint64_t generation, std::function<void(SpeechSynthesizerDelegate&)> call, bool ends)
{
    RunLoop::main().post([owner = m_owner, generation, call = std::move(call), ends] {
        SpeechSynthesizer* self = owner->synthesizer;
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_mutex);
            if (self->m_generation != generation)
                return;
        }
        if (ends) {
            self->m_isSpeaking = false;
            self->m_isPaused = false;
        }
        if (self->m_delegate)
            call(*self->m_delegate);
    });
}

void SpeechSynthesizer::speakOnThread(String text, String language, uint64_t generation)
{
    tell(generation, [](SpeechSynthesizerDelegate& delegate) { delegate.speechDidStart(); });
    SpeechStreamSink sink(
        text, [this, generation] { return waitWhilePaused(generation); },
        [this, generation](TextRange range) { tell(generation, [range](SpeechSynthesizerDelegate& delegate) { delegate.speechWillSpeakRange(range); }); });
    String reason;
    std::string error;
    const SpeechSynthesisModule* module = loadModule<SpeechSynthesisModule>(&reason);
    if (module && !module->synthesize(text.utf8(), language.utf8(), sink, &error))
        reason = String(error);
    if (!sink.error.isEmpty())
        reason = sink.error;
    if (!reason.isEmpty())
        Log::write("Text to speech: %@", { Value(reason) });
    if (!waitWhilePaused(generation))
        return;
    if (sink.stream && sink.started)
        sink.stream->drain();
    tell(generation, [](SpeechSynthesizerDelegate& delegate) { delegate.speechDidFinish(); }, true);
}

} // namespace Orvex
