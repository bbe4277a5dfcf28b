// The general choice models: lookups inside and outside their tables, and the fixed tables.

#include "forms/KPBasicChoiceModel.h"
#include "forms/KPDataType_ChoiceModel.h"
#include "forms/KPLocaleChoiceModel.h"
#include "forms/KPSortChoiceModel.h"
#include "forms/KPTextAlignmentChoiceModel.h"
#include "runtime/Array.h"
#include "support/TestSupport.h"
#include "time/Locale.h"
#include <gtest/gtest.h>
#include <set>

using namespace Orvex;

TEST(ChoiceModel, BasicModelLooksUpInsideItsLists)
{
    // Two values but one name: the count follows the values, and the row without a name answers a
    // null string.
    auto model = KPBasicChoiceModel::modelWithValues(Array::create({ "a", 2 }), Array::create({ "A" }));
    EXPECT_EQ(model->choiceCount(), 2u);
    EXPECT_EQ(model->choiceNameAtIndex(0), "A");
    EXPECT_TRUE(model->choiceNameAtIndex(1).isNull());
    EXPECT_EQ(model->choiceValueAtIndex(1), Value(2));
    EXPECT_FALSE(model->choiceValueAtIndex(2));
    // A failed lookup returns -1, so a caller may pass that result straight back in and gets an
    // empty value.
    EXPECT_FALSE(model->choiceValueAtIndex(-1));
    // The list was filled with an int and the lookup passes an int64_t; both must count as the
    // same number.
    EXPECT_EQ(model->choiceIndexForValue(int64_t(2)), 1);
    EXPECT_EQ(model->choiceIndexForValue("b"), -1);

    auto sort = make<KPSortChoiceModel>();
    EXPECT_EQ(sort->choiceCount(), 3u);
    EXPECT_EQ(sort->choiceNameAtIndex(2), "Desc");
    EXPECT_EQ(sort->choiceIndexForValue(1), 1);
}

TEST(ChoiceModel, TextAlignmentKeepsJustifiedInItsLookups)
{
    // Without the justified choice the count drops to 3, yet row 3 still answers in both
    // directions, so a stored alignment of 3 keeps its name.
    for (bool justified : { false, true }) {
        auto model = KPTextAlignmentChoiceModel::modelWithShowJustified(justified);
        EXPECT_EQ(model->choiceCount(), justified ? 4u : 3u);
        EXPECT_EQ(model->choiceIndexForValue(3), 3);
        EXPECT_EQ(model->choiceNameAtIndex(3), "Justified");
        EXPECT_EQ(model->choiceNameAtIndex(1), "Center");
        EXPECT_EQ(model->choiceIndexForValue(7), -1);
    }
}

// A row is not the same as the type's number: number 12 sits in row 27. The 35 numbers are
// distinct and 23 is not among them, so at least one lies outside 0 to 34.
TEST(ChoiceModel, DataTypesInTheirOrder)
{
    auto model = make<KPDataType_ChoiceModel>();
    ASSERT_EQ(model->choiceCount(), 35u);
    EXPECT_EQ(model->choiceValueAtIndex(0), Value(0));
    EXPECT_EQ(model->choiceNameAtIndex(0), "Autodetect");
    EXPECT_EQ(model->choiceValueAtIndex(34), Value(34));
    EXPECT_EQ(model->choiceNameAtIndex(34), "Shortcut");
    EXPECT_EQ(model->choiceNameAtIndex(8), "Choice");
    EXPECT_EQ(model->choiceNameAtIndex(20), "Group (Email Addresses)");
    EXPECT_EQ(model->choiceIndexForValue(23), -1);
    EXPECT_EQ(model->choiceIndexForValue(12), 27);
    std::set<int32_t> numbers;
    for (int32_t i = 0; i < 35; ++i) {
        numbers.insert(model->choiceValueAtIndex(i).intValue());
        EXPECT_FALSE(model->choiceNameAtIndex(i).isEmpty()) << i;
    }
    EXPECT_EQ(numbers.size(), 35u);
    EXPECT_FALSE(numbers.contains(23));
}

// Gives its tests a known language: the four variables are saved and cleared, then LANG alone is
// set, since a leftover from the machine could change the names that are expected.
class LocaleChoiceModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
            const char* value = getenv(name);
            // Copied before unsetenv, after which getenv's pointer may no longer hold. An empty
            // optional keeps "not set" apart from "set to nothing".
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("LANG", "en_US.UTF-8", 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

private:
    // The names are string literals, so the bare pointers stay valid until TearDown.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(LocaleChoiceModel, RowZeroIsTheCurrentLanguage)
{
    auto model = KPLocaleChoiceModel::modelWithCountries(false);
    ASSERT_GT(model->locales().size(), 10u);
    // The listed locales start at row 1, behind the row for the current language, hence the extra
    // one.
    EXPECT_EQ(model->choiceCount(), model->locales().size() + 1);
    EXPECT_FALSE(model->choiceValueAtIndex(0));
    EXPECT_EQ(model->choiceNameAtIndex(0), String(u"\u25CF English"));
    EXPECT_EQ(model->choiceIndexForValue(Value()), 0);
    EXPECT_EQ(model->choiceIndexForValue(Value::null()), 0);
    // An unknown identifier falls back to row 0, where the basic model answers -1.
    EXPECT_EQ(model->choiceIndexForValue("xx_NOWHERE"), 0);
    Value first = model->choiceValueAtIndex(1);
    EXPECT_EQ(model->choiceIndexForValue(first), 1);
    EXPECT_EQ(KPLocaleChoiceModel::currentLocale(), "en_US");

    std::set<String> languages;
    String previous = String::empty();
    for (uint32_t row = 1; row < model->choiceCount(); ++row) {
        String identifier = model->choiceValueAtIndex(static_cast<int32_t>(row)).string();
        // insert reports false in second for a language already seen, so without countries a
        // language may have one row at most.
        EXPECT_TRUE(languages.insert(Locale::languageCode(identifier)).second) << identifier.utf8();
        String name = model->choiceNameAtIndex(static_cast<int32_t>(row));
        EXPECT_FALSE(name.contains("|")) << name.utf8();
        // Names must not descend from row 1 on; row 0 stays outside the order.
        EXPECT_LE(previous.view(), name.view());
        previous = name;
    }
}

TEST_F(LocaleChoiceModel, CountriesAreNamedAfterTheLanguage)
{
    auto model = KPLocaleChoiceModel::modelWithCountries(true);
    EXPECT_GT(model->locales().size(), KPLocaleChoiceModel::modelWithCountries(false)->locales().size());
    // The bar and the country appear when countries are asked for and the identifier has one; "de"
    // stays "German" even with true.
    EXPECT_EQ(KPLocaleChoiceModel::localizedStringForLocale("de_DE", true), "German|Germany");
    EXPECT_EQ(KPLocaleChoiceModel::localizedStringForLocale("de_DE", false), "German");
    EXPECT_EQ(KPLocaleChoiceModel::localizedStringForLocale("de", true), "German");
    int32_t row = model->choiceIndexForValue("de_DE");
    // Row 0 would mean that the identifier was not found.
    ASSERT_GT(row, 0);
    EXPECT_EQ(model->choiceNameAtIndex(row), "German|Germany");
}
