/*
 * Prepares the state and builds the data that the screen tests share. The fixture hooks wrap each
 * test, while the free helpers write dated files and build argument lists and an action; the
 * action helper uses the list helper for both its own inputs and those of its workflow.
 */
#include "ScreensTestSupport.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "services/KPFrameworkStartup.h"
#include "utilities/KPNamedValue.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include <fstream>
#include <sys/time.h>

namespace ScreensTest {

void ScreenTest::SetUp()
{
    OrvexTest::ScriptedUITest::SetUp();
    // ORVEX_HOME already names the temporary folder here, because the fixture's members are built
    // before SetUp runs.
    KPFrameworkStartup::start();
}

void ScreenTest::TearDown()
{
    OrvexTest::ScriptedUITest::TearDown();
    // The style is set through a static call, so a test that chose Dark would otherwise pass it on
    // to the next one.
    Orvex::Appearance::setCurrentInterfaceStyle(Orvex::InterfaceStyle::Light);
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void setModified(const std::filesystem::path& path, double unixTime)
{
    struct timeval times[2];
    // The cast drops the fraction, so 12.9 becomes 12. Access and modification time get the same
    // value.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixTime);
    times[0].tv_usec = times[1].tv_usec = 0;
    ::utimes(path.c_str(), times);
}

Orvex::RefPtr<Orvex::Array> namedValues(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    auto list = Orvex::Array::create();
    for (auto [name, value] : pairs)
        list->append(Orvex::Value(KPNamedValue::valueWithName(name, value)));
    return list;
}

Orvex::RefPtr<KPAction> makeShortcutAction(int64_t workflowType)
{
    auto action = KPAction::actionWithUid("6F1C2B8E-0000-4000-8000-000000000001", "Greet $(a:who)", nullptr, 0);
    action->actionContext()->setValueForVariable("a:who", "World");
    action->setInputArgumentList(namedValues({ { "to", "" }, { "count", "1" } }));
    if (workflowType) {
        auto workflow = KPTasks::tasksWithTaskArray({});
        workflow->setTasksType(workflowType);
        // "count" repeats an input of the action and "mood" does not, so a merge of the two lists
        // can be checked for duplicates.
        workflow->setArguments(namedValues({ { "count", "" }, { "mood", "happy" } }));
        action->addWorkflow(workflow);
    }
    return action;
}

} // namespace ScreensTest
