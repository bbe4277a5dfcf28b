/*
 * Tests how actions are copied, tagged, decorated, named, counted and checked for availability.
 * Most tests build an action, change it through its setters and compare what its getters return;
 * the larger ones run a table of rows under SCOPED_TRACE, so a failure names its row. Copies are
 * judged both by pointer, for what is shared, and by content, for what is duplicated. The app
 * directory and the host support are static settings that some tests replace, and the fixture
 * clears them after each test.
 */
#include "ActionTestSupport.h"

#include "crypto/UUID.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPAppActionIcon.h"
#include "model/KPContactActionIcon.h"
#include "model/KPScheduleDaily.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "services/KPOrvexSupport.h"

using namespace Orvex;
using namespace ActionTest;

namespace ActionTest {

// Counts how often its title is read, so a test can prove that a macro did or did not touch the
// property. The class definition below exposes title by name, which is how "$(a:counter.title)"
// reaches it.
class CountingValue final : public Object {
    ORVEX_OBJECT(CountingValue, Object)
public:
    String title() const
    {
        ++reads;
        return "read";
    }
    // Mutable because title() is const and still has to count.
    mutable int reads { 0 };
};

ORVEX_DEFINE_CLASS(CountingValue, b.property<&CountingValue::title>("title"))

} // namespace ActionTest

namespace {

class ActionModel : public ActionTestBase {
protected:
    void TearDown() override
    {
        // Both providers are static, so one left in place would leak into the next test. They are
        // cleared before the base class tears down its own state.
        KPAppDirectoryProvider::setAppDirectory(nullptr);
        KPOrvexSupport::setOrvexSupport(nullptr);
        ActionTestBase::TearDown();
    }
};

// Turns a list into plain strings for comparison. A null list and an empty list both come out as
// an empty vector, so a test that cares about null must check the list itself.
std::vector<String> texts(const RefPtr<Array>& list)
{
    std::vector<String> result;
    if (list) {
        for (const auto& element : *list)
            result.push_back(element.string());
    }
    return result;
}

} // namespace

