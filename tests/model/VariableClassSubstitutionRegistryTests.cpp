/*
 * Checks where a registry of learnt variable classes files an entry, who can find it again, how it
 * is saved in the user defaults and what is forgotten when an action is removed. A name's prefix,
 * the action, the workflow and the task index together choose one of five maps: system, family,
 * action, workflow or task. Registering also saves, so tests read the stored dictionary or load a
 * second registry without a separate save call. The fixture points the home folder at a temporary
 * directory before the registry is created. The removal test also swaps a class in the runtime's
 * shared class table for its duration.
 */
#include "defaults/UserDefaults.h"
#include "engine/KPTasks.h"
#include "model/KPVariableClass.h"
#include "model/KPVariableClassSubstitutionRegistry.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace Orvex;

namespace {

// What the registry reads of an action and of a workflow: their keys.
class RegistryTestAction : public Object {
    ORVEX_OBJECT(RegistryTestAction, Object)
public:
    RegistryTestAction() = default;
    RegistryTestAction(String uid, String family) : m_uid(std::move(uid)), m_family(std::move(family)) { }
    String uid() const { return m_uid; }
    void setUid(String uid) { m_uid = std::move(uid); }
    String family() const { return m_family; }
    void setFamily(String family) { m_family = std::move(family); }

private:
    String m_uid;
    String m_family;
};

// Offers nothing but a uid. A default-constructed one has a null uid, which the key test uses for
// the case where no key can be built.
class RegistryTestWorkflow final : public Object {
    ORVEX_OBJECT(RegistryTestWorkflow, Object)
public:
    RegistryTestWorkflow() = default;
    explicit RegistryTestWorkflow(String uid) : m_uid(std::move(uid)) { }
    String uid() const { return m_uid; }
    void setUid(String uid) { m_uid = std::move(uid); }

private:
    String m_uid;
};

// Stands for the store's action class, registered under its runtime name only while a test needs it.
ClassInfo& standInActionClass()
{
    // The class description is built once, on the first call, with the test action as its parent.
    // Building it does not register it; the removal test does that explicitly.
    static ClassInfo info("KPAction", &RegistryTestAction::staticClass());
    return info;
}

// Its runtime parent is the description named KPAction, while its C++ parent is
// RegistryTestAction. The two chains differ, which is why the class functions are written by hand
// here instead of through the macro.
class StandInAction final : public RegistryTestAction {
public:
    using RegistryTestAction::RegistryTestAction;
    static ClassInfo& staticClass()
    {
        static ClassInfo info("RegistryStandInAction", &standInActionClass());
        return info;
    }
    // Without this override an object would report the class of RegistryTestAction, and a check
    // for KPAction by runtime class would fail.
    const ClassInfo& classInfo() const override { return staticClass(); }
};

// gtest builds a new fixture for each test, so every test starts with its own directory, an empty
// registry and the same four actions.
class Registry : public testing::Test {
protected:
    Registry() : m_home("ORVEX_HOME", m_root.path().string()) { }

    // Builds a type with an element class and no collection class, which is enough wherever a test
    // only needs to tell one learnt type from another.
    static RefPtr<KPVariableClass> type(const char* elementClass)
    {
        return KPVariableClass::variableClass(nullptr, ClassInfo::named(elementClass));
    }
    // Reads the saved dictionary anew on each call, so a result taken before a later registration
    // should not be relied on to show it.
    static RefPtr<Dictionary> stored()
    {
        return UserDefaults::standardUserDefaults()->dictionaryForKey(
            KPVariableClassSubstitutionRegistry::userDefaultsKey);
    }

    // Members are initialised in the order they are declared, so the directory exists before the
    // environment variable names it, and both come before the registry. Keep this order when
    // adding members.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_home;
    RefPtr<KPVariableClassSubstitutionRegistry> registry = make<KPVariableClassSubstitutionRegistry>();
    // A-1 and A-2 share family F, A-3 has family G and A-4 has a null family. The lookup tests
    // need all three relations: same family, other family and none.
    RefPtr<RegistryTestAction> first = make<RegistryTestAction>("A-1", "F");
    RefPtr<RegistryTestAction> sameFamily = make<RegistryTestAction>("A-2", "F");
    RefPtr<RegistryTestAction> otherFamily = make<RegistryTestAction>("A-3", "G");
    RefPtr<RegistryTestAction> noFamily = make<RegistryTestAction>("A-4", String());
};

} // namespace

ORVEX_DEFINE_CLASS(RegistryTestAction, b.property<&RegistryTestAction::uid, &RegistryTestAction::setUid>("uid");
                   b.property<&RegistryTestAction::family, &RegistryTestAction::setFamily>("family"))
ORVEX_DEFINE_CLASS(RegistryTestWorkflow, b.property<&RegistryTestWorkflow::uid, &RegistryTestWorkflow::setUid>("uid"))

