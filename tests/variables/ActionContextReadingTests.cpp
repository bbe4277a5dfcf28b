/*
 * Pins down how a context turns a written reference into a value, through alternatives, indexes,
 * dotted paths, indirect names, defaults and parent scopes. Tests of plain reading start from the
 * variables that readingFixture stores; those on timestamps and scope chains build their own
 * contexts, and the name and text helpers are static and need none. A failed lookup normally ends
 * in the default, a key that raises ends in the value reached so far, and a circular reference
 * raises.
 */
#include "ContextTestSupport.h"
#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "runtime/Clock.h"
#include "runtime/Exception.h"
#include <gtest/gtest.h>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

// Builds a new context on each call, so a test can add variables without affecting another.
// Several entries exist to be told apart: "key" holds "k", so map[key] finds "v", while map[k]
// looks for a variable k, finds none and gives nothing.
RefPtr<KPActionContext> readingFixture()
{
    auto context = make<KPActionContext>();
    ContextTest::DirectStore variables(*context);
    variables.set("name", "Ann");
    variables.set("list", list({ "a", "b", "c" }));
    variables.set(
        "people", list({ map({ { "name", "Ann" }, { "age", 30 } }), map({ { "name", "Bob" }, { "age", 40 } }) }));
    // The second key is the text "2"; map[two] reaches it with the number 2, since keys also match
    // by their text.
    variables.set("map", map({ { "k", "v" }, { "2", "two" } }));
    variables.set("i", 1);
    variables.set("two", 2);
    variables.set("key", "k");
    variables.set("who", "Bob");
    // Two forms of indirection: *ref reads the variable called by this value, while *tmpl expands
    // its value as a template.
    variables.set("ref", "name");
    variables.set("tmpl", "Hello $(name)");
    variables.set("$current", "cur");
    variables.set("action_in", "ain");
    // One line for each accepted shape, so that an index on this text can treat it as a map: "b =
    // 2" gives "2" without the blanks, and "c(3)" gives "3".
    variables.set("text", "a=1\nb = 2\nc(3)");
    variables.set("nested", map({ { "inner", map({ { "deep", "x" } }) }, { "items", list({ "p", "q" }) } }));
    variables.set("a:x", "local");
    return context;
}

} // namespace