TEST_F(ActionModel, CloneTable)
{
    auto source = makeFullAction();
    // A contact icon makes the difference visible: clone() keeps it, while the two "as new" copies
    // fall back to a default icon file.
    source->setActionIcon(KPContactActionIcon::entryWithVariable("a:person", 1, {}));
    auto sourceContext = source->actionContext();

    enum class Context { Shared, Empty, Copied };
    struct Case {
        const char* name;
        // Called inside the loop, so each copy is made only when its row is reached, from the one
        // source that all rows share.
        std::function<RefPtr<KPAction>()> make;
        bool sameUID;
        Context context;
        bool initialized;
        bool accessKept;
        bool contactIconKept;
    } cases[] = {
        { "clone", [&] { return Value(source->clone()).asRef<KPAction>(); }, true, Context::Shared, true, true, true },
        { "cloneAsNew", [&] { return source->cloneAsNew(); }, false, Context::Empty, false, false, false },
        { "cloneAsNewCopyContext", [&] { return source->cloneAsNewCopyContext(); }, false, Context::Copied, false,
            false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<KPAction> copy = c.make();
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isMemberOf(KPAction::staticClass()));
        EXPECT_NE(copy.get(), source.get());
        // Equality follows the uid, so only the plain clone equals its source; the other two must
        // have been given a fresh UUID.
        EXPECT_EQ(copy->isEqual(*source), c.sameUID);
        if (!c.sameUID) {
            EXPECT_TRUE(UUID::isUUIDShaped(copy->uid()));
        }
        EXPECT_EQ(copy->shortUID(), source->shortUID());
        EXPECT_EQ(copy->initialized(), c.initialized);
        // For the "as new" rows the copy must differ from the source and also hold no grant.
        // Together these checks pass only if the source does have access granted, so the fixture
        // action has to keep that.
        EXPECT_EQ(copy->accessGranted() == source->accessGranted(), c.accessKept);
        if (!c.accessKept) {
            EXPECT_FALSE(copy->accessGranted());
        }
        EXPECT_EQ(copy->actionIcon()->type() == KPActionIconTypeContactPhoto, c.contactIconKept);
        if (!c.contactIconKept) {
            EXPECT_EQ(copy->actionIcon()->fileName(), "769-male.png");
        }

        auto context = copy->actionContext();
        ASSERT_TRUE(context);
        switch (c.context) {
        case Context::Shared:
            EXPECT_EQ(context, sourceContext);
            break;
        case Context::Empty:
            EXPECT_NE(context, sourceContext);
            EXPECT_FALSE(context->valueForVariable("a:who"));
            break;
        case Context::Copied:
            EXPECT_NE(context, sourceContext);
            EXPECT_EQ(context->valueForVariable("a:who"), Value("World"));
            // The context carries the uid of its own action. A copied context must be rewritten to
            // the new uid, while the source's context still has to name the source.
            EXPECT_EQ(context->valueForVariable(VAR_LOCAL_ACTION_UID), Value(copy->uid()));
            EXPECT_EQ(sourceContext->valueForVariable(VAR_LOCAL_ACTION_UID), Value(actionUID));
            break;
        }

        // Shared: the granted access list. Copied: the glance (a run builds on its copy's while the
        // stored one is drawn), icons, workflows, schedule, lists.
        EXPECT_NE(copy->glance(), source->glance());
        EXPECT_EQ(copy->glance()->action().get(), copy.get());
        EXPECT_NE(source->glance()->action().get(), copy.get()) << "copying leaves the source glance's link alone";
        EXPECT_NE(copy->decorationActionIcon(), source->decorationActionIcon());
        EXPECT_TRUE(copy->decorationActionIcon()->isEqual(*source->decorationActionIcon()));
        EXPECT_NE(copy->runtimeTasks(), source->runtimeTasks());
        EXPECT_EQ(copy->runtimeTasks()->deepTaskCount(), source->runtimeTasks()->deepTaskCount());
        EXPECT_NE(copy->initializationTasks(), source->initializationTasks());
        EXPECT_NE(copy->schedule(), source->schedule());
        EXPECT_TRUE(copy->schedule()->isEqual(*source->schedule()));
        // An assert, because the loop below uses the copy's count to index the source's list as
        // well.
        ASSERT_EQ(copy->workflows()->count(), source->workflows()->count());
        for (size_t i = 0; i < copy->workflows()->count(); ++i) {
            auto* workflow = copy->workflows()->at(i).as<KPTasks>();
            EXPECT_NE(workflow, source->workflows()->at(i).object());
            // Duplicating a workflow is not enough: its link to the owning action must be moved to
            // the copy too.
            EXPECT_EQ(workflow->action().get(), copy.get());
        }
        EXPECT_NE(copy->shortcutList(), source->shortcutList());
        EXPECT_EQ(jsonText(copy->shortcutList()), jsonText(source->shortcutList()));
        EXPECT_NE(copy->location(), source->location());
        // The decoration list is computed again from the copy's own tasks, none of which opens an app.
        ASSERT_TRUE(copy->decorationAppUIDs());
        EXPECT_TRUE(copy->decorationAppUIDs()->isEmpty());

        // Everything else of the record is the same.
        auto copied = copy->store({});
        auto original = source->store({});
        // Compares the stored records key by key as JSON text, so duplicated objects match by
        // content. The skipped keys are those checked one by one above. A newly stored field that
        // a copy resets or recomputes has to join this list, or the comparison fails.
        for (const auto& [key, value] : *original) {
            String name = key.string();
            if (name == "uid" || name == "actionContext" || name == "initialized" || name == "accessGranted"
                || name == "actionIcon" || name == "runtimeTasks" || name == "initializationTasks"
                || name == "workflows" || name == "decorationAppUIDs")
                continue;
            EXPECT_EQ(jsonText(copied->get(key)), jsonText(value)) << name.utf8();
        }
    }
}

TEST_F(ActionModel, CopiesOfTemporaryKindsAndFolders)
{
    auto folder = KPActionFolder::actionFolderWithUid(
        actionUID, "Folder", KPActionIcon::iconWithFileName("f.png", KPActionIconTypeGlyph));
    folder->setSlot(5);
    folder->setFolderDecoration(true);
    folder->setDescription("not carried");
    auto folderCopy = Value(folder->clone()).asRef<KPActionFolder>();
    ASSERT_TRUE(folderCopy);
    EXPECT_EQ(folderCopy->slot(), 5);
    EXPECT_TRUE(folderCopy->folderDecoration());
    // Unlike an action's decoration icon, the folder's icon is the same object in the copy. Slot
    // and decoration flag are carried over too, but the description is dropped.
    EXPECT_EQ(folderCopy->actionIcon(), folder->actionIcon());
    EXPECT_TRUE(folderCopy->description().isNull());

    // An action and a folder with the same uid are not equal; two actions are.
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    // The kind of object counts for equality but not for the hash, so an action and a folder with
    // one uid are unequal and still hash alike. Between two actions the name plays no part: "A"
    // equals "B" here.
    EXPECT_FALSE(action->isEqual(*folder));
    EXPECT_FALSE(folder->isEqual(*action));
    EXPECT_TRUE(action->isEqual(*KPAction::actionWithUid(actionUID, "B", nullptr, 1)));
    EXPECT_EQ(action->hash(), folder->hash());
    EXPECT_FALSE(action->isEqualToActionBase(nullptr));
}

