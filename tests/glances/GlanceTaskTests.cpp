/*
 * Runs the glance tasks inside real workflows and checks the glance that the action is left with.
 * A test puts tasks into a stored action, runs it through the action performer while serving the
 * main loop, and then fetches the action again by its uid to read the result. During a run the
 * tasks share the glance under construction through context variables such as $glance and
 * $glanceGroup, and probe tasks placed between them read or spoil those variables. Because the
 * glance stays with the action, a second run continues from what the first one left. A few
 * rendering checks call the task directly instead.
 */
#include "GlanceTestSupport.h"
#include "crypto/UUID.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "fs/FileSystem.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceIcon.h"
#include "glance/KPGlanceImage.h"
#include "glance/KPGlanceObjectView.h"
#include "glance/KPGlanceText.h"
#include "glance/KPTask_AddGlance.h"
#include "glance/KPTask_AddGlanceGroup.h"
#include "glance/KPTask_AddGlanceIcon.h"
#include "glance/KPTask_AddGlanceImage.h"
#include "glance/KPTask_AddGlanceText.h"
#include "glance/KPTask_ClearGlance.h"
#include "glance/KPTask_RenderGlanceAsImage.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "tasks/flow/KPTask_CallWorkflow.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "ui/Presenter.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPNamedValue.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

using namespace Orvex;
using namespace GlanceTest;

namespace {

// A task that runs the test's own step with the run's context.
class GlanceProbe final : public KPTask {
    ORVEX_OBJECT(GlanceProbe, KPTask)
public:
    using Step = std::function<void(KPRuntimeActionContext&)>;
    static RefPtr<GlanceProbe> create(Step step)
    {
        auto probe = make<GlanceProbe>();
        probe->m_step = std::move(step);
        return probe;
    }
    // The step is skipped when no run context can be had, and the probe still reports success. A
    // step therefore cannot fail the run; it leaves its findings in variables that the test checks
    // afterwards.
    KPTaskResult perform(const RefPtr<KPActionContext>& context, const Value&) override
    {
        if (auto* run = keepRunContext(context); run && m_step)
            m_step(*run);
        return KPTaskResult::Success;
    }
    // The base clone does not know about m_step, so it is copied by hand. Without that, a cloned
    // probe would have an empty step, do nothing and still succeed, and the test would look at
    // values that were never written.
    RefPtr<Object> clone() const override
    {
        RefPtr<Object> copy = KPTask::clone();
        static_cast<GlanceProbe*>(copy.get())->m_step = m_step;
        return copy;
    }

private:
    Step m_step;
};

// A leaf whose view cannot be made: drawing a glance that holds it fails.
class BrokenLeaf final : public KPGlanceObject {
    ORVEX_OBJECT(BrokenLeaf, KPGlanceObject)
public:
    BrokenLeaf() = default;
    // The exception is thrown only when a view is asked for, so the leaf can be added to a glance
    // without trouble and the failure comes at drawing time.
    RefPtr<View> createRenderer() const override { throw Exception("TestException", "this leaf has no view"); }
};

class RunEnd final : public Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(RunEnd, Object)
public:
    RunEnd() = default;
    // The order matters: the result and the message are stored before m_ended, because the waiting
    // side reads them once it sees that flag. The atomic flag also publishes m_failMessage, which
    // is a plain string. The wake makes a sleeping main loop look at its condition again.
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        m_result = result;
        m_failMessage = context->failMessage();
        m_ended = true;
        RunLoop::main().wake();
    }
    bool accessGranted(KPRuntimeActionContext*) override { return true; }
    std::atomic<bool> m_ended { false };
    // Starts at -1, a value no test expects, so a run that never ends is not mistaken for success
    // (0) or failure (1).
    std::atomic<int64_t> m_result { -1 };
    String m_failMessage;
};

class GlanceTasks : public GlanceTest::GlanceTest {
protected:
    // These tests need no screen, so they run without a current presenter. The destructor drains
    // the main loop to keep work left over from one test from running during the next.
    GlanceTasks() { Presenter::setCurrent(nullptr); }
    ~GlanceTasks() override { drainMainLoop(); }

    static void drainMainLoop()
    {
        while (RunLoop::main().runOnce()) { }
    }

    template<typename T> static RefPtr<T> task() { return KPTask::newTask<T>(1); }

    // Adds the tasks to the end of a group task's block.
    static void fill(KPTask_ControlFlow& owner, std::vector<RefPtr<KPTask>> tasks)
    {
        auto block = owner.blockAtIndex(0);
        for (auto& added : tasks)
            block->addNewTask(added);
    }

