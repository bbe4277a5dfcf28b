/*
 * Builds the rows of a locale chooser once, in the constructor, and then answers queries from that
 * fixed list. Names are not stored: they are worked out again on each query, while the order stays
 * as sorted at construction. Row 0 is outside the list, so a row number is one more than the index
 * of its locale.
 */
#include "forms/KPLocaleChoiceModel.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "time/Locale.h"
#include <algorithm>
#include <unordered_set>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocaleChoiceModel)

KPLocaleChoiceModel::KPLocaleChoiceModel(bool includeCountries)
    : m_includeCountries(includeCountries)
{
    std::unordered_set<String> languages;
    std::vector<std::pair<String, String>> named;
    for (auto& identifier : Locale::availableIdentifiers()) {
        // Of en_US and en_GB only the first met is kept, as both give the language code en. With
        // countries the set is not consulted.
        if (!includeCountries && !languages.insert(Locale::languageCode(identifier)).second)
            continue;
        // The identifier is moved into the pair only after the name has been worked out from it.
        named.emplace_back(localizedStringForLocale(identifier, includeCountries), std::move(identifier));
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first.view() < b.first.view(); });
    m_locales.reserve(named.size());
    for (auto& [name, identifier] : named)
        m_locales.push_back(std::move(identifier));
}

RefPtr<KPLocaleChoiceModel> KPLocaleChoiceModel::modelWithCountries(bool includeCountries)
{
    return make<KPLocaleChoiceModel>(includeCountries);
}

String KPLocaleChoiceModel::currentLocale()
{
    auto preferred = Locale::preferredLanguages();
    // A language tag such as pt-BR becomes the identifier pt_BR.
    if (!preferred.empty() && !preferred.front().isEmpty())
        return preferred.front().replaceAll("-", "_");
    return Locale::currentIdentifier();
}

String KPLocaleChoiceModel::localizedStringForLocale(const String& identifier, bool includeCountry)
{
    String current = currentLocale();
    String language = Locale::displayLanguage(identifier, current);
    String country = includeCountry ? Locale::displayCountry(identifier, current) : String();
    if (country.isEmpty())
        return language;
    return format("%@|%@", { language, country });
}

String KPLocaleChoiceModel::choiceNameAtIndex(int32_t index) const
{
    if (index == 0)
        return format("\u25CF %@", { localizedStringForLocale(currentLocale(), m_includeCountries) });
    // With three locales rows 1 to 3 are valid and row 3 reads element 2. The negative test comes
    // first because the cast would turn -1 into a huge number.
    if (index < 0 || static_cast<size_t>(index) > m_locales.size())
        return {};
    return localizedStringForLocale(m_locales[static_cast<size_t>(index) - 1], m_includeCountries);
}

Value KPLocaleChoiceModel::choiceValueAtIndex(int32_t index) const
{
    if (index <= 0 || static_cast<size_t>(index) > m_locales.size())
        return {};
    return m_locales[static_cast<size_t>(index) - 1];
}

int32_t KPLocaleChoiceModel::choiceIndexForValue(const Value& value) const
{
    if (!value.isString())
        return 0;
    auto found = std::find(m_locales.begin(), m_locales.end(), value.string());
    return found == m_locales.end() ? 0 : static_cast<int32_t>(found - m_locales.begin()) + 1;
}