// Tags are split at commas, trimmed and stripped of repeats, keeping the first. "a, b,a,\t, c "
// gives a, b, a, "", c, and then the second a goes; the blank entry stays as an empty tag. The
// reminder flags need a whole tag in exact case, so "Reminder" and "reminders" do not count.
TEST_F(ActionModel, TagsTable)
{
    struct Case {
        const char* tags;
        std::vector<String> array;
        bool reminders;
        bool priority;
    } cases[] = {
        { "a, b,a,\t, c ", { "a", "b", "", "c" }, false, false },
        { "reminder,work", { "reminder", "work" }, true, false },
        { "Reminder", { "Reminder" }, false, false },
        { "priority-reminder, reminder", { "priority-reminder", "reminder" }, true, true },
        { "reminders", { "reminders" }, false, false },
        { "", {}, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tags);
        auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
        action->setTags(c.tags);
        EXPECT_EQ(texts(action->tagArray()), c.array);
        EXPECT_EQ(texts(KPAction::tagsToArray(c.tags)), c.array);
        EXPECT_EQ(action->includeInReminders(), c.reminders);
        EXPECT_EQ(action->priorityForReminders(), c.priority);
    }
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    // Without tags the array is null, not empty, which texts() could not show.
    EXPECT_FALSE(action->tagArray());
    action->setTags("x");
    EXPECT_EQ(texts(action->tagArray()), std::vector<String> { "x" });
    // Setting tags again must replace the list already handed out for "x".
    action->setTags("y,z");
    EXPECT_EQ(texts(action->tagArray()), (std::vector<String> { "y", "z" }));
    // Empty entries keep their comma, so joining does not lose them.
    EXPECT_EQ(KPAction::arrayToTags(Array::create({ "a", "", "b" }).get()), "a,,b");
    EXPECT_TRUE(KPAction::isEmptyText(String()));
    EXPECT_TRUE(KPAction::isEmptyText(""));
    // Nothing is trimmed here: a single space counts as text.
    EXPECT_FALSE(KPAction::isEmptyText(" "));

    EXPECT_TRUE(action->includeInSearch());
    // Only the uid changes, and that alone takes the action out of search.
    action->setUid("CALENDARACTION-123");
    EXPECT_FALSE(action->includeInSearch());
}