    // A maxCount of 0 leaves the container untrimmed, and onTop false adds at the end, so
    // text("a") simply appends one leaf.
    static RefPtr<KPTask_AddGlanceText> text(const char* words, int32_t maxCount = 0, bool onTop = false)
    {
        auto made = task<KPTask_AddGlanceText>();
        made->setText(words);
        made->setMaxCount(maxCount);
        made->setInsertOnTop(onTop);
        return made;
    }

    // An action of the store with the tasks as its main workflow.
    static RefPtr<KPAction> storedAction(std::vector<RefPtr<KPTask>> tasks)
    {
        auto workflow = KPTasks::tasksWithTaskArray(tasks);
        workflow->setTasksType(1);
        // A fresh uid for each action keeps several actions of one test apart in the shared data
        // source, where stored() later finds them by that uid.
        auto action = KPAction::actionWithUid(UUID::createString(), "Glance", nullptr, 0, nullptr, workflow, nullptr);
        KPActionDataSource::dataSource()->addAction(action, nullptr);
        return action;
    }

    // Runs the stored action through the performer, serving the main loop, and answers its result.
    static int64_t run(const RefPtr<KPAction>& action, RefPtr<Dictionary> arguments = nullptr)
    {
        auto performer = KPActionPerformer::actionPerformer();
        performer->setActive(true);
        auto end = make<RunEnd>();
        EXPECT_TRUE(performer->queueAction(action, std::move(arguments), nullptr, end));
        // Callbacks need the main loop, so it is served here rather than blocked. If 20 seconds
        // pass without an end, the expectation fails and the answer is the initial -1.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return end->m_ended.load(); }, std::chrono::seconds(20)));
        // The end is reported before the queue has necessarily gone idle. Waiting up to 2000 times
        // 10 milliseconds, again 20 seconds, lets the run finish its closing work, so the caller
        // can read the store or start another run.
        for (int i = 0; i < 2000 && performer->queue().performInProgress(); ++i)
            RunLoop::main().runFor(std::chrono::milliseconds(10));
        return end->m_result;
    }

    // Looks the action up by uid instead of trusting the object the test holds, since the stored
    // one may be a different object after a run. The answer is null when the uid is unknown or
    // belongs to something other than a KPAction.
    static RefPtr<KPAction> stored(const KPAction& action)
    {
        return RefPtr<KPAction>(dynamic_cast<KPAction*>(KPActionDataSource::dataSource()->actionByUID(action.uid()).get()));
    }

    // Looks at direct children only and passes over leaves that are not text. Words inside a
    // nested group do not show up in the list of its parent, which several tests use to tell the
    // two levels apart.
    static std::vector<String> textsOf(const KPGlanceGroup& group)
    {
        std::vector<String> texts;
        for (const auto& child : group.children()) {
            if (auto* leaf = dynamic_cast<KPGlanceText*>(child.get()))
                texts.push_back(leaf->text());
        }
        return texts;
    }

    // The image files the action's photos are stored in.
    static size_t imageFiles()
    {
        // A folder that does not exist yet, or cannot be listed, counts as zero images. The count
        // covers the whole folder, not the share of one action.
        String folder = KPImageValueHolder::imageFolder();
        if (folder.isNull() || !FileSystem::isDirectory(folder))
            return 0;
        return FileSystem::subpathsOfDirectory(folder).value_or(std::vector<String> {}).size();
    }

    // The image variables ("a:$…") of the stored action's own variables.
    static std::vector<String> imageVariables(const KPAction& action)
    {
        std::vector<String> names;
        RefPtr<Dictionary> variables = action.actionContext()->variables();
        // Variables are picked by the type of their value, not by the spelling of their name, so
        // other values the action stores are not counted.
        for (const auto& [name, value] : variables->entries()) {
            if (value.as<KPImageValueHolder>())
                names.push_back(name.string());
        }
        return names;
    }
};

} // namespace

ORVEX_DEFINE_CLASS(GlanceProbe)
ORVEX_DEFINE_CLASS(BrokenLeaf)
ORVEX_DEFINE_CLASS(RunEnd, b.conforms(KPActionPerformerDelegate::protocolName))

