/*
 * Feeds malformed, circular and very deeply nested text to macro expansion, variable lookup,
 * assignment and compilation. One fixture supplies small values and two reference cycles, and a
 * helper builds texts of tens of thousands of characters. Expansion and lookup may end in an
 * exception, while assignments must return normally and leave the existing values alone. Some
 * cases have no expected value: that they return at all is the result.
 */
#include "ContextTestSupport.h"
#include "engine/KPMacroText.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableReference.h"
#include "runtime/Exception.h"
#include <gtest/gtest.h>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

using ContextTest::describe;

// Holds two cycles of different kinds: c1 and c2 name each other as indirect references, while t1
// and t2 do so through macros that must be expanded first.
RefPtr<KPRuntimeActionContext> badInputFixture()
{
    auto run = make<KPRuntimeActionContext>();
    run->setValueForVariable("list", list({ "a", "b" }));
    run->setValueForVariable("person", map({ { "name", "Ann" } }));
    run->setValueForVariable("n", 5);
    run->setValueForVariable("c1", "*c2");
    run->setValueForVariable("c2", "*c1");
    run->setValueForVariable("t1", "$(*t2)");
    run->setValueForVariable("t2", "$(*t1)");
    return run;
}

// Texts nested or repeated far beyond what a workflow writes.
String repeated(const char* piece, size_t count, const char* end = "")
{
    // The end text is added once, not once per piece: "$(n" three times with ")" gives
    // "$(n$(n$(n)", which leaves two macros open.
    StringBuilder text;
    for (size_t i = 0; i < count; ++i)
        text.append(String(piece));
    text.append(String(end));
    return text.toString();
}

} // namespace

// Hostile or broken macros expand to a result or fail with the message the language names; none
// crashes or hangs.
TEST(BadInput, Macros)
{
    auto run = badInputFixture();
    struct Case {
        String text;
        const char* expected; // null: "MacroVariableNotFoundException"
    } cases[] = {
        { "$(", "$(" },
        { "$(name", "$(name" },
        { "$($($(", "$($($(" },
        { "))) $(n)))", "))) 5))" },
        { "$($(n)", "$(5" },
        { "$(list[99999999999])", "" },
        { "$(list[-1])$(list[2147483648])$(list[])", "" },
        { "$(person.nope.deeper)", "" },
        { "$(n%99999999999d)", nullptr },
        { "$(n%.99999999f)", nullptr },
        { "$(*c1)", nullptr },
        { "$(*t1)", nullptr },
        { repeated("$(", 20000), nullptr },
        { repeated("$(n", 5000, ")"), nullptr },
        { "$(" + repeated("list[", 5000) + repeated("]", 5000) + ")", "" },
        { "$(" + repeated("*", 5000) + "n)", "" },
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because some of these texts are 40,000 long and would swamp a
        // failure message.
        SCOPED_TRACE(c.text.utf8().substr(0, 40));
        if (!c.expected) {
            // Formats of absurd widths are capped; circular references raise.
            try {
                String text = run->expandMacro(c.text, false);
                // A width taken literally would ask for some 10^11 characters. The bound still
                // leaves room for the longest text of this group, 40,000 characters, to come back
                // unchanged.
                EXPECT_LE(text.length(), 100000u);
            } catch (const Exception& exception) {
                EXPECT_EQ(exception.name(), "MacroVariableNotFoundException");
            }
            continue;
        }
        EXPECT_EQ(run->expandMacro(c.text), String(c.expected));
    }
    // The single bracket closes the innermost macro, which becomes 5; the two open ones before it
    // stay as plain text.
    EXPECT_EQ(run->expandMacro(repeated("$(n", 3, ")")), "$(n$(n5");
    try {
        run->expandMacro("$(*c1)");
        FAIL() << "no exception";
    } catch (const Exception& exception) {
        // The path runs from c1 to c2 and back to c1, and the message names the variable at which
        // the circle closes.
        EXPECT_EQ(exception.reason(), "Circular reference occured for macro localInVariable: c1");
    }
    try {
        run->expandMacro("[$(unknown)]", false);
        FAIL() << "no exception";
    } catch (const Exception& exception) {
        // The message quotes the macro alone, without the square brackets around it.
        EXPECT_EQ(exception.reason(), "No macro localInVariable found: $(unknown)");
    }
}

// Indirect references that lead through many distinct names end as a circular reference would,
// instead of exhausting the stack.
TEST(BadInput, DeepIndirection)
{
    auto run = make<KPRuntimeActionContext>();
    constexpr int depth = 5000;
    // v0 points to v1 and so on up to v4999, which points to the unset v5000. No name occurs
    // twice, so a check for repeated names alone would not stop the descent.
    for (int i = 0; i < depth; ++i)
        run->setValueForVariable(String("v") + String::number(int64_t(i)), String("*v") + String::number(int64_t(i + 1)));
    EXPECT_THROW(run->valueForVariable("*v0"), Exception);
    EXPECT_THROW(run->expandMacro("$(*v0)"), Exception);
}

// Broken assignments change nothing and raise nothing to the caller.
TEST(BadInput, Assignments)
{
    auto run = badInputFixture();
    OrvexTest::LogCapture log;
    // "list[2]" is the nearest miss, one past the end of a list of two. Others address keys inside
    // a number or a missing entry, or have no variable name at all.
    for (const char* name : { "list[99999999999]", "list[-1]", "list[2]", "list[]", "[", "]", "[=]", ".", "..",
             "a..b", "person.nope.deeper", "n.key", "*", "~", "list[list[list[0]]]" })
        run->setValueForVariable(name, "x");
    EXPECT_EQ(describe(run->valueForVariable("list")), "(\n    a,\n    b\n)");
    EXPECT_EQ(describe(run->valueForVariable("person")), "{\n    name = Ann;\n}");
    EXPECT_EQ(run->valueForVariable("n"), Value(5));
    // Nothing is read back from these two: they pass by returning without an exception or an
    // exhausted stack.
    run->setValueForVariable(repeated("a.", 10000, "b"), 1);
    run->setValueForVariable(repeated("m[", 10000) + repeated("]", 10000), 1);
}

// Compiling hostile text costs bounded time: nesting beyond a fixed depth finds nothing.
TEST(BadInput, CompilingIsBounded)
{
    String nested = repeated("a[", 20000) + repeated("]", 20000);
    auto reference = KPVariableReference::compile(nested);
    // Compilation still yields a reference for the over-deep name, and looking it up gives nil
    // instead of an error.
    EXPECT_TRUE(make<KPRuntimeActionContext>()->valueForVariable(*reference).isNil());
    auto text = KPMacroText::compile(repeated("$(x|", 2000, ")"));
    // Of 2000 openings one is closed, so a single macro is expected.
    EXPECT_EQ(text->macros().size(), 1u);
}
