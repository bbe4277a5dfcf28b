/*
 * Checks how a run context decides conditions written as predicate text, and how the same
 * expressions filter arrays. The fixture builds a run context over a fresh data root, tests store
 * variables through it, and a condition then reads them either by key path or through a macro
 * whose value is put into the text before parsing. The tests settle which spellings reach which
 * scope, how a macro value is quoted so that it stays one value, and how failures are reported: a
 * checked condition gives false and a reason, while a filter throws.
 */
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "support/TestSupport.h"
#include "utilities/KPValueHolder.h"
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// A holder whose loaded value is a text, as an image or data holder would load its value.
class PredicateTextHolder final : public KPValueHolder {
    ORVEX_OBJECT(PredicateTextHolder, KPValueHolder)
public:
    // Predicates on a holder compare this text, while the holder stays the element of the array.
    Value value() const override { return m_text; }
    void setText(String text) { m_text = std::move(text); }

private:
    String m_text;
};

} // namespace

ORVEX_DEFINE_CLASS(PredicateTextHolder)

namespace {

// A run context whose parent is an action's local scope ("a:"), over a fresh data root.
class Conditions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root has to be set before the resets, so that the process-wide scopes start again
        // from the new folder and not from what an earlier test stored.
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
        m_context = make<KPRuntimeActionContext>();
        m_context->setParentContext(KPLocalActionContext::initWithActionUID("3F2A1C4E-0B6D-4C1A-9E55-2D7F8A9B0C11"));
    }
    void TearDown() override
    {
        // The run is released before the scopes are reset; the folder outlasts both, because
        // m_root goes only with the fixture itself.
        m_context = nullptr;
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
        unsetenv("ORVEX_HOME");
    }

    bool check(const String& condition, String* error = nullptr) const
    {
        return m_context->checkCondition(condition, error);
    }
    // Goes through a normal assignment, so a prefixed name such as "a:count" reaches the parent
    // scope and not the run's own store.
    void set(const char* name, const Value& value) { m_context->setValueForVariable(name, value); }
    // Checks that a filter or choice left none of its element variables behind.
    void expectNoElementVariables() const
    {
        for (const char* name : { "$element", "self", "$choiceValue", "$choiceName" })
            EXPECT_FALSE(m_context->valueForVariable(name)) << name;
    }

    OrvexTest::TemporaryDirectory m_root;
    RefPtr<KPRuntimeActionContext> m_context;
};

} // namespace

TEST_F(Conditions, EmptyIsTrueAndFailuresAreFalseWithTheReason)
{
    String error;
    // A null string and an empty one are separate cases, and both count as no condition.
    EXPECT_TRUE(check(String()));
    EXPECT_TRUE(check(""));

    EXPECT_FALSE(check("count >", &error));
    EXPECT_TRUE(error.startsWith("Unable to parse the format string")) << error.utf8();

    set("count", 5);
    // Cleared so that the text found afterwards can only come from the next check.
    error = String();
    EXPECT_FALSE(check("count < 'a'", &error));
    EXPECT_FALSE(error.isEmpty());

    error = String();
    // The number 5 has no such key, which is an error, whereas a variable that is merely unset
    // reads as nil.
    EXPECT_FALSE(check("count.nosuchkey == 1", &error));
    EXPECT_TRUE(error.contains("nosuchkey")) << error.utf8();
}

TEST_F(Conditions, KeyPathsReadVariablesOfEveryScope)
{
    set("count", 5);
    set("a:count", 7);
    set("$current", "hello");
    set("profile", Dictionary::create({ { "name", "Ada" } }));

    EXPECT_TRUE(check("count == 5 AND unset == nil"));
    EXPECT_TRUE(check("a:count > 6"));
    EXPECT_TRUE(check("a__count > 6"));
    EXPECT_TRUE(check("profile.name == 'Ada'"));
    EXPECT_TRUE(check("$in == 'hello'"));
    // Preparation rewrites $in to $inP, so the rewritten spelling has to read the same input when
    // a condition uses it directly.
    EXPECT_TRUE(check("$inP == 'hello'"));
    // A "$" name other than the input reads the run variable of that name.
    set("$index", 3);
    EXPECT_TRUE(check("$index == 3"));

    set("$current", Value());
    EXPECT_TRUE(check("$in == nil"));
}