TEST_F(Registry, KeysJoinUidsWithoutSeparator)
{
    // The action uid comes first, then the workflow uid, then the task index. Saved entries are
    // found by these strings, so another order would orphan them.
    auto workflow = make<RegistryTestWorkflow>("main");
    EXPECT_EQ(registry->workflowKey(workflow.get(), first.get()), "A-1main");
    EXPECT_EQ(registry->workflowKey("W7", first.get()), "A-1W7");
    EXPECT_EQ(registry->taskKey(12, workflow.get(), first.get()), "A-1main12");
    // Index 0 is a real task and adds its digit: "A-1W7" becomes "A-1W70". Only the negative index
    // below stands for no task, so a test for zero would be wrong.
    EXPECT_EQ(registry->taskKey(0, "W7", first.get()), "A-1W70");
    // No workflow uid, no task index or no action uid: no key.
    EXPECT_TRUE(registry->workflowKey(make<RegistryTestWorkflow>().get(), first.get()).isNull());
    EXPECT_TRUE(registry->taskKey(3, nullptr, first.get()).isNull());
    EXPECT_TRUE(registry->taskKey(-1, "W7", first.get()).isNull());
    EXPECT_TRUE(registry->workflowKey("W7", make<RegistryTestAction>().get()).isNull());

    // Workflows give their uid by type: "main", "installation", ... else their own.
    auto tasks = make<KPTasks>();
    // Type 4 gives the fixed word "installation" without a uid being set. Type 2 has no such word,
    // so the workflow's own uid is used in the key.
    tasks->setTasksType(4);
    EXPECT_EQ(registry->taskKey(2, tasks.get(), first.get()), "A-1installation2");
    tasks->setTasksType(2);
    tasks->setUid("custom-W");
    EXPECT_EQ(registry->workflowKey(tasks.get(), first.get()), "A-1custom-W");
}

TEST_F(Registry, RecordingScopes)
{
    // Where each recording lands: which map, under which key.
    struct Case {
        // A null workflow or an index of -1 means that this level is absent. A null key marks the
        // system map, which holds variables directly, with no level of owners in between.
        const char* variable;
        RegistryTestAction* action;
        const char* workflow;
        int32_t taskIndex;
        const char* map;
        const char* key;
    } cases[] = {
        { "s:city", first.get(), "W", 2, "systemSubstitution", nullptr },
        { "f:token", first.get(), "W", 2, "actionFamilySubstitution", "F" },
        { "$in", first.get(), "W", 3, "taskSubstitution", "A-1W3" },
        { "input", first.get(), "W", 0, "taskSubstitution", "A-1W0" },
        { "$in", first.get(), "W", -1, "workflowSubstitution", "A-1W" },
        { "$in", first.get(), nullptr, 3, "actionSubstitution", "A-1" },
        { "action_in", first.get(), "W", -1, "actionSubstitution", "A-1" },
        { "$action_in", first.get(), "W", 4, "actionSubstitution", "A-1" },
        { "a:x", first.get(), "W", -1, "actionSubstitution", "A-1" },
        { "l__x", first.get(), "W", -1, "actionSubstitution", "A-1" },
        { "x", first.get(), "W", -1, "workflowSubstitution", "A-1W" },
        { "x", first.get(), nullptr, -1, "actionSubstitution", "A-1" },
    };
    // Take "$in" of action A-1: with workflow W and task 3 it lands under "A-1W3", with no task
    // under "A-1W", and with no workflow under "A-1" even though a task index is given. Names such
    // as "a:x" or "action_in" go to the action whatever else is passed.
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.variable) + " " + (c.workflow ? c.workflow : "-") + " " + std::to_string(c.taskIndex));
        // Hides the fixture's registry on purpose: with a new one per case, entries of earlier
        // cases cannot make a wrong map look right.
        auto registry = make<KPVariableClassSubstitutionRegistry>();
        auto learnt = type("UIColor");
        registry->registerSubstituteVariableClass(
            learnt, c.variable, c.action, c.workflow ? String(c.workflow) : String(), c.taskIndex);
        RefPtr<Dictionary> record = registry->store({});
        // Two entries are the class name and one map. This also proves that the variable was filed
        // in a single place and that empty maps are not written.
        ASSERT_EQ(record->count(), 2u) << record->description().utf8();
        auto* map = record->get(c.map).asDictionary();
        ASSERT_TRUE(map) << record->description().utf8();
        // The other maps need one more step, from the owner's key to that owner's variables.
        auto* scope = c.key ? map->get(c.key).asDictionary() : map;
        ASSERT_TRUE(scope);
        EXPECT_EQ(scope->get(c.variable).asDictionary()->get("elementClassName"), Value("UIColor"));
        // The place it was recorded for finds it again.
        EXPECT_EQ(registry->substituteVariableClass(
                      c.variable, c.action, c.workflow ? String(c.workflow) : String(), c.taskIndex),
            learnt);
    }

    // A family variable of an action without family is not recorded, yet the registry is still saved.
    registry->registerSubstituteVariableClass(type("NSURL"), "f:token", noFamily.get(), String(), -1);
    ASSERT_TRUE(stored());
    // The single entry is the class name. The cases above saved registries with maps, so this also
    // shows that a save replaces the earlier content instead of merging with it.
    EXPECT_EQ(stored()->count(), 1u);
    EXPECT_EQ(registry->substituteVariableClass("f:token", noFamily.get(), String(), -1), nullptr);
}

