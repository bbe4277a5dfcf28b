/*
 * Turns text into 16-bit samples with eSpeak NG and passes them, with the positions of the words,
 * to a sink as they are made. A call takes the process-wide gate, starts the engine if needed,
 * tells the sink the sample rate, chooses a voice and then synthesises. The engine answers through
 * a callback that finds its sink through the user data given with the text. A sink can end the
 * speech early by refusing to start or by refusing samples, and neither counts as a failure.
 */
#include "audio/SpeechSynthesisModule.h"

#include <espeak-ng/speak_lib.h>
#include <mutex>

namespace Orvex {

namespace {

// The engine keeps one voice and one callback for the whole process: one speech at a time.
std::mutex& engineGate()
{
    static std::mutex gate;
    return gate;
}

struct Speech {
    SpeechSynthesisSink& sink;
    bool stopped { false };
};

// Runs inside espeak_Synth(); returning 1 makes the engine give up the rest of the text.
int speechCallback(short* wave, int sampleCount, espeak_EVENT* events)
{
    auto* speech = static_cast<Speech*>(events->user_data);
    if (!speech || speech->stopped)
        return 1;
    for (espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        // The engine counts characters from 1 and the sink from 0: in "Hello world" the second
        // word arrives at position 7 and is passed on as 6, with length 5.
        if (event->type == espeakEVENT_WORD && event->text_position > 0)
            speech->sink.word(size_t(event->sample), size_t(event->text_position - 1), size_t(event->length));
    }
    if (wave && sampleCount > 0 && !speech->sink.samples({ reinterpret_cast<const int16_t*>(wave), size_t(sampleCount) }))
        speech->stopped = true;
    return speech->stopped ? 1 : 0;
}

int engineSampleRate(std::string* error)
{
    // Runs once for the process, and a failure is remembered too: later calls get the same answer
    // without another try.
    static const int rate = [] {
        // Synchronous output makes espeak_Synth() return only after its last callback, so
        // synthesize() can keep its Speech on the stack. DONT_EXIT stops the library from ending
        // the process when its voice data is missing.
        int answer = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (answer > 0)
            espeak_SetSynthCallback(speechCallback);
        return answer;
    }();
    if (rate <= 0 && error)
        *error = "The speech engine could not start: its voice data is missing.";
    return rate;
}

void chooseVoice(const std::string& language)
{
    if (!language.empty()) {
        espeak_VOICE wanted {};
        wanted.languages = language.c_str();
        if (espeak_SetVoiceByProperties(&wanted) == EE_OK)
            return;
    }
    // Also needed when no language is given, since the engine would otherwise keep the voice of
    // the previous speech.
    espeak_SetVoiceByName("en");
}

bool synthesize(const std::string& text, const std::string& language, SpeechSynthesisSink& sink, std::string* error)
{
    // Held through all the sink's calls, so a sink must not call synthesize() itself: it would
    // wait for its own lock.
    std::lock_guard lock(engineGate());
    int rate = engineSampleRate(error);
    if (rate <= 0)
        return false;
    if (!sink.start(rate))
        return true;
    chooseVoice(language);
    Speech speech { sink };
    // The size counts the terminating zero, hence the + 1.
    espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &speech);
    if (result != EE_OK && !speech.stopped) {
        if (error)
            *error = "The speech engine could not speak the text.";
        return false;
    }
    return true;
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::SpeechSynthesisModule* orvexSpeechSynthesisModule()
{
    static const Orvex::SpeechSynthesisModule module { Orvex::SpeechSynthesisModule::description.version, Orvex::synthesize };
    return &module;
}
