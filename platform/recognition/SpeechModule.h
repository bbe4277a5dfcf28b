#pragma once

#include "modules/ModuleLoader.h"
#include "runtime/String.h"

namespace Orvex {

// What the speech module (pocketsphinx, with FFmpeg to decode audio) offers; see modules/ModuleLoader.h.
struct SpeechModule {
    static constexpr ModuleLoader::Description description { "liborvex-speech.so", "orvexSpeechModule", 1, "Speech recognition" };

    int version { 0 };
    // The folder of the model for a language identifier, null with the reason when none is installed.
    String (*modelFolder)(const String& localeIdentifier, String* reason) { nullptr };
    // As SpeechRecognizer::recognizeFile.
    bool (*recognizeFile)(const String& path, const String& modelFolder, String& text, String* error) { nullptr };
};

} // namespace Orvex
