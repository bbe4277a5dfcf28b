#pragma once

#include "modules/ModuleLoader.h"
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Orvex {

// Where the speech module hands what it makes, in order, on the thread that asked for the speech.
class SpeechSynthesisSink {
public:
    virtual ~SpeechSynthesisSink() = default;
    // Once, before any sound: 16-bit mono samples at this rate follow.
    virtual bool start(int sampleRate) = 0;
    // A word of the text starts at this sample (counted from the start of the speech); its place in the
    // text counts Unicode characters.
    virtual void word(size_t sample, size_t character, size_t characterCount) = 0;
    // Answers false to stop the speech.
    virtual bool samples(std::span<const int16_t>) = 0;
};

// What the speech synthesis module (espeak-ng) offers; see modules/ModuleLoader.h.
struct SpeechSynthesisModule {
    static constexpr ModuleLoader::Description description { "liborvex-speechsynth.so", "orvexSpeechSynthesisModule", 1, "Speech synthesis" };

    int version { 0 };
    // Speaks the UTF-8 text in the voice of a language code; an empty code, or one without a voice, gets
    // the default voice. False with the reason when the engine cannot speak.
    bool (*synthesize)(const std::string& text, const std::string& language, SpeechSynthesisSink&, std::string* error) { nullptr };
};

} // namespace Orvex
