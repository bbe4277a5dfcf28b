#include "ContextTestSupport.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPMacroText.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPVariableReference.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Set.h"
#include "utilities/KPValueHolder.h"
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

using ContextTest::actionUID;

// A holder whose loaded value is a map; raw reads give the holder itself.
class MapHolder final : public KPValueHolder {
    ORVEX_OBJECT(MapHolder, KPValueHolder)
public:
    Value value() const override { return map({ { "name", "Loaded" } }); }
    String description() const override { return "holder"; }
};

class CompiledReferences : public ContextTest::DataRootTest {
protected:
    void SetUp() override
    {
        DataRootTest::SetUp();
        Clock::useVirtualTime(Date::fromUnixTime(1'700'000'000));
        m_local = KPLocalActionContext::initWithActionUID(actionUID);
        m_run = make<KPRuntimeActionContext>();
        m_run->setParentContext(m_local);
        auto& run = *m_run;
        run.setValueForVariable("name", "Ann");
        run.setValueForVariable("ref", "name");
        run.setValueForVariable("i", 1);
        run.setValueForVariable("who", "Bob");
        run.setValueForVariable("list", list({ "a", "b", "c" }));
        run.setValueForVariable(
            "people", list({ map({ { "name", "Ann" }, { "age", 30 } }), map({ { "name", "Bob" }, { "age", 40 } }) }));
        run.setValueForVariable("holders", list({ make<MapHolder>() }));
        run.setValueForVariable("$current", "current");
        run.setValueForVariable("a:count", 7);
        run.setValueForVariable("f:shared", "family");
        run.setValueForVariable("s:greeting", "hello");
        run.setValueForVariable("s:cfg", map({ { "k", "v" } }));
    }
    void TearDown() override
    {
        Clock::useSystemTime();
        DataRootTest::TearDown();
    }

    RefPtr<KPLocalActionContext> m_local;
    RefPtr<KPRuntimeActionContext> m_run;
};

} // namespace

ORVEX_DEFINE_CLASS(MapHolder, b.conforms(KPSerializableProtocols::serializable))

// Every kind of reference read on the chain run -> local -> family -> system, once by its text and once
// compiled: the two agree, and a compiled reference gives the same answer each time it is used.
TEST_F(CompiledReferences, ReadsAgreeWithTheText)
{
    struct Case {
        const char* reference;
        Value expected;
    } cases[] = {
        { "name", "Ann" },
        { " name ", "Ann" },
        { "missing|name", "Ann" },
        { "missing | nothing", {} },
        { "*ref", "Ann" },
        { "$in", "current" },
        { "input", "current" },
        { "$out", "current" },
        { "list[i]", "b" },
        { "list[ 2 ]", "c" },
        { "list[9]", {} },
        { "people[name=who].age", 40 },
        { "people[name=\"Ann\"].age", 30 },
        { "people[1].name", "Bob" },
        { "a:count", 7 },
        { "a__count", 7 },
        { "f:shared", "family" },
        { "f__shared", "family" },
        { "s:greeting", "hello" },
        { "s__greeting", "hello" },
        { "s:cfg.k", "v" },
        { "s:cfg[\"k\"]", "v" },
        { "s:greeting.@timestamp", int64_t(1'700'000'000) },
        { "name.@timestamp", int64_t(0) },
        { "q:unserved", {} },
        { "-", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        auto compiled = KPVariableReference::compile(c.reference);
        EXPECT_EQ(m_run->valueForVariable(c.reference), c.expected);
        EXPECT_EQ(m_run->valueForVariable(*compiled), c.expected);
        EXPECT_EQ(m_run->valueForVariable(*compiled), c.expected);
    }
}

TEST_F(CompiledReferences, RawReadsKeepHoldersAndOthersLoadThem)
{
    auto element = KPVariableReference::compile("holders[0]");
    auto raw = KPVariableReference::compile("~holders[0]");
    EXPECT_TRUE(m_run->valueForVariable(*element, {}, false).asDictionary());
    EXPECT_TRUE(m_run->valueForVariable(*raw, {}, false).as<MapHolder>());
    // Whole reads are raw unless asked otherwise.
    EXPECT_TRUE(m_run->valueForVariable(*element).as<MapHolder>());
    EXPECT_EQ(m_run->expandMacro("$(holders[0].name)"), "Loaded");
}

TEST_F(CompiledReferences, AssignmentsAndMacrosThroughCompiledForms)
{
    auto n = KPVariableReference::compile("n");
    auto localList = KPVariableReference::compile("a:list[1]");
    auto increment = KPMacroText::compile("$(n)+1 and $(a:list[1]=none)");
    m_run->setValueForVariable(*n, 41);
    EXPECT_EQ(m_run->expandMacro(*increment), "41+1 and none");
    m_run->setValueForVariable("a:list", list({ "x", "y" }));
    m_run->setValueForVariable(*localList, "Y");
    EXPECT_EQ(m_run->expandMacro(*increment), "41+1 and Y");
    EXPECT_EQ(m_local->valueForVariable(*localList), Value("Y"));
    // The run records the names as written, whatever scope stored them.
    auto changed = m_run->changedVariables();
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->contains("n"));
    EXPECT_TRUE(changed->contains("a:list[1]"));

    // One compiled reference serves any context: another run keeps its own n.
    auto other = make<KPRuntimeActionContext>();
    other->setValueForVariable(*n, 1);
    EXPECT_EQ(other->valueForVariable(*n), Value(1));
    EXPECT_EQ(m_run->valueForVariable(*n), Value(41));
}

// The run's thread writes its plain values by the same rules as any other write: the scope that
// serves the prefix stores the name, the run's own names reach their fields, empty text removes, the
// scope becomes dirty and the name is recorded; another thread's write reaches the same store.
TEST_F(CompiledReferences, TheRunThreadsPlainWritesKeepTheRules)
{
    struct Case {
        const char* name;
        Value value;
        Value expected;
        bool inRun;
        bool inLocal;
        // The scopes the write makes dirty.
        bool runDirty;
        bool localDirty;
    } cases[] = {
        { "n", 5, 5, true, false, true, false },
        { "a:x", 3, 3, false, true, false, true },
        { "name", "", {}, false, false, true, false },
        { "list", 1, 1, true, false, true, false },
        { "$currentTaskIndex", 4, 4, false, false, false, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        m_run->setDirty(false);
        m_local->setDirty(false);
        m_run->setValueForVariable(*KPVariableReference::compile(test.name), test.value);
        EXPECT_EQ(m_run->valueForVariable(test.name), test.expected);
        EXPECT_EQ(m_run->variables()->contains(test.name), test.inRun);
        EXPECT_EQ(m_local->variables()->contains(test.name), test.inLocal);
        EXPECT_EQ(m_run->dirty(), test.runDirty);
        EXPECT_EQ(m_local->dirty(), test.localDirty);
        auto changed = m_run->changedVariables();
        ASSERT_TRUE(changed);
        EXPECT_TRUE(changed->contains(test.name));
    }
    EXPECT_EQ(m_run->currentTaskIndex(), 4);

    std::thread other([run = m_run] { run->setValueForVariable(*KPVariableReference::compile("fromOther"), 2); });
    other.join();
    EXPECT_EQ(m_run->valueForVariable("fromOther"), Value(2));
    EXPECT_TRUE(m_run->changedVariables()->contains("fromOther"));
}

// A name written with "__" is stored under its ":" form, where reads look for it.
TEST_F(CompiledReferences, AssignmentsWithTheAlternativeSeparatorAreReadBack)
{
    m_run->setValueForVariable("a__written", 1);
    m_run->setValueForVariable("s__written", 2);
    EXPECT_EQ(m_run->valueForVariable("a__written"), Value(1));
    EXPECT_EQ(m_run->valueForVariable("a:written"), Value(1));
    EXPECT_EQ(m_run->valueForVariable("s__written"), Value(2));
    EXPECT_TRUE(m_local->variables()->contains("a:written"));
    EXPECT_FALSE(m_local->variables()->contains("a__written"));
}

// A name is looked up only in the scopes that serve its prefix: what the outer scopes keep of their own
// under names without a prefix ("$uid") is not read through a run.
TEST_F(CompiledReferences, NamesWithoutPrefixStayInTheRun)
{
    Value localUID = m_local->valueForVariable("$uid");
    ASSERT_TRUE(localUID.isString());
    EXPECT_NE(m_run->valueForVariable("$uid"), localUID);
    ContextTest::DirectStore(*m_local).set("leftOver", "local");
    EXPECT_TRUE(m_run->valueForVariable("leftOver").isNil());
    // Read from the local context itself, where no scope serves such names, the chain is walked.
    EXPECT_EQ(m_local->valueForVariable("leftOver"), Value("local"));
    EXPECT_TRUE(m_run->valueForVariable("$nextTask").isNil());
}

// A name that a scope of the chain computes is read from it, not from a store that holds the name too:
// the run's own fields, and a provider added after the name was read from the store. Other names that
// start with "$" are read from the store. The run thread and any other thread read the same.
TEST_F(CompiledReferences, ComputedNamesComeBeforeStoredOnes)
{
    ContextTest::DirectStore(*m_run).set("$currentTaskIndex", 9);
    ContextTest::DirectStore(*m_run).set("late", "stored");
    ContextTest::DirectStore(*m_run).set("$stored", "dollar");
    m_run->setCurrentTaskIndex(4);
    auto late = KPVariableReference::compile("late");
    EXPECT_EQ(m_run->valueForVariable(*late), Value("stored"));
    auto provider = map({ { "k", "v" } });
    m_run->addDynamicVariable(provider, "late");

    struct Case {
        const char* name;
        Value expected;
    } cases[] = {
        { "$currentTaskIndex", 4 },
        { "$nextTask", {} },
        { "$stored", "dollar" },
        { "late", provider },
        { "name", "Ann" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto reference = KPVariableReference::compile(test.name);
        EXPECT_EQ(m_run->valueForVariable(*reference), test.expected);
        Value fromOther;
        std::thread other([&] { fromOther = m_run->valueForVariable(*reference); });
        other.join();
        EXPECT_EQ(fromOther, test.expected);
    }
    EXPECT_EQ(m_run->valueForVariable(*KPVariableReference::compile("late.k")), Value("v"));
}

// A name that the run does not hold is read from whichever outer scope of its chain serves it (a plain
// scope serves names without a prefix, every scope those of a prefix nobody serves), also when that
// scope took it after the run had looked for the name and found it nowhere, and not once it is gone.
TEST_F(CompiledReferences, OuterNamesAreFoundOnceTheyAppear)
{
    auto outer = make<KPActionContext>();
    auto run = make<KPRuntimeActionContext>();
    run->setParentContext(outer);
    run->setValueForVariable("own", 1);
    for (const char* prefix : { "", "q:" }) {
        for (int k = 0; k < 8; ++k) {
            String name = String(prefix) + "late" + String::number(int64_t(k));
            SCOPED_TRACE(name.utf8());
            auto reference = KPVariableReference::compile(name);
            EXPECT_TRUE(run->valueForVariable(*reference).isNil());
            ContextTest::DirectStore(*outer).set(name, k);
            EXPECT_EQ(run->valueForVariable(*reference), Value(k));
            ContextTest::DirectStore(*outer).set(name, Value());
            EXPECT_TRUE(run->valueForVariable(*reference).isNil());
        }
    }
    EXPECT_EQ(run->valueForVariable(*KPVariableReference::compile("own")), Value(1));
}

// The name that screens of outside names decide on is the variable an assignment of the text changes,
// however it is padded or spelled.
TEST_F(CompiledReferences, TheAssignedVariableIsTheOneAnAssignmentChanges)
{
    struct Case {
        const char16_t* text;
        const char* key;
    } cases[] = {
        { u" who\u00A0", "who" },
        { u"\u3000a__count", "a:count" },
        { u"\ta:count ", "a:count" },
        { u" $in ", "$current" },
        { u"list[0] ", "list" },
        { u" people[0].name", "people" },
        { u"s__cfg.k", "s:cfg" },
        { u" - ", nullptr },
        { u" ", nullptr },
    };
    int64_t mark = 0;
    for (const auto& c : cases) {
        String text(c.text);
        SCOPED_TRACE(text.utf8());
        String key = KPVariableReference::assignedVariable(text);
        EXPECT_EQ(key, c.key ? String(c.key) : String());
        if (!c.key)
            continue;
        String before = m_run->valueForVariable(key).description();
        m_run->setValueForVariable(text, Value(++mark));
        EXPECT_NE(m_run->valueForVariable(key).description(), before);
    }
}