TEST_F(GlanceTasks, ARunBuildsANestedGlanceThatTheActionKeeps)
{
    auto root = task<KPTask_AddGlance>();
    root->setGlanceOrientation(KPGlanceGroup::Vertical);
    root->setShowForSmallGlance(true);
    auto row = task<KPTask_AddGlanceGroup>();
    row->setGlanceOrientation(KPGlanceGroup::Horizontal);
    // The width and the argument hold macros that the run's arguments fill in: share gives "60"
    // and city gives "Berlin". The assertions below expect the expanded values, not the macro
    // text.
    row->setWidth("$(share)");
    row->setWorkflowUID("details");
    row->setArgumentList(Array::create({ Value(KPNamedValue::valueWithName("city", "$(city)")) }));
    auto icon = task<KPTask_AddGlanceIcon>();
    icon->setActionIcon(KPCustomActionIcon::iconWithFileName("715-globe-selected", nullptr, nullptr));
    // Both probes append to this list by reference, so it records the order in which they ran as
    // well as what each saw. It is read only after run has returned.
    std::vector<std::pair<String, String>> containers;
    auto inner = GlanceProbe::create([&](KPRuntimeActionContext& context) {
        auto* group = context.valueForVariable("$glanceGroup").as<KPGlanceGroup>();
        containers.emplace_back("inner", group ? group->width() : String("none"));
    });
    fill(*row, { text("Berlin"), icon, inner });
    // This probe stands after the row's block and tells three states apart. The root is tested
    // first because a KPGlance is also a group, and testing for any value first would report the
    // root as a plain group.
    auto after = GlanceProbe::create([&](KPRuntimeActionContext& context) {
        Value group = context.valueForVariable("$glanceGroup");
        containers.emplace_back("after", group.as<KPGlance>() ? String("root") : group ? String("group") : String("unset"));
    });
    fill(*root, { row, after, text("21°") });
    auto action = storedAction({ root });
    EXPECT_EQ(run(action, Dictionary::create({ { Value(String("share")), Value(String("60")) }, { Value(String("city")), Value(String("Berlin")) } })), 0);

    EXPECT_EQ(containers, (std::vector<std::pair<String, String>> { { "inner", "60" }, { "after", "root" } }))
        << "inside the block the group is current; after its end the root is";
    RefPtr<KPGlance> glance = stored(*action)->glance();
    ASSERT_TRUE(glance);
    EXPECT_EQ(glance->action().get(), stored(*action).get());
    // Only the Small flag was switched on by the test; Big and Wide are there by default.
    EXPECT_EQ(glance->availableForGlanceSizes(), uint32_t(KPGlanceGroup::Small | KPGlanceGroup::Big | KPGlanceGroup::Wide));
    auto children = glance->children();
    ASSERT_EQ(children.size(), 2u);
    auto* group = dynamic_cast<KPGlanceGroup*>(children[0].get());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->width(), "60") << "the width's macro is expanded when the group is made";
    EXPECT_EQ(group->workflowUID(), "details");
    ASSERT_TRUE(group->argumentList());
    EXPECT_EQ(group->argumentList()->at(0).as<KPNamedValue>()->value(), "Berlin");
    EXPECT_EQ(textsOf(*group), (std::vector<String> { "Berlin" }));
    EXPECT_TRUE(dynamic_cast<KPGlanceIcon*>(group->children().at(1).get()));
    // The row's "Berlin" is missing from this list because textsOf does not descend, which shows
    // that it went into the group and not into the root.
    EXPECT_EQ(textsOf(*glance), (std::vector<String> { "21°" }));

    // The action's record holds the tree, and the store reads it back linked.
    RefPtr<Dictionary> record = stored(*action)->store({});
    ASSERT_TRUE(record->get("glance").asDictionary());
    EXPECT_EQ(record->get("glance").asDictionary()->get("$class$").string(), "KPGlance");
}

TEST_F(GlanceTasks, AGroupWithoutArgumentsHasNoArgumentList)
{
    auto group = task<KPTask_AddGlanceGroup>();
    // An empty array must end up as no argument list at all, not as an empty one.
    group->setArgumentList(Array::create());
    auto action = storedAction({ group });
    EXPECT_EQ(run(action), 0);
    RefPtr<KPGlance> glance = stored(*action)->glance();
    ASSERT_TRUE(glance) << "a group outside any glance block makes the root";
    auto* made = dynamic_cast<KPGlanceGroup*>(glance->children().at(0).get());
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->argumentList());
    EXPECT_EQ(made->inset(), 2);
    EXPECT_EQ(made->availableForGlanceSizes(), uint32_t(KPGlanceGroup::Big | KPGlanceGroup::Wide));
}

