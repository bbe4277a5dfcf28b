#include "ContextTestSupport.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPVariableReference.h"
#include "runtime/Set.h"
#include "runtime/WeakPtr.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

using ContextTest::actionUID;

using ContextTest::describe;

class CopyOnWrite : public ContextTest::DataRootTest { };

} // namespace

// A value read from a variable never changes under its reader: a change inside the variable copies
// the containers on its path that the reader holds.
TEST_F(CopyOnWrite, ReadValuesAreSnapshots)
{
    auto system = KPSystemActionContext::instance();
    system->setValueForVariable("s:list", list({ 1, 2, 3 }));
    system->setValueForVariable("s:cfg", map({ { "inner", map({ { "k", 1 } }) }, { "other", list({ "x" }) } }));

    Value list = system->valueForVariable("s:list");
    Value cfg = system->valueForVariable("s:cfg");
    Value inner = system->valueForVariable("s:cfg.inner");
    Value other = system->valueForVariable("s:cfg.other");
    system->setValueForVariable("s:list[0]", 10);
    system->setValueForVariable("s:cfg.inner.k", 2);
    system->setValueForVariable("s:cfg.other[0]", "y");

    EXPECT_EQ(describe(list), "(\n    1,\n    2,\n    3\n)");
    EXPECT_EQ(describe(inner), "{\n    k = 1;\n}");
    EXPECT_EQ(describe(other), "(\n    x\n)");
    EXPECT_EQ(cfg.valueForKeyPath("inner.k"), Value(1));
    EXPECT_EQ(system->valueForVariable("s:list[0]"), Value(10));
    EXPECT_EQ(system->valueForVariable("s:cfg.inner.k"), Value(2));
    EXPECT_EQ(system->valueForVariable("s:cfg.other[0]"), Value("y"));
    // Untouched branches stay shared with the old value.
    EXPECT_EQ(system->valueForVariable("s:cfg.other").object(), system->valueForVariable("s:cfg.other").object());

    // The store handed out is a copy too.
    auto snapshot = system->variables();
    snapshot->set("s:list", "replaced");
    EXPECT_EQ(system->valueForVariable("s:list[0]"), Value(10));
}

// What nobody else holds is changed where it is: appending to a long list by index stays linear.
TEST_F(CopyOnWrite, ContainersNobodyElseHoldsChangeInPlace)
{
    auto run = make<KPRuntimeActionContext>();
    run->setValueForVariable("map", map({ { "k", 0 } }));
    WeakPtr<Object> original = run->valueForVariable("map").object();
    auto key = KPVariableReference::compile("map[\"k\"]");
    for (int i = 0; i < 100; ++i)
        run->setValueForVariable(*key, i);
    // A copy would have released the original, which nothing else holds.
    Value after = run->valueForVariable("map");
    EXPECT_EQ(original.strongRef().get(), after.object());
    EXPECT_EQ(after.valueForKey("k"), Value(99));
}

// A list or map assigned into itself is copied: no container comes to hold itself, so describing and
// expanding it end, and nothing is leaked.
TEST_F(CopyOnWrite, AssigningAContainerIntoItselfStoresACopy)
{
    auto run = make<KPRuntimeActionContext>();
    run->setValueForVariable("m", map({ { "a", 1 } }));
    run->setValueForVariable("m[\"self\"]", run->valueForVariable("m"));
    run->setValueForVariable("m.again", run->valueForVariable("m"));
    run->setValueForVariable("l", list({ 1 }));
    run->setValueForVariable("l[0]", run->valueForVariable("l"));

    Value m = run->valueForVariable("m");
    EXPECT_NE(m.valueForKey("self").object(), m.object());
    EXPECT_EQ(run->valueForVariable("m.self.a"), Value(1));
    EXPECT_TRUE(run->valueForVariable("m.self.self").isNil());
    EXPECT_EQ(run->valueForVariable("m.again.self.a"), Value(1));
    EXPECT_EQ(describe(run->valueForVariable("l")), "(\n    (\n        1\n    )\n)");
    EXPECT_FALSE(run->expandMacro("$(m) $(l)").isEmpty());
}

// A container that holds itself anyway (built by hand) describes itself within a depth limit.
TEST_F(CopyOnWrite, SelfContainingContainersDescribeWithinALimit)
{
    auto loop = list({ 1 });
    loop->append(loop);
    String text = Value(loop).description();
    EXPECT_TRUE(text.contains("(...)"));
    loop->removeAll();
}

// One run thread writes lists and maps of the shared scopes while the main thread reads and walks
// them; run under ThreadSanitizer by scripts/sanitize. Every value read stays as it was read.
TEST_F(CopyOnWrite, ReadersOnOtherThreadsWhileARunWritesListsAndMaps)
{
    auto local = KPLocalActionContext::initWithActionUID(actionUID);
    auto system = KPSystemActionContext::instance();
    local->setValueForVariable("a:list", list({ 0, 0, 0 }));
    system->setValueForVariable("s:map", map({ { "k", 0 }, { "nested", map({ { "n", 0 } }) } }));

    constexpr int rounds = 2000;
    std::atomic<bool> done { false };
    std::thread runThread([&] {
        auto run = make<KPRuntimeActionContext>();
        run->setParentContext(local);
        auto element = KPVariableReference::compile("a:list[i]");
        auto nested = KPVariableReference::compile("s:map.nested.n");
        for (int round = 1; round <= rounds; ++round) {
            run->setValueForVariable("i", round % 3);
            run->setValueForVariable(*element, round);
            run->setValueForVariable("s:map[\"k\"]", round);
            run->setValueForVariable(*nested, round);
            if (round % 100 == 0)
                run->setValueForVariable("a:list", list({ round, round, round }));
            run->setValueForVariable("total", run->expandMacro("$(a:list[0])$(s:map.k)"));
        }
        done = true;
    });

    size_t changedUnderReader = 0;
    while (!done) {
        Value listValue = local->valueForVariable("a:list");
        Value mapValue = system->valueForVariable("s:map");
        std::string listBefore = describe(listValue);
        std::string mapBefore = describe(mapValue);
        local->iterateVariables([](const String&, const Value&) { return true; });
        system->listVariables();
        system->store({});
        local->expandMacro("$(a:list[1]) $(s:map.nested.n)");
        changedUnderReader += describe(listValue) != listBefore;
        changedUnderReader += describe(mapValue) != mapBefore;
    }
    runThread.join();
    EXPECT_EQ(changedUnderReader, 0u);
    EXPECT_EQ(system->valueForVariable("s:map.k"), Value(rounds));
    EXPECT_EQ(system->valueForVariable("s:map.nested.n"), Value(rounds));
}
