#pragma once

#include "core/RefCounted.h"
#include "core/RefPtr.h"
#include "runtime/String.h"
#include <functional>

namespace Orvex {

// The speech recogniser: pocketsphinx in the speech module, with the acoustic models installed on the
// machine (pocketsphinx-en-us: American English). Audio files of any format FFmpeg reads are decoded
// to 16 kHz mono first. The process's recogniser is the system's unless a test installs another. Any
// thread.
class SpeechRecognizer : public RefCounted<SpeechRecognizer> {
public:
    enum class Authorization { notDetermined, denied, restricted, authorized };

    virtual ~SpeechRecognizer() = default;
    // The system's recogniser runs on this machine and sends nothing away: always authorized.
    virtual void requestAuthorization(std::function<void(Authorization)> completion);
    // Whether a model for the language (a BCP 47 or POSIX identifier, "en-US", "en_GB") is installed;
    // the reason when not.
    virtual bool isAvailable(const String& localeIdentifier, String* reason) = 0;
    // The best transcription of the whole file; false with the reason.
    virtual bool recognizeFile(const String& path, const String& localeIdentifier, String& text, String* error) = 0;

    static RefPtr<SpeechRecognizer> current();
    // Null goes back to the system's.
    static void install(RefPtr<SpeechRecognizer>);
};

} // namespace Orvex