TEST_F(GlanceTasks, MaxCountKeepsTheNewestAtTheChosenEnd)
{
    for (bool onTop : { true, false }) {
        // One action runs three times and its glance carries over between runs. On top it grows as
        // 1, then 2 1, then 3 2 1, cut to 3 2; at the end it grows as 1, then 1 2, then 1 2 3, cut
        // to 2 3. The cut falls on the end opposite to the insertion.
        auto action = storedAction({ text("$(step)", 2, onTop) });
        for (const char* step : { "1", "2", "3" })
            EXPECT_EQ(run(action, Dictionary::create({ { Value(String("step")), Value(String(step)) } })), 0);
        RefPtr<KPGlance> glance = stored(*action)->glance();
        ASSERT_TRUE(glance);
        EXPECT_EQ(textsOf(*glance), onTop ? (std::vector<String> { "3", "2" }) : (std::vector<String> { "2", "3" })) << onTop;
    }
    // The container is trimmed whichever task added its objects.
    auto action = storedAction({ text("a"), text("b"), text("c", 2) });
    // The first two tasks set no limit. The third brings the count to three with a limit of two,
    // so the oldest, "a", goes although another task added it.
    EXPECT_EQ(run(action), 0);
    EXPECT_EQ(textsOf(*stored(*action)->glance()), (std::vector<String> { "b", "c" }));
}

TEST_F(GlanceTasks, PhotosCutOffByMaxCountLeaveTheActionWithTheirImages)
{
    auto photo = task<KPTask_AddGlanceImage>();
    photo->setLocalInVariable("picture");
    photo->setMaxCount(2);
    photo->setDimension(-2);
    photo->setCustomWidth(0);
    // With a width of 0 and a height of 50, the leaves are expected to end up 30 by 50, so the
    // zero is not kept as a width.
    photo->setCustomHeight(50);
    auto action = storedAction({ photo });
    auto picture = solidImage({ 20, 20 }, *Color::create(1, 0, 0));
    // Collects each variable name that ever appears over the four runs. Four names seen against
    // two kept shows that every run made a new variable and that the older ones were removed, not
    // reused.
    std::vector<String> seen;
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(run(action, Dictionary::create({ { Value(String("picture")), Value(picture) } })), 0);
        for (const String& name : imageVariables(*stored(*action))) {
            if (std::find(seen.begin(), seen.end(), name) == seen.end())
                seen.push_back(name);
        }
    }
    auto kept = imageVariables(*stored(*action));
    EXPECT_EQ(kept.size(), 2u) << "a scheduled workflow does not grow the action without bound";
    EXPECT_EQ(imageFiles(), 2u) << "nor the images stored for it";
    EXPECT_EQ(seen.size(), 4u);
    RefPtr<KPGlance> glance = stored(*action)->glance();
    ASSERT_EQ(glance->glanceObjectCount(), 2u);
    for (const auto& child : glance->children()) {
        auto* leaf = dynamic_cast<KPGlanceImage*>(child.get());
        ASSERT_TRUE(leaf);
        // A leaf finds its image through the variable name, so trimming must drop leaf and
        // variable together. A surviving leaf that named a removed variable would have nothing to
        // draw.
        EXPECT_NE(std::find(kept.begin(), kept.end(), leaf->variable()), kept.end()) << "the leaves kept name the images kept";
        EXPECT_EQ(leaf->customWidth(), 30);
        EXPECT_EQ(leaf->customHeight(), 50);
    }
}

TEST_F(GlanceTasks, ReleasingACopyOfAPhotoLeafKeepsTheImageTheOtherCopyNames)
{
    auto picture = solidImage({ 10, 10 }, *Color::create(0, 0, 1));
    auto add = task<KPTask_AddGlanceImage>();
    add->setLocalInVariable("picture");
    // Copies a leaf within the glance, then cuts the copy off.
    auto copyThenTrim = GlanceProbe::create([](KPRuntimeActionContext& context) {
        auto* glance = context.valueForVariable("$glance").as<KPGlance>();
        RefPtr<KPGlanceObject> first = glance->children().at(0);
        RefPtr<Object> copy = first->clone();
        // Inserting at 0 gives copy, original. The text task then appends "x", making three, and
        // its limit of two cuts from the front, so the copy goes while the original that names the
        // same variable stays.
        glance->insertGlanceObject(RefPtr<KPGlanceObject>(static_cast<KPGlanceObject*>(copy.get())), 0);
    });
    auto trim = text("x", 2, false);
    auto action = storedAction({ add, copyThenTrim, trim });
    EXPECT_EQ(run(action, Dictionary::create({ { Value(String("picture")), Value(picture) } })), 0);
    RefPtr<KPGlance> glance = stored(*action)->glance();
    ASSERT_EQ(glance->glanceObjectCount(), 2u);
    auto* leaf = dynamic_cast<KPGlanceImage*>(glance->children().at(0).get());
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(leaf->imageInAction(stored(*action).get())) << "the copy cut off shared its variable with the leaf kept";
}

