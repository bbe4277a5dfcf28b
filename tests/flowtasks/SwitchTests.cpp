/*
 * Checks how a case expression matches values, which case of a SWITCH runs, and how a SWITCH is
 * placed behind a task and kept in step with the cases that task lists. Two fake tasks stand in
 * for real ones: CaseProducer offers fixed cases, and SwitchRefusingOwner holds a block that turns
 * a SWITCH away. Matching is asked of single cases against a prepared context, while running goes
 * through whole actions whose trace records the order of the marks. Inserted and updated cases are
 * read back as short text lines, so one comparison covers their number, order, expressions and
 * comments.
 */
#include "FlowTaskProbes.h"
#include "engine/KPBuilders.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_Switch.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace KPBuilders;

namespace {

// A task whose result falls into the cases it lists, as Choice or Network Status do.
class CaseProducer final : public KPTask {
    ORVEX_OBJECT(CaseProducer, KPTask)
public:
    // The two lists are parallel: the name at an index belongs to the value at the same index, so
    // callers pass equally many of both. With wifi, cellular and Wi-Fi, Cellular the second case
    // is cellular, shown as Cellular.
    static RefPtr<CaseProducer> create(std::vector<const char*> values, std::vector<const char*> names)
    {
        auto task = KPTask::newTask<CaseProducer>(1);
        task->setTitle("producer");
        for (const char* value : values)
            task->m_values.push_back(value);
        for (const char* name : names)
            task->m_names.push_back(name);
        return task;
    }
    RefPtr<Array> listCases() const override
    {
        auto list = Array::create();
        for (const auto& value : m_values)
            list->append(Value(value));
        return list;
    }
    RefPtr<Array> listCaseNames() const override
    {
        auto list = Array::create();
        // A null name still takes a slot in the list, so that later names keep their index and do
        // not slide onto the wrong value.
        for (const auto& name : m_names)
            list->append(name.isNull() ? Value::null() : Value(name));
        return list;
    }

private:
    std::vector<String> m_values;
    std::vector<String> m_names;
};

// A block owner that keeps a SWITCH out of its block, as the Form does.
class SwitchRefusingOwner final : public KPTask_ControlFlow {
    ORVEX_OBJECT(SwitchRefusingOwner, KPTask_ControlFlow)
public:
    static RefPtr<SwitchRefusingOwner> create(std::vector<RefPtr<KPTask>> tasks)
    {
        // The block is filled before the owner gets it. linkBlocks comes last because it receives
        // only the owner and has to find the blocks there.
        auto owner = KPTask::newTask<SwitchRefusingOwner>(1);
        auto block = KPFlowSupport::emptyBlock();
        KPFlowSupport::prependTasks(*block, tasks, 0);
        owner->setBlocks(Array::create({ Value(block) }));
        KPFlowSupport::linkBlocks(*owner);
        return owner;
    }
    // Refusal goes by the type of the task alone, whatever list it would land in. Declaring this
    // overload hides the base class overloads of the same name, and the using line below brings
    // them back.
    bool canMoveTask(const KPTask* task, const KPTasks*) const override { return !dynamic_cast<const KPTask_Switch*>(task); }
    using KPTask::canMoveTask;
};

// Gives one line for each case: expression, bar, comment. Empty parts stay visible, so "none|" is
// a case without a comment and a lone "|" is a DEFAULT without one.
std::vector<String> caseLines(const KPTask_Switch& task)
{
    std::vector<String> lines;
    for (const auto& member : task.cases())
        lines.push_back(member->expression() + "|" + member->comment());
    return lines;
}

RefPtr<KPTask_Switch> switchAfter(const KPTasks& list, const KPTask& task)
{
    const auto& items = list.tasks()->items();
    // Comparing index + 1 with the size keeps the loop out of an empty list, where size() - 1
    // would wrap around to a huge number. A task that stands last, or is not in the list, gives
    // null.
    for (size_t index = 0; index + 1 < items.size(); ++index) {
        if (items[index].object() == &task)
            return items[index + 1].asRef<KPTask_Switch>();
    }
    return nullptr;
}

} // namespace

ORVEX_DEFINE_CLASS(CaseProducer)
ORVEX_DEFINE_CLASS(SwitchRefusingOwner)