// Records one variable per scope and then asks from different places, to show which actions,
// workflows and tasks can see it.
TEST_F(Registry, LookupOrderAndVisibility)
{
    auto workflow = make<RegistryTestWorkflow>("W");
    auto color = type("UIColor");
    auto url = type("NSURL");
    auto number = type("NSNumber");

    registry->registerSubstituteVariableClass(color, "s:x", first.get(), workflow.get(), -1);
    registry->registerSubstituteVariableClass(url, "f:x", first.get(), workflow.get(), -1);
    // Filed under "A-1W3". Asking for task 2 builds "A-1W2" and finds nothing, and A-2 in the same
    // workflow builds "A-2W3", so family ties do not help here.
    registry->registerSubstituteVariableClass(number, "$in", first.get(), workflow.get(), 3);
    registry->registerSubstituteVariableClass(url, "a:s:x", first.get(), nullptr, -1);

    struct Case {
        const char* variable;
        RegistryTestAction* action;
        RegistryTestWorkflow* workflow;
        int32_t taskIndex;
        // Null means that the lookup must find nothing, which is as much a part of the rule as the
        // hits.
        RefPtr<KPVariableClass> expected;
    } cases[] = {
        // A system entry is seen from any action.
        { "s:x", otherFamily.get(), nullptr, -1, color },
        // A family entry from every action of the family and no other.
        { "f:x", sameFamily.get(), nullptr, -1, url },
        { "f:x", otherFamily.get(), nullptr, -1, nullptr },
        { "f:x", noFamily.get(), nullptr, -1, nullptr },
        // A task entry only from its task, never from the path walker (no workflow, no task).
        { "$in", first.get(), workflow.get(), 3, number },
        { "$in", first.get(), workflow.get(), 2, nullptr },
        { "$in", first.get(), nullptr, -1, nullptr },
        { "$in", sameFamily.get(), workflow.get(), 3, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.action->uid().utf8() + " " + std::to_string(c.taskIndex));
        EXPECT_EQ(registry->substituteVariableClass(c.variable, c.action, c.workflow, c.taskIndex), c.expected);
    }

    // A name recorded for the system and for an action: the system entry wins.
    registry->registerSubstituteVariableClass(number, "s:x", nullptr, nullptr, -1);
    auto both = make<KPVariableClassSubstitutionRegistry>();
    both->registerSubstituteVariableClass(url, "y", first.get(), nullptr, -1);
    // "y" has no prefix, so registering it would never put it in the system map. The map is set
    // directly to create a clash with the entry of the action.
    both->setSystemSubstitution(Dictionary::create({ { "y", color } }));
    EXPECT_EQ(both->substituteVariableClass("y", first.get(), nullptr, -1), color);
}

