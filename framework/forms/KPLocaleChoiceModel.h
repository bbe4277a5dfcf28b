#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"
#include <vector>

// The platform's locales by their names in the user's language, sorted by that name; row 0 stands for the
// user's current language and has no value. Without countries each language is offered once, under the
// first of its locales met, and names hold the language alone; with countries a name is "language|country".
class KPLocaleChoiceModel final : public KPPropertyEditor_ChoiceModel {
    ORVEX_OBJECT(KPLocaleChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    explicit KPLocaleChoiceModel(bool includeCountries = false);

    static Orvex::RefPtr<KPLocaleChoiceModel> modelWithCountries(bool includeCountries);
    // The locale of the user's first preferred language, else the process's locale, as an identifier.
    static Orvex::String currentLocale();
    static Orvex::String localizedStringForLocale(const Orvex::String& identifier, bool includeCountry);

    // The identifiers of the offered locales, in row order from row 1.
    const std::vector<Orvex::String>& locales() const { return m_locales; }
    bool includeCountries() const { return m_includeCountries; }

    uint32_t choiceCount() const override { return static_cast<uint32_t>(m_locales.size() + 1); }
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    // Nil, the null object and an identifier that is not offered give row 0.
    int32_t choiceIndexForValue(const Orvex::Value&) const override;

private:
    std::vector<Orvex::String> m_locales;
    bool m_includeCountries;
};
