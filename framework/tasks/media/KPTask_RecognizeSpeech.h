#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class URL;
}

// Recognize Speech: turns recorded speech (a file link, or audio data such as Capture Audio's output)
// into text with the speech recogniser, in the chosen language.
class KPTask_RecognizeSpeech final : public KPTask {
    ORVEX_OBJECT(KPTask_RecognizeSpeech, KPTask)
public:
    KPTask_RecognizeSpeech() = default;

    const Orvex::String& locale() const { return m_locale; }
    void setLocale(Orvex::String value) { setField<&KPTask_RecognizeSpeech::m_locale>(std::move(value)); }
    const Orvex::String& localeVariable() const { return m_localeVariable; }
    void setLocaleVariable(Orvex::String value) { setField<&KPTask_RecognizeSpeech::m_localeVariable>(std::move(value)); }
    bool showErrors() const { return m_showErrors; }
    void setShowErrors(bool value) { setField<&KPTask_RecognizeSpeech::m_showErrors>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    Orvex::String descriptionMarkup() const override;

    // The input as a file link: a link as it is, data written to a temporary ".m4a" file of this run;
    // null for anything else, or when the data could not be written (the reason kept for the run).
    Orvex::RefPtr<Orvex::URL> inputAsURL();
    // The language in force: the variable's text, else the property, else the first preferred language.
    Orvex::String smartLocale();
    // Main thread or any: recognises the file and resumes the run.
    void recognizeSpeech(const Orvex::RefPtr<Orvex::URL>&, const Orvex::String& localeIdentifier);

    // "Speech Recognition" in the action store's temporary folder, made when missing.
    static Orvex::String tempFolder();
    // A new file there named by a new UUID.
    static Orvex::String tempFileWithExtension(const Orvex::String& extension);
    // The temporary file of the perform under way, if any.
    const Orvex::String& tempFile() const { return m_tempFile; }

private:
    Orvex::String m_locale;
    Orvex::String m_localeVariable;
    bool m_showErrors { false };
    Orvex::String m_tempFile;
    Orvex::String m_inputError;
};