TEST(ActionContextReading, ReferencesTable)
{
    auto context = readingFixture();
    // A few rows in detail: people[name=who] first reads who, which is "Bob", then picks the
    // second map, whose age is 40. list[-1] does not count from the end but gives the default, and
    // list[01] does not pass for index 1, so it gives nothing instead of "b".
    struct Case {
        const char* reference;
        Value defaultValue;
        Value expected;
    } cases[] = {
        { "name", {}, "Ann" },
        { "  name\t", {}, "Ann" },
        { "missing", {}, {} },
        { "missing", "d", "d" },
        { "-", "d", "d" },
        // Alternatives: the first with a value wins; none gives the default.
        { "missing|name", {}, "Ann" },
        { "missing | other", "d", "d" },
        { "$in", {}, "cur" },
        { "input", {}, "cur" },
        { "$out", {}, "cur" },
        { "$action_in", {}, "ain" },
        // What follows "," or "=" is not part of the reference.
        { "name,more", {}, "Ann" },
        { "name=fallback", {}, "Ann" },
        // List indexes: numbers, variables, key=value lookups.
        { "list[0]", {}, "a" },
        { "list[ 2 ]", {}, "c" },
        { "list[3]", "d", "d" },
        { "list[-1]", "d", "d" },
        { "list[01]", {}, {} },
        { "list[i]", {}, "b" },
        { "people[name=\"Bob\"].age", {}, 40 },
        { "people[name=who].age", {}, 40 },
        { "people[name=nobody]", {}, {} },
        { "people[a=b=c]", {}, {} },
        // Map indexes: quoted literals or variables naming the key; keys also match by their text.
        { "map[\"k\"]", {}, "v" },
        { "map[key]", {}, "v" },
        { "map[k]", {}, {} },
        { "map[two]", {}, "two" },
        { "text[\"b\"]", {}, "2" },
        { "text[\"c\"]", {}, "3" },
        // Paths.
        { "nested.inner.deep", {}, "x" },
        { "nested.items[1]", {}, "q" },
        { "nested.items.[0]", {}, "p" },
        { "nested.missing", "d", "d" },
        // Indirect names: the value names the variable, or is a template.
        { "*ref", {}, "Ann" },
        { "*tmpl", {}, "Hello Ann" },
        { "*missing", "d", "d" },
        { "a__x", {}, "local" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(context->valueForVariable(c.reference, c.defaultValue), c.expected);
    }
}

TEST(ActionContextReading, KeyThatRaisesKeepsTheValueReached)
{
    auto context = readingFixture();
    OrvexTest::LogCapture log;
    // Texts have no key "noSuchKey": the read logs and answers what it had reached.
    EXPECT_EQ(context->valueForVariable("name.noSuchKey"), Value("Ann"));
    // The read swallows the exception, so the log is the one sign that the last key failed; the
    // returned value looks like an ordinary result.
    EXPECT_TRUE(log.contains("Exception occurred"));
    // A macro alternative gives nothing in the same case.
    EXPECT_EQ(context->expandMacro("[$(name.noSuchKey)]"), "[]");
}

TEST(ActionContextReading, HoldersInListsAreLoadedUnlessRawIsAsked)
{
    // Covered with a real holder kind in the values tests; here plain values pass unchanged either way.
    auto context = readingFixture();
    EXPECT_EQ(context->valueForVariable("list[1]", {}, false, nullptr), Value("b"));
    // A leading "~" is accepted as a mark and not taken as part of the variable's name.
    EXPECT_EQ(context->valueForVariable("~list[1]", {}, false, nullptr), Value("b"));
}

TEST(ActionContextReading, CircularReferencesRaise)
{
    auto context = readingFixture();
    ContextTest::DirectStore variables(*context);
    // Expanding *c1 needs *c2, which needs *c1 again. "loop" closes the circle in one step, as its
    // value is an indirect reference to itself.
    variables.set("c1", "$(*c2)");
    variables.set("c2", "$(*c1)");
    variables.set("loop", "*loop");
    variables.set("self", "$(self)");
    for (const char* reference : { "*c1", "*loop" }) {
        SCOPED_TRACE(reference);
        try {
            context->valueForVariable(reference);
            FAIL() << "no exception";
        } catch (const Exception& exception) {
            // A missing variable raises an exception of the same name, so the start of the reason
            // is what identifies a cycle.
            EXPECT_EQ(exception.name(), "MacroVariableNotFoundException");
            EXPECT_TRUE(exception.reason().startsWith("Circular reference occured for macro localInVariable: "));
        }
    }
    // With "*" the value "$(self)" is expanded as a template, which asks for self while self is
    // still being resolved.
    EXPECT_THROW(context->expandMacro("$(*self)"), Exception);
    // A value holding a macro is not expanded when read plainly, so no cycle arises.
    EXPECT_EQ(context->expandMacro("$(self)"), "$(self)");
}

TEST(ActionContextReading, TimestampKeyReadsTheRootModificationTime)
{
    // The fraction .75 is there to show that timestamps are cut to whole seconds: the expected
    // value is 1700000000.
    Clock::useVirtualTime(Date::fromUnixTime(1'700'000'000.75));
    auto system = make<KPSystemActionContext>();
    auto run = make<KPRuntimeActionContext>();
    run->setParentContext(system);
    // Set on the run context, yet the variable ends up in the system context, as its timestamp
    // there shows; the "s:" prefix selects that scope through the parent link.
    run->setValueForVariable("s:greeting", "hello");
    run->setValueForVariable("plain", "x");
    EXPECT_EQ(run->valueForVariable("s:greeting.@timestamp"), Value(int64_t(1'700'000'000)));
    EXPECT_EQ(system->timestampForVariable("s:greeting"), 1'700'000'000);
    // The run scope does not track times.
    EXPECT_EQ(run->valueForVariable("plain.@timestamp"), Value(int64_t(0)));
    EXPECT_EQ(run->expandMacro("$(s:greeting.@timestamp)"), "1700000000");
    // The clock is shared by the whole process and has to be put back. EXPECT checks continue
    // after a failure and still get here; an ASSERT placed above would return early and leave
    // later tests on virtual time.
    Clock::useSystemTime();
}

TEST(ActionContextReading, ChainLookupAndScopePrefixes)
{
    auto outer = make<KPActionContext>();
    ContextTest::DirectStore(*outer).set("shared", "outer");
    ContextTest::DirectStore(*outer).set("only", "outer-only");
    auto inner = make<KPActionContext>();
    inner->setParentContext(outer);
    // The nearest scope wins, so this value hides the outer one for inner, while outer keeps its
    // own.
    ContextTest::DirectStore(*inner).set("shared", "inner");
    EXPECT_EQ(inner->valueForVariable("shared"), Value("inner"));
    EXPECT_EQ(inner->valueForVariable("only"), Value("outer-only"));
    EXPECT_EQ(outer->valueForVariable("shared"), Value("outer"));

    // The first separator decides, whether ":" or "__": "s:sec:key" gives "s" and "f__a:b" gives
    // "f".
    struct Case {
        const char* name;
        const char* prefix;
    } prefixes[]
        = { { "a:x", "a" }, { "a__x", "a" }, { "x", nullptr }, { "s:sec:key", "s" }, { "f__a:b", "f" }, { ":x", "" } };
    for (const auto& c : prefixes) {
        SCOPED_TRACE(c.name);
        String prefix = KPActionContext::prefixForVariable(c.name);
        // nullptr in the table means no prefix at all, which is a null string and differs from the
        // empty prefix of ":x".
        if (c.prefix)
            EXPECT_EQ(prefix, String(c.prefix));
        else
            EXPECT_TRUE(prefix.isNull());
    }
}

TEST(ActionContextReading, NameHelpers)
{
    // Converts the parts to standard strings so that they can be compared with a plain vector.
    auto split = [](const char* path) {
        std::vector<std::string> parts;
        for (const auto& part : KPActionContext::splitVariables(path))
            parts.push_back(part.utf8());
        return parts;
    };
    EXPECT_EQ(split("a.b.c"), (std::vector<std::string> { "a", "b", "c" }));
    // A dot inside brackets does not split, whether the index is quoted or not, and a trailing dot
    // adds no empty part.
    EXPECT_EQ(split("m[\"x.y\"].c"), (std::vector<std::string> { "m[\"x.y\"]", "c" }));
    EXPECT_EQ(split("m[b.c].d"), (std::vector<std::string> { "m[b.c]", "d" }));
    EXPECT_EQ(split("a."), (std::vector<std::string> { "a" }));
    EXPECT_TRUE(split("").empty());

    EXPECT_EQ(KPActionContext::variableForIndexedVariable("list[2]"), "list");
    EXPECT_EQ(KPActionContext::variableForIndexedVariable("list"), "list");
    EXPECT_EQ(KPActionContext::indexForIndexedVariable("list[ 2 ]"), "2");
    EXPECT_TRUE(KPActionContext::indexForIndexedVariable("list").isNull());
    // Blanks are removed inside the name as well as around it, then the index and the rest of the
    // path are dropped.
    EXPECT_EQ(KPActionContext::rootVariable(" my list[3].name "), "mylist");
}

TEST(ActionContextReading, TextToDictionary)
{
    auto json = KPActionContext::textToDictionary("  {\"a\": 1, \"b\": [2]}");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->get("a"), Value(1));

    // In the first line the value ends at the second "=", which leaves "1". A line without a
    // separator serves as both key and value, and the carriage return after "k" is trimmed with
    // the blanks.
    auto lines = KPActionContext::textToDictionary("one = 1 = ignored\ntwo(2)\nthree\n k \r");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->get("one"), Value("1"));
    EXPECT_EQ(lines->get("two"), Value("2"));
    EXPECT_EQ(lines->get("three"), Value("three"));
    EXPECT_EQ(lines->get("k"), Value("k"));
    // A later line with the same key replaces the earlier one.
    EXPECT_EQ(KPActionContext::textToDictionary("x=1\nx=2")->get("x"), Value("2"));
    // An object that is not a map falls back to lines.
    EXPECT_EQ(KPActionContext::textToDictionary("{broken")->get("{broken"), Value("{broken"));
}