using SwitchTasks = FlowTest;

TEST_F(SwitchTasks, CaseMatchingFollowsListsRangesAndExactText)
{
    // Two variables are set so that names can be told from plain text: "limit" stands for 5 and
    // refuses the text limit, while "nothing" has no variable behind it and matches as text.
    auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({}));
    context->setValueForVariable("limit", Value(int64_t(5)));
    context->setValueForVariable("pair", Value(Array::create({ Value(String("x")), Value(String("y")) })));
    // Both ends of a range count: 5..10 takes 5 and 10 but not 11. An open end sets no bound on
    // its side, so 10.. takes 2147483647. Text must be written plainly to fall into 1..5, which
    // refuses "+3" and "03", and the reversed 5..1 does not take 3.
    struct Case {
        const char* expression;
        Value value;
        bool accepted;
    } cases[] = {
        { "1, 2, 3", Value(int64_t(3)), true },
        { "1, 2, 3", Value(String("3")), true },
        { "1, 2, 3", Value(int64_t(4)), false },
        { "wi-fi", Value(String("Wi-Fi")), false },
        { "Wi-Fi", Value(String("Wi-Fi")), true },
        { "5..10", Value(int64_t(7)), true },
        { "5..10", Value(int64_t(5)), true },
        { "5..10", Value(int64_t(10)), true },
        { "5..10", Value(int64_t(11)), false },
        { "5..5", Value(int64_t(5)), true },
        { "5..5", Value(String("5")), true },
        { "5..5", Value(int64_t(4)), false },
        { "5..5", Value(int64_t(6)), false },
        { "10..", Value(int64_t(7)), false },
        { "10..", Value(int64_t(2147483647)), true },
        { "..0", Value(String("seven")), true },
        { "..0", Value(String("-3")), true },
        { "1..5", Value(String("+3")), false },
        { "1..5", Value(String("03")), false },
        { "5..1", Value(int64_t(3)), false },
        { "1 .. 5", Value(int64_t(3)), false },
        { "\"a, b\"", Value(String("a")), true },
        { "\"a, b\"", Value(String("b")), true },
        { "\"x\"", Value(String("x")), true },
        { "limit", Value(int64_t(5)), true },
        { "limit", Value(String("limit")), false },
        { "nothing", Value(String("nothing")), true },
        { "pair", Value(Array::create({ Value(String("x")), Value(String("y")) })), true },
        { "", Value(String("anything")), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " / " + c.value.description().utf8());
        // The case gets no tasks because nothing runs here; accepts is asked directly.
        auto task = KPTask_Case::caseWithExpression(c.expression, {});
        EXPECT_EQ(task->accepts(c.value, *context), c.accepted);
    }
}

TEST_F(SwitchTasks, TheFirstAcceptingCaseRunsThenTheRunGoesOnAfterTheSwitch)
{
    struct Case {
        Value value;
        std::vector<String> expected;
    } cases[] = {
        { Value(int64_t(2)), { "two", "after" } },
        { Value(int64_t(3)), { "three or four", "after" } },
        { Value(int64_t(9)), { "default", "after" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description().utf8());
        // Each value gets its own trace, or the marks of the previous run would show up in the
        // comparison.
        FlowTrace trace;
        // The DEFAULT stands first: it runs only once every other case has been tried.
        auto task = _switch("x", { _case("", { trace.mark("default") }), _case("1, 2", { trace.mark("two") }),
                                     _case("2", { trace.mark("second two") }), _case("3..4", { trace.mark("three or four") }) });
        auto arguments = Dictionary::create({ { "x", c.value } });
        auto run = FlowTest::run(FlowTest::makeAction({ task, trace.mark("after") }), arguments.get());
        EXPECT_EQ(run->outcome.result, 0);
        // The value 2 fits both "1, 2" and "2", yet only the first leaves a mark. The value 9 fits
        // no listed case and falls to the DEFAULT. The mark "after" closes each run, so a chosen
        // case does not end the action.
        EXPECT_EQ(*trace, c.expected);
    }
    // Without a DEFAULT a value nobody takes passes the SWITCH by.
    FlowTrace trace;
    auto task = _switch("x", { _case("1", { trace.mark("one") }) });
    auto arguments = Dictionary::create({ { "x", Value(int64_t(5)) } });
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ task, trace.mark("after") }), arguments.get())->outcome.result, 0);
    EXPECT_EQ(*trace, std::vector<String> { "after" });
}

