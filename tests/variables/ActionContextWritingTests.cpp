#include "ContextTestSupport.h"
#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPVariableClass.h"
#include "runtime/Clock.h"
#include "runtime/Set.h"
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

using ContextTest::describe;

} // namespace

TEST(ActionContextWriting, PlainAssignments)
{
    auto context = make<KPActionContext>();
    EXPECT_FALSE(context->dirty());
    context->setValueForVariable("x", 1);
    EXPECT_TRUE(context->dirty());
    EXPECT_EQ(context->valueForVariable("x"), Value(1));
    // Empty text removes the variable; "-" assigns nothing; "$in" and "input" are "$current".
    context->setValueForVariable("x", "");
    EXPECT_FALSE(context->variables()->contains("x"));
    size_t count = context->variables()->count();
    context->setValueForVariable("-", 5);
    EXPECT_EQ(context->variables()->count(), count);
    context->setValueForVariable("input", "in");
    EXPECT_EQ(context->variables()->get("$current"), Value("in"));
    context->setValueForVariable("$in", {});
    EXPECT_FALSE(context->variables()->contains("$current"));

    // Lists and maps are stored as copies; the caller's object stays separate.
    auto given = list({ 1, 2 });
    context->setValueForVariable("l", given);
    given->append(3);
    EXPECT_EQ(context->valueForVariable("l").asArray()->count(), 2u);
    auto frozen = map({ { "a", 1 } }, false);
    context->setValueForVariable("m", frozen);
    ASSERT_TRUE(context->valueForVariable("m").asDictionary());
    EXPECT_TRUE(context->valueForVariable("m").asDictionary()->isMutable());
}

// A thread's run loop drops its pending work as the thread ends, after the thread's later locals are
// gone: names set by that work's destructors still reach their variables.
TEST(ActionContextWriting, NamesSetWhileAThreadEnds)
{
    // More names than a thread keeps compiled, each too long to be stored inline.
    static auto longName = [](int i) { return String::number(int64_t(i)) + " a name long enough to be kept apart"; };
    auto context = make<KPActionContext>();
    struct SetWhenDropped {
        KPActionContext* context;
        ~SetWhenDropped()
        {
            for (int i = 0; i < 12; ++i)
                context->setValueForVariable(longName(i), i);
        }
    };
    std::thread([&] {
        RunLoop& loop = RunLoop::current();
        for (int i = 0; i < 12; ++i)
            context->setValueForVariable(longName(i), -1);
        loop.post([setter = std::make_shared<SetWhenDropped>(context.get())] { });
    }).join();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(context->valueForVariable(longName(i)), Value(i)) << i;
}