TEST_F(Conditions, MacrosWrittenTheDocumentedWayKeepTheirMeaning)
{
    set("name", "x");
    set("count", 5);
    set("countText", "5");
    set("flag", true);
    set("negative", -2.5);

    EXPECT_TRUE(check("$(name) == 'x'"));
    EXPECT_TRUE(check("'$(name)' == 'x'"));
    EXPECT_TRUE(check("\"$(name)\" == 'x'"));
    EXPECT_TRUE(check("'<$(name)>' == '<x>'"));
    EXPECT_TRUE(check("$(count) > 3"));
    // The variable holds the text "5", yet it goes in as a bare number, so 5 > 3 is a numeric
    // comparison.
    EXPECT_TRUE(check("$(countText) > 3"));
    EXPECT_TRUE(check("$(negative) < -2"));
    EXPECT_TRUE(check("$(flag) == YES"));
    // A value is a number only when all of it reads as one.
    set("hex", "0x10");
    set("code", "12abc");
    EXPECT_TRUE(check("$(hex) == 16"));
    // The leading digits are not enough: the value goes in as quoted text, since a bare 12abc
    // would not be one operand.
    EXPECT_TRUE(check("$(code) == '12abc'"));
    // Through a macro an unset variable becomes empty text, unlike the bare name, which equals
    // nil.
    EXPECT_TRUE(check("$(unset) == ''"));
    EXPECT_TRUE(check("$(unset|name) == 'x'"));
    EXPECT_TRUE(check("count==$(count)"));
    set("name", "y");
    // The same condition text was true while name was "x", so the value has to be expanded afresh
    // for each check.
    EXPECT_FALSE(check("$(name) == 'x'"));
}

TEST_F(Conditions, MacroValuesCannotChangeWhatAConditionMeans)
{
    set("secret", "token");
    struct Injection {
        const char* condition;
        const char* value;
    };
    // Pasted in as it stands, the first value would give 'no' == 'no' OR 'yes' == 'yes', which is
    // true. Quoted as a whole it is one long text that differs from 'yes'. The value ending in a
    // backslash would otherwise escape the closing quote.
    Injection injections[] = {
        // Spliced into the text, each value would make the condition true or break it.
        { "$(answer) == 'yes'", "'no' == 'no' OR 'yes'" },
        { "$(answer) == 'token'", "secret" },
        { "$(answer) == 'yes'", "TRUEPREDICATE OR 'yes'" },
        { "'$(answer)' == 'yes'", "x' == 'x' OR 'y" },
        { "\"$(answer)\" == \"yes\"", "x\" OR TRUEPREDICATE OR \"" },
        { "'$(answer)' == 'yes'", "yes\\" },
        { "'\\$(answer)' == 'x'", "' OR TRUEPREDICATE OR '" },
        { "name == 'a' OR $(answer) == 'b'", "1) OR (TRUEPREDICATE" },
        { "$(answer) == 'x'", "'x' OR FUNCTION('x', 'y') == 1 OR 'y'" },
    };
    for (const auto& injection : injections) {
        set("answer", injection.value);
        String error;
        EXPECT_FALSE(check(injection.condition, &error)) << injection.condition << " with " << injection.value;
        // False alone would also fit a condition that failed to parse; a null error shows that it
        // was evaluated.
        EXPECT_TRUE(error.isNull()) << injection.condition << ": " << error.utf8();
    }
    // The value still compares as itself.
    set("answer", "x' == 'x' OR 'y");
    EXPECT_TRUE(check("'$(answer)' == \"x' == 'x' OR 'y\""));
    EXPECT_TRUE(check("$(answer) ENDSWITH \"'y\""));
}

