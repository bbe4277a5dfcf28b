#pragma once

#include "engine/KPTask.h"
#include "runtime/Color.h"

// Recognize Text: reads the text in each input photo with the text recogniser, in the chosen languages,
// and outputs it as one text whose lines and blanks are rebuilt from where the pieces lie.
class KPTask_RecognizeText final : public KPTask {
    ORVEX_OBJECT(KPTask_RecognizeText, KPTask)
public:
    static constexpr const char* TASK_PROP_RECOGNIZE_TEXT_LANGUAGES = "languages";

    KPTask_RecognizeText() = default;

    const Orvex::RefPtr<Orvex::Array>& languages() const { return m_languages; }
    void setLanguages(Orvex::RefPtr<Orvex::Array>);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    // What goes between two pieces of one image, from their boxes (normalised, y growing upward): a line
    // feed when the current piece starts left of the previous one's right edge, a blank when the previous
    // piece's bottom lies below the current one's middle, else a line feed.
    static const char* separatorBetween(const Orvex::Rect& previous, const Orvex::Rect& current);

private:
    Orvex::RefPtr<Orvex::Array> m_languages;
};
