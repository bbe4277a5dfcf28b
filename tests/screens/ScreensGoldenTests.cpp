/*
 * Draws two screens, the file browser and the shortcut editor, and compares the whole window with
 * stored golden images. The fixture fixes the device profile, the background, the time zone and
 * the locale, because a change in any of them could alter the picture.
 */
#include "ScreensTestSupport.h"
#include "model/KPAction.h"
#include "services/KPFileTableViewController.h"
#include "services/KPShortcut.h"
#include "services/KPShortcutViewController.h"
#include "ui/NavigationController.h"
#include "services/KPFileViewController.h"
#include "services/KPLocalFileViewDataSource.h"
#include "support/GoldenImage.h"
#include "ui/DeviceProfile.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ScreensTest;

namespace {

class ScreensGolden : public ScreenTest {
protected:
    void SetUp() override
    {
        // Set before the base class does its work, so that whatever it creates already sees this
        // profile.
        DeviceProfile::setCurrent("phone-375");
        ScreenTest::SetUp();
        presenter->window()->setBackgroundColor(Color::create(1, 1, 1));
    }

    // As a member this takes effect before SetUp runs and lasts for the whole test. LC_ALL and
    // LC_TIME take precedence over LANG, which is why they are listed too.
    OrvexTest::ScopedEnvironment m_locale { { { "TZ", "UTC" }, { "LANG", "en_US.UTF-8" }, { "LC_ALL", nullptr },
        { "LC_TIME", nullptr }, { "LANGUAGE", nullptr } } };
};

} // namespace

TEST_F(ScreensGolden, FileBrowser)
{
    std::filesystem::path tree = dataRoot() / "Unpacked";
    writeText(tree / "photo.jpg", std::string(2048, 'p'));
    writeText(tree / "report.pdf", std::string(700000, 'r'));
    writeText(tree / "notes.txt", "notes");
    writeText(tree / "Archive" / "old.txt", "old");
    // The times are set after all writes, since adding old.txt changes the modification time of
    // Archive.
    for (const char* name : { "photo.jpg", "report.pdf", "notes.txt", "Archive" })
        setModified(tree / name, 1781000000);

    auto browser = KPFileViewController::newInstance();
    browser->setDataSource(KPLocalFileViewDataSource::sourceWithRootPath(String(tree.string())));
    browser->setPrompt("Choose files to attach");
    ASSERT_TRUE(root().presentViewController(browser, false));
    drain();
    auto level = browser->rootLevel();
    presenter->window()->update();
    // Folders come first and then names, so row 2 is photo.jpg, after Archive and notes.txt. The
    // image thus includes a chosen file.
    level->tableView().tapRowAtIndexPath({ 0, 2 });
    drain();
    OrvexTest::expectMatchesGolden(*presenter->window(), "tests/screens/golden", "file-browser");
}

TEST_F(ScreensGolden, Shortcut)
{
    auto shortcut = make<KPShortcut>();
    shortcut->setName("Morning Greeting");
    shortcut->setSiriShortcut(true);
    shortcut->setLaunchInBackground(true);
    shortcut->setArguments(namedValues({ { "to", "$(a:who)" } }));
    auto screen = KPShortcutViewController::newInstanceForAction(makeShortcutAction(1024));
    screen->setShortcut(shortcut);
    ASSERT_TRUE(root().presentViewController(NavigationController::create(screen), false));
    drain();
    OrvexTest::expectMatchesGolden(*presenter->window(), "tests/screens/golden", "shortcut");
}