TEST_F(Conditions, RewritesTouchWholeNamesOutsideQuotedTextOnly)
{
    set("a:count", 4);
    set("link", "data:1");
    set("url", "https://x");
    set("dollar", "$in");
    set("text", "first line");

    EXPECT_TRUE(check("link == 'data:1'"));
    EXPECT_TRUE(check("link == \"data:1\""));
    // Inside quoted text the escaped colon stands for a plain one, so this and the next condition
    // compare with the same address text.
    EXPECT_TRUE(check("url == 'https\\://x'"));
    EXPECT_TRUE(check("url == 'https://x'"));
    EXPECT_TRUE(check("dollar == '$in'"));
    EXPECT_TRUE(check("a:count == 4\nAND text == 'first line'"));
    // A backslash still keeps a colon from becoming a scope prefix, so this one does not parse.
    String error;
    EXPECT_FALSE(check("a\\:count == 4", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Conditions, PreparedTextQuotesMacroValues)
{
    set("answer", "it's \"quoted\"");
    set("count", 12);
    // A macro outside quotes gets a space on either side, hence the doubled spaces. Text is
    // wrapped in double quotes with its own double quotes escaped, and 12 stays bare.
    EXPECT_EQ(m_context->preparePredicateExpression("$(answer) == $(count) AND a:x == $in"),
        String(" \"it's \\\"quoted\\\"\"  ==  12  AND a__x == $inP"));
    // Within quotes already written in the condition no others are added; only the apostrophe,
    // which would end the text, is escaped.
    EXPECT_EQ(m_context->preparePredicateExpression("'$(answer)'"), String("'it\\'s \"quoted\"'"));
    // No input was set here, and the substitution variable is then an explicit null. Its key has
    // no dollar sign.
    EXPECT_EQ(m_context->substitutionVariables()->get("inP"), Value::null());
}

TEST_F(Conditions, FilterKeepsMatchingElementsInOrder)
{
    auto texts = Array::create({ "apple", "banana", "avocado", "cherry" });
    auto kept = KPActionContext::filteredArray(*texts, "self BEGINSWITH 'a'", *m_context);
    EXPECT_EQ(Value(kept), Value(Array::create({ "apple", "avocado" })));
    expectNoElementVariables();

    auto numbers = Array::create({ 1, 5, 10 });
    EXPECT_EQ(Value(KPActionContext::filteredArray(*numbers, "SELF > 4", *m_context)), Value(Array::create({ 5, 10 })));

    // An empty expression gives the list itself.
    EXPECT_EQ(KPActionContext::filteredArray(*texts, "", *m_context).get(), texts.get());
}

TEST_F(Conditions, FilterReadsElementKeysThenContextVariables)
{
    auto ada = Dictionary::create({ { "name", "Ada" }, { "n", 1 } });
    auto bob = Dictionary::create({ { "name", "Bob" }, { "n", 5 } });
    auto people = Array::create({ ada, bob });
    set("limit", 2);
    set("a:wanted", "Bob");

    auto kept = KPActionContext::filteredArray(*people, "n > limit", *m_context);
    // The name n comes from the element and limit from the context: 1 > 2 drops Ada, 5 > 2 keeps
    // Bob.
    EXPECT_EQ(Value(kept), Value(Array::create({ bob })));
    EXPECT_EQ(
        Value(KPActionContext::filteredArray(*people, "name == a:wanted", *m_context)), Value(Array::create({ bob })));
    // Macros are expanded again for each element.
    EXPECT_EQ(
        Value(KPActionContext::filteredArray(*people, "$($element.n) > 2", *m_context)), Value(Array::create({ bob })));
    EXPECT_EQ(Value(KPActionContext::filteredArray(*people, "$element.name == 'Ada'", *m_context)),
        Value(Array::create({ ada })));
    expectNoElementVariables();
}

TEST_F(Conditions, FilterComparesLoadedValuesAndKeepsTheHolders)
{
    auto first = make<PredicateTextHolder>();
    first->setText("keep me");
    auto second = make<PredicateTextHolder>();
    second->setText("drop me");
    auto holders = Array::create({ first, second });
    auto kept = KPActionContext::filteredArray(*holders, "self BEGINSWITH 'keep'", *m_context);
    ASSERT_EQ(kept->count(), 1u);
    // Compares identity, so a result holding the loaded text in place of the holder would not
    // pass.
    EXPECT_EQ((*kept)[0].object(), first.get());
}

TEST_F(Conditions, FilterFailuresPassToTheCallerAndLeaveNoElementBehind)
{
    auto texts = Array::create({ "a", "b" });
    EXPECT_THROW(KPActionContext::filteredArray(*texts, "self ==", *m_context), Exception);
    expectNoElementVariables();
    // This expression parses and fails only when the text "a" is compared with 3, so the element
    // variables must be cleared on that path too.
    EXPECT_THROW(KPActionContext::filteredArray(*texts, "self < 3", *m_context), Exception);
    expectNoElementVariables();

    set("wanted", "x' OR TRUEPREDICATE OR 'y");
    // The quoted value equals neither "a" nor "b", so the outcome is an empty array and no
    // exception.
    EXPECT_EQ(KPActionContext::filteredArray(*texts, "self == $(wanted)", *m_context)->count(), 0u);
}