TEST_F(GlanceTasks, ClearGlanceRemovesTheStoredGlanceAndItsPhotos)
{
    auto add = task<KPTask_AddGlanceImage>();
    add->setLocalInVariable("picture");
    auto action = storedAction({ add, text("kept") });
    EXPECT_EQ(run(action, Dictionary::create({ { Value(String("picture")), Value(solidImage({ 10, 10 }, *Color::create(0, 1, 0))) } })), 0);
    ASSERT_TRUE(stored(*action)->glance());
    ASSERT_EQ(imageVariables(*stored(*action)).size(), 1u);

    // Swapping the tasks of the stored action lets the next run start from the glance the first
    // run left, which a new action would not have.
    stored(*action)->runtimeTasks()->replaceTasks({ task<KPTask_ClearGlance>() });
    EXPECT_EQ(run(stored(*action)), 0);
    EXPECT_FALSE(stored(*action)->glance()) << "a run that clears the glance leaves the action without one";
    EXPECT_TRUE(imageVariables(*stored(*action)).empty());
    EXPECT_EQ(imageFiles(), 0u) << "the photo's stored image goes with it";
    // Clearing when there is nothing to clear succeeds too.
    EXPECT_EQ(run(stored(*action)), 0);
    // The second clearing run finds no glance and no images, and must still end with 0.
    EXPECT_FALSE(stored(*action)->glance());
}

TEST_F(GlanceTasks, ANewRootOrAClearLeavesNoStaleContainer)
{
    auto outer = task<KPTask_AddGlanceGroup>();
    auto restart = task<KPTask_AddGlance>();
    // Traced in order: "old" goes into the outer group of a first glance, the clear drops that
    // glance, "after clear" starts another, and the restart replaces it in turn. Only the texts
    // after the restart survive, including the one placed after the outer block has ended.
    fill(*outer, { text("old"), task<KPTask_ClearGlance>(), text("after clear"), restart, text("after new root") });
    auto action = storedAction({ outer, text("after the block") });
    EXPECT_EQ(run(action), 0);
    RefPtr<KPGlance> glance = stored(*action)->glance();
    ASSERT_TRUE(glance);
    EXPECT_EQ(textsOf(*glance), (std::vector<String> { "after new root", "after the block" }))
        << "each new root gets the tasks that follow, even after the block end restores a group of an old one";
}

TEST_F(GlanceTasks, VariablesOfAnotherKindReadAsUnset)
{
    // Puts a string or a number where the tasks expect a glance, a group and a list. The tasks
    // that follow have to treat each as absent and build a new root instead of failing.
    auto spoil = GlanceProbe::create([](KPRuntimeActionContext& context) {
        context.setValueForVariable("$glance", Value(String("not a glance")));
        context.setValueForVariable("$glanceGroup", Value(int64_t(5)));
        context.setValueForVariable("$parentGlanceGroup", Value(String("no list")));
    });
    auto group = task<KPTask_AddGlanceGroup>();
    fill(*group, { text("inside") });
    auto action = storedAction({ spoil, group, text("outside") });
    EXPECT_EQ(run(action), 0);
    RefPtr<KPGlance> glance = stored(*action)->glance();
    ASSERT_TRUE(glance);
    // Two children but only one text in the root: the other child is the group, and "inside" is
    // within it.
    ASSERT_EQ(glance->glanceObjectCount(), 2u);
    EXPECT_EQ(textsOf(*glance), (std::vector<String> { "outside" }));
}

TEST_F(GlanceTasks, TextComesFromTheTaskOrATextInput)
{
    // In turn: a macro with no value adds nothing, a number as input is not turned into text, a
    // string as input is used, and a mandatory task that finds no text fails the run with 1.
    struct Case {
        const char* text;
        Value input;
        bool mandatory;
        int64_t result;
        std::vector<String> texts;
    } cases[] = {
        { "$(missing)", Value(), false, 0, {} },
        { "", Value(int64_t(7)), false, 0, {} },
        { "", Value(String("from input")), false, 0, { "from input" } },
        { "", Value(), true, 1, {} },
    };
    for (const auto& c : cases) {
        auto leaf = text(c.text);
        leaf->setMandatory(c.mandatory);
        auto action = storedAction({ leaf });
        // An unset input passes no arguments at all, so the task finds no $current, which differs
        // from finding one of the wrong type.
        RefPtr<Dictionary> arguments = c.input ? Dictionary::create({ { Value(String("$current")), c.input } }) : nullptr;
        EXPECT_EQ(run(action, arguments), c.result) << c.text;
        RefPtr<KPGlance> glance = stored(*action)->glance();
        // A run that adds nothing may leave the action without a glance, so null is read as an
        // empty list.
        EXPECT_EQ(glance ? textsOf(*glance) : std::vector<String> {}, c.texts) << c.text;
    }
    EXPECT_TRUE(text("")->takesInput()) << "an empty text reads the input";
    EXPECT_TRUE(text("$(input)")->takesInput());
    EXPECT_FALSE(text("plain")->takesInput());
}

