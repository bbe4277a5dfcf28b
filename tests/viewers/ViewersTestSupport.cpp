/*
 * Puts shared state back to a known start around each viewer test and turns what presenters report
 * or open into lines of text that a test can compare. SetUp starts the framework and clears stored
 * colours, the test body then drives screens and the virtual clock, and TearDown takes out the
 * installed editor screens and restores the light style. The recorders append in call order, and
 * beside the text they keep the reported values and list requests for closer checks.
 */
#include "ViewersTestSupport.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "ui/NavigationController.h"
#include "services/KPFrameworkStartup.h"
#include "model/KPSettings.h"
#include "defaults/UserDefaults.h"
#include "ui/Appearance.h"
#include "utilities/KPChoice.h"
#include "utilities/KPGroup.h"
#include <fstream>

using namespace Orvex;

ORVEX_DEFINE_CLASS(ViewersRecordingDelegate)
ORVEX_DEFINE_CLASS(ViewersRecordingEditorScreens)

namespace ViewersTest {

void ViewerTest::SetUp()
{
    OrvexTest::ScriptedUITest::SetUp();
    KPFrameworkStartup::start();
    // The settings object lives as long as the process: each test starts without recent colours.
    for (const char* key : { "recentColors", "recentColors.foreground", "recentColors.background" })
        KPSettings::getInstance().userDefaults()->removeObjectForKey(key);
}

void ViewerTest::TearDown()
{
    OrvexTest::ScriptedUITest::TearDown();
    KPValueEditorScreens::install(nullptr);
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
}

void ViewerTest::later(double seconds)
{
    // Time moves before the loop is drained, so work that falls due within these seconds is served
    // by the same call.
    Clock::advance(std::chrono::duration<double>(seconds));
    drain();
}

RefPtr<ViewController> ViewerTest::presentedScreen()
{
    RefPtr<ViewController> presented = root().presentedViewController();
    // A presented screen that is no navigation controller is answered itself.
    if (auto* navigation = Value(presented).as<NavigationController>())
        return navigation->topViewController();
    return presented;
}

String ViewerTest::documentFile(const std::string& name, const std::string& bytes)
{
    std::filesystem::path folder(Paths::documentsFolder().utf8());
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is handed on.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return String::fromUTF8((folder / name).string());
}

} // namespace ViewersTest

void ViewersRecordingDelegate::dataDescriptorDataCreated(KPDataDescriptor&, const Value& value)
{
    reports.push_back("created " + value.description().utf8());
    values.push_back(value);
}

void ViewersRecordingDelegate::dataDescriptorEditFinished(KPDataDescriptor&, const Value& value, uint64_t index, bool success)
{
    // The not-found index gets a word instead of its number; index 2 with success and a value
    // described as x gives "edited 2 YES x".
    std::string position = index == KPDataIndexNotFound ? "notFound" : std::to_string(index);
    reports.push_back("edited " + position + (success ? " YES " : " NO ") + value.description().utf8());
    values.push_back(value);
}

void ViewersRecordingEditorScreens::editList(const KPListEditorRequest& request)
{
    lists.push_back(request);
    opened.push_back("list " + request.title.utf8());
}

void ViewersRecordingEditorScreens::editGroup(KPDataDescriptor&, KPGroup& group, bool readOnly, ViewController*)
{
    opened.push_back(std::string("group ") + (readOnly ? "read-only " : "") + std::to_string(group.type()));
}

void ViewersRecordingEditorScreens::editChoice(KPDataDescriptor&, KPChoice& choice, int64_t, ViewController*)
{
    opened.push_back("choice " + choice.displayName().utf8());
}

void ViewersRecordingEditorScreens::editNamedValue(KPDataDescriptor&, KPNamedValue* value, const String& title, ViewController*)
{
    opened.push_back("named value " + title.utf8() + (value ? "" : " (new)"));
}
