/*
 * Recognises speech in two steps through the speech module: the language identifier is resolved to
 * a model folder, then the file is recognised with that folder. An empty folder means no model,
 * which both the availability check and recognition treat as failure.
 */
#include "recognition/SpeechRecognizer.h"

#include "core/InstalledInstance.h"
#include "recognition/SpeechModule.h"

namespace Orvex {

namespace {

class SystemSpeechRecognizer final : public SpeechRecognizer {
public:
    bool isAvailable(const String& localeIdentifier, String* reason) override
    {
        const SpeechModule* module = loadModule<SpeechModule>(reason);
        // The module test must come first, since modelFolder is called through the module's table.
        return module && !module->modelFolder(localeIdentifier, reason).isEmpty();
    }

    bool recognizeFile(const String& path, const String& localeIdentifier, String& text, String* error) override
    {
        const SpeechModule* module = loadModule<SpeechModule>(error);
        if (!module)
            return false;
        String folder = module->modelFolder(localeIdentifier, error);
        if (folder.isEmpty())
            return false;
        return module->recognizeFile(path, folder, text, error);
    }
};

constinit InstalledInstance<SpeechRecognizer, SystemSpeechRecognizer> s_speechRecognizer;

} // namespace

void SpeechRecognizer::requestAuthorization(std::function<void(Authorization)> completion)
{
    // Runs before this method returns, on the caller's own thread.
    completion(Authorization::authorized);
}

RefPtr<SpeechRecognizer> SpeechRecognizer::current()
{
    return s_speechRecognizer.get();
}

void SpeechRecognizer::install(RefPtr<SpeechRecognizer> recognizer)
{
    s_speechRecognizer.install(std::move(recognizer));
}

} // namespace Orvex