TEST(ActionContextWriting, NamesNoScopeServesAreDropped)
{
    auto run = make<KPRuntimeActionContext>();
    run->setParentContext(make<KPSystemActionContext>());
    OrvexTest::LogCapture log;
    run->setValueForVariable("q:x", 1);
    EXPECT_TRUE(run->valueForVariable("q:x").isNil());
    EXPECT_FALSE(run->variables()->contains("q:x"));
    EXPECT_FALSE(run->parentContext()->variables()->contains("q:x"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(ActionContextWriting, IndexedAssignmentsTable)
{
    struct Case {
        const char* name;
        Value value;
        const char* variable;
        const char* expected;
    } cases[] = {
        { "list[1]", "B", "list", "(\n    a,\n    B,\n    c\n)" },
        { "list[0]", {}, "list", "(\n    b,\n    c\n)" },
        { "list[ 2 ]", "", "list", "(\n    a,\n    b\n)" },
        { "list[i]", "I", "list", "(\n    a,\n    I,\n    c\n)" },
        { "list[[who]]", "W", "list", "(\n    a,\n    W,\n    c\n)" },
        // Out of range, negative or past the end: a list never grows through an index.
        { "list[3]", "d", "list", "(\n    a,\n    b,\n    c\n)" },
        { "list[-1]", "d", "list", "(\n    a,\n    b,\n    c\n)" },
        { "list[[nobody]]", "d", "list", "(\n    a,\n    b,\n    c\n)" },
        // Maps: quoted keys or the text of a variable's value; an unset variable becomes a map.
        { "map[\"k\"]", "new", "map", "{\n    k = new;\n}" },
        { "map[key]", "viaVariable", "map", "{\n    k = viaVariable;\n}" },
        { "map[i]", 5, "map", "{\n    k = v;\n    1 = 5;\n}" },
        { "map[\"k\"]", {}, "map", "{\n}" },
        { "fresh[\"a\"]", 1, "fresh", "{\n    a = 1;\n}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = make<KPActionContext>();
        context->setValueForVariable("list", list({ "a", "b", "c" }));
        context->setValueForVariable("map", map({ { "k", "v" } }));
        context->setValueForVariable("i", 1);
        context->setValueForVariable("who", "b");
        context->setValueForVariable("key", "k");
        context->setValueForVariable(c.name, c.value);
        EXPECT_EQ(describe(context->valueForVariable(c.variable)), c.expected);
    }
}

TEST(ActionContextWriting, ContainersWithoutKeyedEntriesFailWithALogLine)
{
    auto context = make<KPActionContext>();
    ContextTest::DirectStore(*context).set("frozen", list({ 1, 2 }, false));
    ContextTest::DirectStore(*context).set("text", "abc");
    OrvexTest::LogCapture log;
    context->setValueForVariable("frozen[0]", 9);
    context->setValueForVariable("text[\"k\"]", 9);
    context->setValueForVariable("map[nokey]", 9);
    EXPECT_EQ(describe(context->valueForVariable("frozen")), "(\n    1,\n    2\n)");
    EXPECT_EQ(context->valueForVariable("text"), Value("abc"));
    EXPECT_FALSE(context->variables()->contains("map"));
    size_t exceptions = 0;
    for (const auto& line : log.lines())
        exceptions += line.startsWith("Exception occurred: ");
    EXPECT_EQ(exceptions, 3u);
}

TEST(ActionContextWriting, DottedAssignments)
{
    auto run = make<KPRuntimeActionContext>();
    run->setValueForVariable("person", map({ { "name", "Ann" } }));
    run->setValueForVariable("person.name", "Zed");
    EXPECT_EQ(run->valueForVariable("person.name"), Value("Zed"));
    run->setValueForVariable("people", list({ map({ { "name", "A" } }), map({ { "name", "B" } }) }));
    run->setValueForVariable("people[1].name", "C");
    EXPECT_EQ(run->valueForVariable("people[1].name"), Value("C"));

    // A text cannot take keyed assignments.
    OrvexTest::LogCapture log;
    run->setValueForVariable("title", "text");
    run->setValueForVariable("title.length", 3);
    EXPECT_TRUE(log.contains("Unable to update variable: title.length"));

    // A value of the wrong type for a declared property is refused and reported in "$errors".
    run->setValueForVariable("type", KPVariableClass::variableClass(nullptr, &Classes::NSString()));
    run->setValueForVariable("type.elementClassName", 5);
    auto errors = run->valueForVariable("$errors").asRef<Array>();
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->count(), 1u);
    EXPECT_EQ(run->valueForVariable("type.elementClassName"), Value("NSString"));
    run->setValueForVariable("type.elementClassName", "NSNumber");
    EXPECT_EQ(run->valueForVariable("type.elementClassName"), Value("NSNumber"));
}

TEST(ActionContextWriting, DottedAssignmentIntoAnOuterScopeMarksThatScope)
{
    Clock::useVirtualTime(Date::fromUnixTime(1'800'000'000));
    auto system = make<KPSystemActionContext>();
    auto run = make<KPRuntimeActionContext>();
    run->setParentContext(system);
    run->setValueForVariable("s:cfg", map({ { "a", 1 } }));
    system->setDirty(false);
    system->setVariableTimestamps(nullptr);

    run->setValueForVariable("s:cfg.a", 2);
    EXPECT_EQ(system->valueForVariable("s:cfg.a"), Value(2));
    // The system scope holds the changed map: it must save it and know when it changed.
    EXPECT_TRUE(system->dirty());
    EXPECT_EQ(system->timestampForVariable("s:cfg"), 1'800'000'000);
    Clock::useSystemTime();
}

TEST(ActionContextWriting, AssignmentsGoToTheScopeThatServesThePrefix)
{
    auto system = make<KPSystemActionContext>();
    auto run = make<KPRuntimeActionContext>();
    run->setParentContext(system);
    run->setValueForVariable("s:list", list({ "x", "y" }));
    run->setValueForVariable("i", 1);
    // The index variable lives in the run, the list in the system scope.
    run->setValueForVariable("s:list[i]", "Y");
    EXPECT_EQ(describe(system->valueForVariable("s:list")), "(\n    x,\n    Y\n)");
    run->setValueForVariable("s:map[\"k\"]", 1);
    EXPECT_EQ(system->valueForVariable("s:map.k"), Value(1));
    EXPECT_FALSE(run->variables()->contains("s:list"));
    // The run records every name assigned through it, wherever it was stored.
    auto changed = run->changedVariables();
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->contains("s:list[i]"));
    EXPECT_TRUE(changed->contains("i"));
}