TEST_F(Registry, StoredFormAndReload)
{
    registry->registerSubstituteVariableClass(type("NSURL"), "s:home", first.get(), nullptr, -1);
    RefPtr<Dictionary> record = stored();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->count(), 2u);
    // The class name has to come first in the stored form, so the entries are checked by position
    // and not only by key.
    EXPECT_EQ(record->entries()[0].first, Value("$class$"));
    EXPECT_EQ(record->entries()[0].second, Value("KPVariableClassSubstitutionRegistry"));
    EXPECT_EQ(record->entries()[1].first, Value("systemSubstitution"));
    EXPECT_EQ(record->get("systemSubstitution").asDictionary()->get("s:home").asDictionary()->get("$class$"),
        Value("KPVariableClass"));

    auto workflow = make<RegistryTestWorkflow>("main");
    // This type has a collection class as well as an element class, so the reload has to bring
    // back both.
    registry->registerSubstituteVariableClass(
        KPVariableClass::variableClass(ClassInfo::named("NSArray"), ClassInfo::named("UIColor")), "$in", first.get(),
        workflow.get(), 1);
    // Sees the last registration only because registering saved it. The lookup then rebuilds the
    // key "A-1main1" from the same action, workflow and task.
    auto loaded = KPVariableClassSubstitutionRegistry::loadFromUserDefaults();
    ASSERT_TRUE(loaded);
    auto found = loaded->substituteVariableClass("$in", first.get(), workflow.get(), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->collectionClass(), ClassInfo::named("NSArray"));
    EXPECT_EQ(found->elementClass(), ClassInfo::named("UIColor"));
    // The loaded maps take new entries.
    loaded->registerSubstituteVariableClass(type("NSNumber"), "$in", first.get(), workflow.get(), 2);
    // A second load proves that the entry was saved and not just kept in memory. The loaded maps
    // must be mutable for this to work.
    EXPECT_TRUE(KPVariableClassSubstitutionRegistry::loadFromUserDefaults()->substituteVariableClass(
        "$in", first.get(), workflow.get(), 2));

    // Nothing usable stored: no registry.
    for (Value junk : { Value("text"), Value(Dictionary::create({ { "$class$", "KPVariableClass" } })) }) {
        // The first value is no dictionary at all; the second is a dictionary but names a
        // different class. Both must give null instead of an empty registry.
        UserDefaults::standardUserDefaults()->setObject(junk, KPVariableClassSubstitutionRegistry::userDefaultsKey);
        EXPECT_FALSE(KPVariableClassSubstitutionRegistry::loadFromUserDefaults());
    }
    // A registry cannot be copied: clone raises instead of returning a second object.
    EXPECT_THROW(registry->clone(), Exception);
}

TEST_F(Registry, RemovedActionsAreForgotten)
{
    // The class table is shared by the whole process, so the entry found under this name is kept
    // and put back at the end for later tests.
    const ClassInfo* previous = ClassInfo::named("KPAction");
    ClassInfo::registerClass(standInActionClass());
    auto removed = make<StandInAction>("A-1", "F");
    auto kept = make<StandInAction>("A-2", "F");
    auto workflow = make<RegistryTestWorkflow>("main");
    for (auto* action :
        { static_cast<RegistryTestAction*>(removed.get()), static_cast<RegistryTestAction*>(kept.get()) }) {
        // The three variables spread over three maps: "x" goes under "A-1main", "$in" under
        // "A-1main0" and "a:x" under "A-1", with the same pattern for A-2.
        registry->registerSubstituteVariableClass(type("NSURL"), "x", action, workflow.get(), -1);
        registry->registerSubstituteVariableClass(type("NSURL"), "$in", action, workflow.get(), 0);
        registry->registerSubstituteVariableClass(type("NSURL"), "a:x", action, workflow.get(), -1);
    }
    registry->registerSubstituteVariableClass(type("UIColor"), "f:x", removed.get(), nullptr, -1);
    registry->registerSubstituteVariableClass(type("UIColor"), "s:x", removed.get(), nullptr, -1);

    // A folder (not an action) removed under the same uid changes nothing.
    registry->dataSourceActionRemoved(nullptr, make<RegistryTestAction>("A-1", String()));
    EXPECT_TRUE(registry->substituteVariableClass("a:x", removed.get(), nullptr, -1));

    registry->dataSourceActionRemoved(nullptr, removed);
    EXPECT_FALSE(registry->substituteVariableClass("x", removed.get(), workflow.get(), -1));
    EXPECT_FALSE(registry->substituteVariableClass("$in", removed.get(), workflow.get(), 0));
    EXPECT_FALSE(registry->substituteVariableClass("a:x", removed.get(), nullptr, -1));
    // Family and system entries stay even though this very action recorded them, because other
    // actions can use them too.
    EXPECT_TRUE(registry->substituteVariableClass("f:x", removed.get(), nullptr, -1));
    EXPECT_TRUE(registry->substituteVariableClass("s:x", removed.get(), nullptr, -1));
    // The lookup passes task 0 for all three, yet "x" was recorded for the workflow and "a:x" for
    // the action. A task therefore sees its wider scopes as well.
    for (const char* variable : { "x", "$in", "a:x" })
        EXPECT_TRUE(registry->substituteVariableClass(variable, kept.get(), workflow.get(), 0)) << variable;

    String text = stored()->description();
    // One search covers two maps, since the task key "A-1main0" begins with the workflow key
    // "A-1main". The action map uses the bare uid and is checked separately below.
    EXPECT_FALSE(text.contains("A-1main")) << text.utf8();
    EXPECT_TRUE(text.contains("A-2main")) << text.utf8();
    EXPECT_FALSE(stored()->get("actionSubstitution").asDictionary()->contains("A-1"));

    // Unlike a removal, clearing also empties the system map.
    registry->clear();
    EXPECT_FALSE(registry->substituteVariableClass("s:x", kept.get(), nullptr, -1));
    EXPECT_FALSE(registry->substituteVariableClass("x", kept.get(), workflow.get(), -1));
    if (previous)
        ClassInfo::registerClass(*previous);
}
