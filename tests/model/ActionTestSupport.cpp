/*
 * Builds the objects that the model tests share: an action with every stored key set, a task that
 * names an app, an app directory backed by a list, and records of unknown classes. makeFullAction
 * puts the larger pieces together, first the workflows, then the action around them, then the
 * remaining values through setters. Tests repeat many of these values literally, so changing one
 * here means changing the expected keys and texts there.
 */
#include "ActionTestSupport.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPOpaqueRecord.h"
#include "model/KPScheduleWeekly.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"

using namespace Orvex;

namespace ActionTest {

ORVEX_DEFINE_CLASS(TestAppTask)

RefPtr<TestAppTask> TestAppTask::opening(const char* uid)
{
    auto task = make<TestAppTask>();
    task->appUID = uid;
    return task;
}

RefPtr<Array> TestAppTask::decorationAppUIDs() const
{
    return Array::create({ appUID });
}

// The base class knows nothing of appUID, so it is copied here. The unchecked cast relies on
// KPTask::clone giving an object of this same class.
RefPtr<Object> TestAppTask::clone() const
{
    RefPtr<Object> copy = KPTask::clone();
    static_cast<TestAppTask&>(*copy).appUID = appUID;
    return copy;
}

// The uid itself serves as the entry, which is what uid() and name() turn back into a string. An
// unknown uid gives an empty Value.
Value TestAppDirectory::entryByUID(const String& uid) const
{
    for (const auto& known : m_uids) {
        if (known == uid)
            return known;
    }
    return {};
}

// The text has to hold a JSON object, since the parsed value is dereferenced as a dictionary
// without a check.
RefPtr<Object> opaqueRecord(const char* json)
{
    Value record = KPJSONSerializer().deSerializeFromUTF8(json, true);
    return KPOpaqueRecord::create(*record.asDictionary());
}

// Nothing is sorted, so a comparison also fails on a key written in the wrong place.
std::vector<String> keysOf(const Dictionary& record)
{
    std::vector<String> keys;
    for (const auto& [key, value] : record)
        keys.push_back(key.string());
    return keys;
}

static RefPtr<KPTask> titledTask(const char* title)
{
    auto task = make<KPTask>();
    task->setTitle(title);
    return task;
}

// The uid doubles as the display name, so both keys are set in the record.
static RefPtr<KPTasks> workflowOfType(int64_t type, const char* uid, std::vector<RefPtr<KPTask>> tasks)
{
    auto workflow = KPTasks::tasksWithTaskArray(tasks);
    workflow->setTasksType(type);
    workflow->setUid(uid);
    workflow->setDisplayName(uid);
    return workflow;
}

RefPtr<KPAction> makeFullAction()
{
    // The task "inner" sits in a block of this task, so the record nests tasks below the
    // workflow's own list.
    auto owner = make<KPTask_ControlFlow>();
    owner->setBlocks(Array::create({ Value(KPTask_ControlFlowBlock::createWithTasks({ titledTask("inner") })) }));
    auto runtime = KPTasks::tasksWithTaskArray({ titledTask("first"), owner, titledTask("last") });
    auto installation = KPTasks::tasksWithTaskArray({ titledTask("setup") });
    // Loading forces type 4 on the installation workflow, so with another number the record would
    // not come back unchanged.
    installation->setTasksType(4);

    auto action = KPAction::actionWithUid(actionUID, "Hello $(a:who)",
        KPCustomActionIcon::iconWithFileName(
            "12-star.png", Color::create(1, 1, 1, 1), Color::create(0.25, 0.5, 0.75, 1)),
        3, installation, runtime, nullptr);
    action->setDecorationActionIcon(KPActionIcon::iconWithFileName("com.example.app", KPActionIconTypeAppIcon));
    action->setActionIconSize(2);
    action->setCustomActionIconSizeCols(3);
    action->setCustomActionIconSizeRows(2);
    action->setDescription("A test action");
    action->setBadgeText("4");
    action->setBadgeColor(Color::create(1, 0.5, 0.25, 1));
    action->setShortUID("hello");
    action->setNfcTagID("04:A2:3B");
    action->setAcceptFileExtensions("public.image,txt");
    // The parentheses resemble the end of a $(...) reference and must come through storing
    // unchanged.
    action->setTestURL("http://example.com/wiki/A_(b)");
    action->actionContext()->setValueForVariable("a:who", "World");
    action->actionContext()->setValueForVariable("a:list", Array::create({ 1, "two" }));
    action->setScheduledTimesCount(2);
    auto schedule = make<KPScheduleWeekly>();
    schedule->setDate(Date(700000000));
    schedule->setEndAfterNTimes(5);
    schedule->setWeekDays(Array::create({ 2, 4 }));
    action->setSchedule(schedule);
    action->setDecorateWithAppIcon(2);
    action->setDecorationAppUIDs(Array::create({ "app.one", "app.two" }));
    action->setAuthorName("Ann Author");
    action->setAuthorEmail("ann@example.com");
    action->setFamily("tools");
    action->setTags("a, b");
    action->setOutputArguments("x=$(a:who)&y = 2");
    // As opaque records, the arguments and shortcuts need no class of their own and write their
    // keys back as given here.
    action->setInputArgumentList(
        Array::create({ Value(opaqueRecord(R"({"$class$":"KPFutureArgument","name":"in"})")) }));
    action->setShortcutList(Array::create({ Value(opaqueRecord(R"({"$class$":"KPShortcut","arguments":[],"name":"Go","siriShortcut":true,)"
                                                                 R"("promptToLaunch":false,"launchInBackground":false,"xCallbackURL":false})")) }));
    action->setEnableLog(true);
    action->setMuteBreakpoints(true);
    // An access kind may be a number or a text, so the list holds both.
    action->setAccessGranted(Array::create({ 1, 7, "account-1" }));
    action->setInitialized(true);
    action->setPromptToLaunch(true);
    action->setLaunchPrompt("Run it?");
    // A new action starts with true, so only false shows that the stored value is read back.
    action->setIncludeInFavorites(false);
    action->setSuppressOutputForExtension(true);
    action->setLocation(opaqueRecord(R"({"$class$":"KPLocation","latitude":48.5,"longitude":9.25,"name":"Home",)"
                                     R"("customData":{},"timeZoneSeconds":0,"handleChangeInBackground":false})"));
    action->setHandleLocationChangeInBackground(true);
    action->setModifiedByName("Bob");
    action->setModifiedByURL("http://example.com/bob");
    // The fractions .5 and .25 are exact in binary, so a lost fraction shows up as a difference
    // and not as rounding.
    action->setCreatedDate(Date(600000000.5));
    action->setModifiedDate(Date(650000000.25));
    action->setBuild("42");
    action->setVersion("1.2");
    action->setLongName("The $(a:who) action");
    // Three workflow types besides main and installation; the last has no tasks, so an empty task
    // list is stored as well.
    action->addWorkflow(workflowOfType(16, "menu-1", { titledTask("menu task") }));
    action->addWorkflow(workflowOfType(8, "bg", { titledTask("background task") }));
    action->addWorkflow(workflowOfType(1024, "siri-1", {}));
    auto glance = make<KPGlance>();
    glance->load(*KPJSONSerializer()
                      .deSerializeFromUTF8(R"({"$class$":"KPGlance","glanceOrientation":1,)"
                                           R"("glanceObjects":[{"$class$":"KPGlanceText","text":"hi"}],"spacing":4})",
                          true)
                      .asDictionary());
    action->setGlance(glance);
    return action;
}

} // namespace ActionTest