TEST_F(SwitchTasks, AnAutomaticSwitchGoesAfterItsProducerOrAfterTheOwnerThatRefusesIt)
{
    auto inIf = CaseProducer::create({ "wifi", "cellular" }, { "Wi-Fi", "Cellular" });
    // A probe already follows the producer, so the SWITCH has to be inserted between the two and
    // cannot simply be appended.
    auto ifTask = _if("1 == 1", { inIf, FlowProbe::create("next") });
    auto inForm = CaseProducer::create({ "a" }, { "A" });
    auto form = SwitchRefusingOwner::create({ inForm });
    auto action = FlowTest::makeAction({ ifTask, form, FlowProbe::create("last") });

    // The result tells whether anything changed: true when the SWITCH is inserted, false when the
    // same request is repeated, true again when only the variable differs.
    EXPECT_TRUE(KPTask_Switch::createOrUpdateSwitchForTask(*inIf, "input"));
    auto ifBlock = static_cast<KPTask_If&>(*ifTask).ifBlock();
    auto made = switchAfter(*ifBlock, *inIf);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->linkedTaskUID(), inIf->uid());
    EXPECT_TRUE(made->maintainCases());
    EXPECT_EQ(caseLines(*made), (std::vector<String> { "wifi|Wi-Fi", "cellular|Cellular" }));
    // Asked again, the SWITCH is found and nothing changes.
    EXPECT_FALSE(KPTask_Switch::createOrUpdateSwitchForTask(*inIf, "input"));
    // Another variable: the SWITCH follows it, the cases are left for a later call.
    EXPECT_TRUE(KPTask_Switch::createOrUpdateSwitchForTask(*inIf, "network"));
    EXPECT_EQ(made->localInVariable(), String("network"));

    // The owner's block refuses the SWITCH, so it moves one level up and is looked for in the
    // action's own list, right after the owner.
    EXPECT_TRUE(KPTask_Switch::createOrUpdateSwitchForTask(*inForm, "input"));
    auto afterForm = switchAfter(*action->runtimeTasks(), *form);
    ASSERT_TRUE(afterForm);
    EXPECT_EQ(caseLines(*afterForm), (std::vector<String> { "a|A" }));
}

TEST_F(SwitchTasks, MaintenanceRenamesAddsAndStopsAddingOnceThereIsADefault)
{
    auto values = Array::create({ Value(String("wifi")), Value(String("cellular")), Value(String("none")) });
    // The null name leaves the case "none" with an empty comment.
    auto names = Array::create({ Value(String("Wi-Fi")), Value(String("Cellular")), Value::null() });

    auto plain = KPTask_Switch::switchWithCases({ KPTask_Case::caseWithExpression("wifi", {}) });
    FlowTest::makeAction({ plain });
    EXPECT_TRUE(plain->updateCaseTasks(*values, names.get()));
    EXPECT_EQ(caseLines(*plain), (std::vector<String> { "wifi|Wi-Fi", "cellular|Cellular", "none|" }));
    EXPECT_FALSE(plain->updateCaseTasks(*values, names.get()));

    // The empty expression is a DEFAULT, which keeps "cellular" and "none" from being added. The
    // wifi case is still given its name, which is why the update reports a change.
    auto withDefault = KPTask_Switch::switchWithCases({ KPTask_Case::caseWithExpression("wifi", {}), KPTask_Case::caseWithExpression("", {}) });
    FlowTest::makeAction({ withDefault });
    EXPECT_TRUE(withDefault->updateCaseTasks(*values, names.get()));
    EXPECT_EQ(caseLines(*withDefault), (std::vector<String> { "wifi|Wi-Fi", "|" }));

    auto kept = KPTask_Switch::switchWithCases({ KPTask_Case::caseWithExpression("wifi", {}) });
    // With maintenance off even the name of the existing case is left alone, and the update
    // reports no change.
    kept->setMaintainCases(false);
    EXPECT_FALSE(kept->updateCaseTasks(*values, names.get()));
    EXPECT_EQ(caseLines(*kept), (std::vector<String> { "wifi|" }));
}
