#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include "ui/TextRange.h"
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Orvex {

// Told on the main loop what the synthesizer does; the range is in UTF-16 units of the spoken text.
class SpeechSynthesizerDelegate {
public:
    virtual ~SpeechSynthesizerDelegate() = default;
    virtual void speechDidStart() { }
    virtual void speechDidPause() { }
    virtual void speechDidContinue() { }
    virtual void speechDidCancel() { }
    virtual void speechWillSpeakRange(TextRange) { }
    virtual void speechDidFinish() { }
};

// Speaks a text through the speech module (espeak-ng) to the sound server's `AudioOutputStream` (or the
// installed stream factory's), one utterance at a time, on a thread of its own. Word events reach the
// delegate as the sound reaches the stream. Used from the main thread.
class SpeechSynthesizer final : public RefCounted<SpeechSynthesizer> {
public:
    ~SpeechSynthesizer();

    void setDelegate(SpeechSynthesizerDelegate* delegate) { m_delegate = delegate; }
    // Stops what is being spoken first. A language code without a voice speaks in the default voice.
    void speak(const String& text, const String& language);
    void pauseImmediately();
    void continueSpeaking();
    // The delegate hears of the cancel before this returns.
    void stopImmediately();

    // An utterance is under way, paused or not.
    bool isSpeaking() const { return m_isSpeaking; }
    bool isPaused() const { return m_isPaused; }

private:
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);
    SpeechSynthesizer() = default;

    void speakOnThread(String text, String language, uint64_t generation);
    // Runs on the main loop, and only while the utterance is still the current one.
    void tell(uint64_t generation, std::function<void(SpeechSynthesizerDelegate&)>, bool ends = false);
    void endThread();
    // Blocks while paused; false once the utterance is stopped.
    bool waitWhilePaused(uint64_t generation);

    // What posted callbacks reach the synthesizer through: cleared by the destructor, both on the main thread.
    struct Owner {
        SpeechSynthesizer* synthesizer;
    };

    SpeechSynthesizerDelegate* m_delegate { nullptr };
    std::shared_ptr<Owner> m_owner { std::make_shared<Owner>(Owner { this }) };
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_generation { 0 };
    bool m_pausedOnThread { false };
    bool m_isSpeaking { false };
    bool m_isPaused { false };
};

} // namespace Orvex