TEST_F(GlanceTasks, LinesAreAPlainIntegerOrUnlimited)
{
    // Only plain digits count: a leading space, a minus sign or a word gives 0, the same as an
    // empty field, and the run still succeeds.
    struct Case {
        const char* lines;
        uint32_t expected;
    } cases[] = { { "", 0 }, { "3", 3 }, { "three", 0 }, { " 3", 0 }, { "-2", 0 } };
    for (const auto& c : cases) {
        auto leaf = text("words");
        leaf->setNumberOfLines(c.lines);
        auto action = storedAction({ leaf });
        EXPECT_EQ(run(action), 0);
        auto* made = dynamic_cast<KPGlanceText*>(stored(*action)->glance()->children().at(0).get());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->numberOfLines(), c.expected) << c.lines;
    }
}

TEST_F(GlanceTasks, IconsComeFromTheInputOrTheTask)
{
    auto globe = KPCustomActionIcon::iconWithFileName("715-globe-selected", nullptr, nullptr);
    auto star = KPCustomActionIcon::iconWithFileName("star", nullptr, nullptr);
    // An array adds one icon for each icon in it, repeats included, and passes over the text
    // entry. An empty array still counts as input, so it adds nothing and does not fall back on
    // the star; only missing input does that.
    struct Case {
        Value input;
        std::vector<String> files;
    } cases[] = {
        { Value(globe), { "715-globe-selected" } },
        { Value(Array::create({ Value(globe), Value(String("text")), Value(globe) })), { "715-globe-selected", "715-globe-selected" } },
        { Value(Array::create()), {} },
        { Value(), { "star" } },
    };
    for (const auto& c : cases) {
        auto icon = task<KPTask_AddGlanceIcon>();
        icon->setActionIcon(star);
        auto action = storedAction({ icon });
        RefPtr<Dictionary> arguments = c.input ? Dictionary::create({ { Value(String("$current")), c.input } }) : nullptr;
        EXPECT_EQ(run(action, arguments), 0);
        RefPtr<KPGlance> glance = stored(*action)->glance();
        std::vector<String> files;
        // The unchecked cast holds because the icon task is the only one in this workflow, so no
        // other kind of child can be in the glance.
        for (const auto& child : glance->children())
            files.push_back(static_cast<KPGlanceIcon*>(child.get())->icon()->fileName());
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(GlanceTasks, UpdateExistingKeepsTheObjectsAndReplacesTheLayout)
{
    auto action = storedAction({ text("first") });
    EXPECT_EQ(run(action), 0);
    RefPtr<KPGlance> before = stored(*action)->glance();
    auto update = task<KPTask_AddGlance>();
    // With this flag the task takes over the glance that is there: "first" stays and only
    // orientation and sizes are replaced. The fresh task further down leaves the flag alone and
    // starts empty, so only "third" remains.
    update->setUpdateExisting(true);
    update->setGlanceOrientation(KPGlanceGroup::Horizontal);
    update->setShowForCustomSizeGlance(true);
    stored(*action)->runtimeTasks()->replaceTasks({ update, text("second") });
    EXPECT_EQ(run(stored(*action)), 0);
    RefPtr<KPGlance> after = stored(*action)->glance();
    EXPECT_EQ(textsOf(*after), (std::vector<String> { "first", "second" }));
    EXPECT_EQ(after->glanceOrientation(), KPGlanceGroup::Horizontal);
    EXPECT_TRUE(after->availableForGlanceSizes() & KPGlanceGroup::Custom);
    EXPECT_EQ(after->action().get(), stored(*action).get());

    auto fresh = task<KPTask_AddGlance>();
    stored(*action)->runtimeTasks()->replaceTasks({ fresh, text("third") });
    EXPECT_EQ(run(stored(*action)), 0);
    EXPECT_EQ(textsOf(*stored(*action)->glance()), (std::vector<String> { "third" }));
}

TEST_F(GlanceTasks, ARunBuildsOnACopyWhileTheStoredGlanceIsDrawn)
{
    auto action = storedAction({ text("stored") });
    EXPECT_EQ(run(action), 0);
    RefPtr<KPGlance> shown = stored(*action)->glance();
    bool separate = false;
    // The probe runs before any glance task, so the glance it finds comes from the action itself.
    // Comparing pointers shows that the run was given another object than the one a screen may be
    // holding.
    auto probe = GlanceProbe::create([&](KPRuntimeActionContext& context) {
        auto* running = context.valueForVariable("$glance").as<KPGlance>();
        separate = running && running != shown.get();
    });
    stored(*action)->runtimeTasks()->replaceTasks({ probe, text("added") });
    EXPECT_EQ(run(stored(*action)), 0);
    EXPECT_TRUE(separate);
    EXPECT_EQ(textsOf(*shown), (std::vector<String> { "stored" })) << "the stored glance did not change under the screens";
    EXPECT_EQ(textsOf(*stored(*action)->glance()), (std::vector<String> { "stored", "added" }));
}

TEST_F(GlanceTasks, ACalledWorkflowWorksOnTheActionsGlance)
{
    auto called = KPTasks::tasksWithTaskArray({ text("from the call") });
    called->setTasksType(16);
    called->setUid("helper");
    auto clearing = KPTasks::tasksWithTaskArray({ task<KPTask_ClearGlance>() });
    clearing->setTasksType(16);
    clearing->setUid("clearer");
    auto call = task<KPTask_CallWorkflow>();
    call->setWorkflowUID("helper");
    auto action = storedAction({ text("before"), call, text("after") });
    // The called workflows belong to the action and are found by uid. They work on the caller's
    // glance, so the called text lands between "before" and "after" instead of in a glance of its
    // own.
    action->setWorkflows(Array::create({ Value(called), Value(clearing) }));
    EXPECT_EQ(run(action), 0);
    EXPECT_EQ(textsOf(*stored(*action)->glance()), (std::vector<String> { "before", "from the call", "after" }));

    auto clear = task<KPTask_CallWorkflow>();
    clear->setWorkflowUID("clearer");
    stored(*action)->runtimeTasks()->replaceTasks({ clear });
    EXPECT_EQ(run(stored(*action)), 0);
    EXPECT_FALSE(stored(*action)->glance()) << "a clear in a called workflow is not undone by its return";
}

TEST_F(GlanceTasks, RenderGlanceAsImageDrawsTheTileOnItsBackground)
{
    RefPtr<Image> output;
    auto render = task<KPTask_RenderGlanceAsImage>();
    render->setLocalOutVariable("picture");
    // The render task puts its image in the local variable "picture", which is read here while the
    // run is still going. The probe therefore has to come after the render task in the workflow.
    auto keep = GlanceProbe::create([&](KPRuntimeActionContext& context) { output = UIImageExtended::imageWithValue(context.valueForVariable("picture")); });
    auto root = task<KPTask_AddGlance>();
    fill(*root, { text("IIIIIIIIIIII") });
    auto action = storedAction({ root, render, keep });
    EXPECT_EQ(run(action), 0);
    ASSERT_TRUE(output);
    // Setting this environment variable writes the picture to a file for looking at by eye; the
    // checks do not depend on it.
    if (std::getenv("GLANCE_DUMP"))
        FileSystem::writeAtomically("/tmp/render.png", ImageCodec::encodePNG(*output)->span());
    // Encoding and decoding again means the checks read what a PNG file would hold. The width
    // follows from two cells of 100 points at scale 2, or 400 pixels.
    RefPtr<Data> png = ImageCodec::encodePNG(*output);
    ASSERT_TRUE(png);
    RefPtr<Image> decoded = ImageCodec::decode(png->span());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 400) << "a Big tile of 100-point cells at scale 2";
    EXPECT_EQ(decoded->pixelHeight(), 400);
    // Pixel 2, 2 lies close to the corner, away from the text. The white count allows a tolerance
    // of 60 so that softened glyph edges count too.
    EXPECT_TRUE(isNear(decoded->bitmap().pixel(2, 2), 0, 0, 0, 4)) << "the black background";
    EXPECT_GT(countNear(*decoded, 255, 255, 255, 60), 100u) << "white text on black";
    RefPtr<KPGlance> glance = stored(*action)->glance();
    // Drawing for the image turns off decorations and buttons, and this must not leak into the
    // glance the action keeps.
    EXPECT_TRUE(glance->showStandardDecorations()) << "the glance keeps its own flags";
    EXPECT_FALSE(glance->hideWorkflowButtons());
}

// The tile draws a copy of the glance it is given; the image shows no tap buttons all the same.
TEST_F(GlanceTasks, TheRenderedImageShowsNoButtonBackgrounds)
{
    // Builds the same tree each time, with the workflow uid as the only difference, so a differing
    // pixel can only come from how the group's tap action is drawn.
    auto glanceWithGroup = [](const char* workflow) {
        auto root = make<KPGlance>();
        root->setAvailableForGlanceSizes(0xF);
        auto group = make<KPGlanceGroup>();
        group->setAvailableForGlanceSizes(0xF);
        group->setFill(KPGlanceGroup::FillFit);
        group->setInset(6);
        group->setWorkflowUID(workflow);
        group->addGlanceObject(KPGlanceText::textWithText("Tap"));
        root->addGlanceObject(group);
        return root;
    };
    auto action = KPAction::actionWithUid(UUID::createString(), "Buttons", nullptr, 0, nullptr, KPTasks::tasksWithTaskArray({}), nullptr);
    auto render = task<KPTask_RenderGlanceAsImage>();
    // The render method is called without a run here, so the action is given to the task by hand.
    render->setAction(action.get());
    RefPtr<Image> plain = render->renderGlance(*glanceWithGroup(""));
    RefPtr<Image> button = render->renderGlance(*glanceWithGroup("tap"));
    ASSERT_TRUE(plain && button);
    // Equal sizes are asserted before the loop, because it walks the first image's bounds and
    // reads both images at the same position.
    ASSERT_EQ(plain->pixelWidth(), button->pixelWidth());
    ASSERT_EQ(plain->pixelHeight(), button->pixelHeight());
    size_t differing = 0;
    for (int y = 0; y < plain->pixelHeight(); ++y) {
        for (int x = 0; x < plain->pixelWidth(); ++x)
            differing += !(plain->bitmap().pixel(x, y) == button->bitmap().pixel(x, y));
    }
    EXPECT_EQ(differing, 0u) << "a group that runs a workflow is drawn as a plain group";
}

TEST_F(GlanceTasks, RenderingWithoutAGlanceFailsOnlyWhenMandatory)
{
    for (bool mandatory : { true, false }) {
        auto render = task<KPTask_RenderGlanceAsImage>();
        render->setMandatory(mandatory);
        auto action = storedAction({ render });
        // With no glance to draw, the mandatory setting alone decides between a failed run (1) and
        // a successful one (0).
        EXPECT_EQ(run(action), mandatory ? 1 : 0);
    }
}

TEST_F(GlanceTasks, AFailingRenderEndsTheWaitAndTheRun)
{
    auto broken = GlanceProbe::create([](KPRuntimeActionContext& context) {
        auto root = make<KPGlance>();
        root->setAvailableForGlanceSizes(0xF);
        root->addGlanceObject(make<BrokenLeaf>());
        context.setValueForVariable("$glance", Value(root));
    });
    // Nothing sets mandatory here, and the expected result of 1 shows that the task is mandatory
    // unless told otherwise.
    auto render = task<KPTask_RenderGlanceAsImage>();
    auto action = storedAction({ broken, render });
    // The capture has to exist before the run starts, since the exception's message is logged
    // during it. The text checked is the one BrokenLeaf throws.
    OrvexTest::LogCapture log;
    EXPECT_EQ(run(action), 1) << "the run goes on and the mandatory task fails";
    EXPECT_TRUE(log.contains("this leaf has no view"));
}

TEST_F(GlanceTasks, RenderTextColoursByBackground)
{
    struct Case {
        uint32_t background;
        uint32_t text;
    } cases[] = { { 0x000000, 0xFFFFFF }, { 0xFFFFFF, 0x000000 }, { 0x0000FF, 0xFFFFFF }, { 0xD3D3D3, 0x000000 }, { 0xFAFAFA, 0x000000 } };
    // Splits the number into red, green and blue bytes and scales each to the range 0 to 1:
    // 0xD3D3D3 gives 211 / 255, about 0.83, for all three.
    auto colour = [](uint32_t hex) {
        return Color::create(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, 1);
    };
    for (const auto& c : cases) {
        RefPtr<Color> text = KPTask_RenderGlanceAsImage::textColor(*colour(c.background));
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->isEqual(*colour(c.text))) << std::hex << c.background;
    }
    // This colour is not among the cases above, so it takes the general path, where the expected
    // answer is computed with inverseColor instead of being written down.
    RefPtr<Color> other = colour(0x102030);
    EXPECT_TRUE(KPTask_RenderGlanceAsImage::textColor(*other)->isEqual(*UIColorExtended::inverseColor(*other)))
        << "a colour outside the table gives its inverse";
}