// Repeated apps keep their last position, so tasks opening A, B, A, C give B, A, C. The app whose
// icon is already shown is then left out: with C on the icon, B, A remains. The stored list puts C
// back at the end when the decoration icon shows it, so that loading can restore the icon.
TEST_F(ActionModel, DecorationLists)
{
    KPAppDirectoryProvider::setAppDirectory(make<TestAppDirectory>(std::vector<String> { "A", "B", "C" }));
    auto runtime = KPTasks::tasksWithTaskArray(
        { TestAppTask::opening("A"), TestAppTask::opening("B"), TestAppTask::opening("A"), TestAppTask::opening("C") });
    auto ignored = TestAppTask::opening("D");
    ignored->setIncludeInDecoration(false);
    runtime->addTask(ignored);
    auto appIconOfC = KPAppActionIcon::iconWithAppDirectoryEntry(Value("C"));

    struct Case {
        const char* name;
        RefPtr<KPActionIcon> icon;
        bool useDecorationIcon;
        std::vector<String> list;
        const char* shownApp; // the app whose icon is shown, or null for the action icon itself
        std::vector<String> stored;
    } cases[] = {
        { "icon of C, no decoration icon", appIconOfC, false, { "B", "A" }, nullptr, { "B", "A" } },
        { "decoration icon shows C", appIconOfC, true, { "B", "A" }, "C", { "B", "A", "C" } },
        { "glyph icon", KPActionIcon::iconWithFileName("g.png", KPActionIconTypeGlyph), false, { "B", "A", "C" },
            nullptr, { "B", "A", "C" } },
        { "glyph icon, decoration icon shows C", KPActionIcon::iconWithFileName("g.png", KPActionIconTypeGlyph), true,
            { "B", "A" }, "C", { "B", "A", "C" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row's action gets its own clone of the tasks, so the rows do not share one task
        // tree.
        auto action = KPAction::actionWithUid(
            actionUID, "A", c.icon, 0, nullptr, Value(runtime->clone()).asRef<KPTasks>(), nullptr);
        action->setUseDecorationIcon(c.useDecorationIcon);
        // The flag has to be set before this, since the result depends on it: the glyph rows give
        // B, A, C without the decoration icon and B, A with it.
        action->calculateDecorationAppUIDs();
        EXPECT_EQ(texts(action->decorationAppUIDs()), c.list);
        auto shown = action->decoratedActionIcon();
        if (c.shownApp) {
            EXPECT_NE(shown, action->actionIcon());
            EXPECT_EQ(shown->type(), KPActionIconTypeAppIcon);
            EXPECT_EQ(shown->fileName(), c.shownApp);
        } else {
            EXPECT_EQ(shown, action->actionIcon());
        }
        EXPECT_EQ(texts(action->decorationAppUIDsToSave()), c.stored);

        // Loading the record gives the same list and icon back.
        auto loaded = actionFromJSON(jsonText(action));
        ASSERT_TRUE(loaded);
        // Right after loading the list is still the stored one. Only actionDidLoad() splits off
        // the shown app, so in the second row B, A, C becomes B, A with C as the icon.
        EXPECT_EQ(texts(loaded->decorationAppUIDs()), c.stored);
        loaded->actionDidLoad();
        EXPECT_EQ(texts(loaded->decorationAppUIDs()), c.list);
        EXPECT_EQ(loaded->decoratedActionIcon()->fileName(), shown->fileName());
        // The single decoration app is the last of the list: A where C was taken out, C in the
        // plain glyph row.
        EXPECT_EQ(loaded->decorationAppUID(), c.list.back());
    }
}

TEST_F(ActionModel, DisplayNamesReadStoredValuesOnly)
{
    auto action = KPAction::actionWithUid(actionUID, "Hello $(a:who)", nullptr, 0);
    action->actionContext()->setValueForVariable("a:who", "World");
    EXPECT_EQ(action->displayName(), "Hello World");
    EXPECT_EQ(action->longDisplayName(), "Hello World");
    action->setLongName("Long $(a:who)");
    EXPECT_EQ(action->longDisplayName(), "Long World");

    // Property reads (which may load or compute) are not made for a name on screen.
    auto counter = make<CountingValue>();
    action->actionContext()->setValueForVariable("a:counter", counter);
    // As the property is not read, the default after "=" is shown instead. The read counter
    // staying at 0 proves that title() was not called and its result thrown away.
    action->setName("[$(a:counter.title=none)]");
    EXPECT_EQ(action->displayName(), "[none]");
    EXPECT_EQ(counter->reads, 0);
    // The context's own expansion does read properties, exactly once here, so the limit belongs to
    // display names and not to macros in general.
    EXPECT_EQ(action->actionContext()->expandMacro("$(a:counter.title)"), "read");
    EXPECT_EQ(counter->reads, 1);

    action->setName(String());
    EXPECT_TRUE(action->displayName().isNull());
    EXPECT_TRUE(make<KPAction>()->displayName().isNull());
}

// Runs are counted only while the schedule has an end-after limit. With no schedule, or a daily
// one without a limit, incrementing leaves 0; with a limit of 3, two increments give 2. The count
// lives in the action's context as a variable.
TEST_F(ActionModel, ScheduledRunCount)
{
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    EXPECT_EQ(action->scheduledTimesCount(), 0);
    action->incScheduledTimesCount();
    EXPECT_EQ(action->scheduledTimesCount(), 0);

    auto schedule = make<KPScheduleDaily>();
    action->setSchedule(schedule);
    action->incScheduledTimesCount();
    EXPECT_EQ(action->scheduledTimesCount(), 0);
    schedule->setEndAfterNTimes(3);
    action->incScheduledTimesCount();
    action->incScheduledTimesCount();
    EXPECT_EQ(action->scheduledTimesCount(), 2);
    EXPECT_EQ(Value(action).valueForKey("scheduledTimesCount"), Value(2));
    EXPECT_EQ(action->actionContext()->valueForVariable(VAR_SCHEDULED_TIMES_COUNT), Value(2));

    // Zero removes the variable instead of storing a 0.
    action->setScheduledTimesCount(0);
    EXPECT_FALSE(action->actionContext()->variables()->contains(VAR_SCHEDULED_TIMES_COUNT));
}

TEST_F(ActionModel, AvailabilityAsksTheHostSupport)
{
    class Support final : public KPOrvexSupport {
    public:
        bool canOpenURL(const URL* url) const override
        {
            if (url && url->absoluteString().contains("raise"))
                throw Exception("TestException", "raised");
            return url && url->absoluteString().startsWith("yes:");
        }
    };
    KPOrvexSupport::setOrvexSupport(make<Support>());
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    // With no test URL the action is available, even though this support would answer false for a
    // null URL.
    EXPECT_TRUE(action->isAvailable());
    action->setTestURL("yes://x");
    EXPECT_TRUE(action->isAvailable());
    action->setTestURL("no://x");
    EXPECT_FALSE(action->isAvailable());
    OrvexTest::LogCapture log;
    action->setTestURL("yes://raise");
    // An exception from the host is logged and the action still counts as available; only a plain
    // false makes it unavailable.
    EXPECT_TRUE(action->isAvailable());
    EXPECT_TRUE(log.contains("Exception occurred: raised"));

    // The plain host support opens nothing.
    KPOrvexSupport::setOrvexSupport(nullptr);
    action->setTestURL("yes://x");
    EXPECT_FALSE(action->isAvailable());
}
