/*
 * Drives the icon editor on a navigation stack and checks what it previews, what it writes back to
 * the action or choice it was opened for, and what it reports to its delegate. A test opens an
 * editor with push(), changes it through its controls or by calling the editor's handlers, and
 * leaves it by back() or doSave(). The outcome is then read from the holder's icon, the recorder
 * or the app directory. Transitions and alerts take time, so the waiting helpers must run between
 * an action and the assertions about it.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPActionIconEditor.h"
#include "viewers/KPActionIconEditor_Colors.h"
#include "viewers/KPActionIconEditor_Photo.h"
#include "viewers/KPColorChooserHost.h"
#include "ui/BarButtonItem.h"
#include "ui/Switch.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPAppActionIcon.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPPhotoActionIcon.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPWebViewController.h"
#include "fs/FileSystem.h"
#include "runtime/Data.h"
#include "support/LoopbackHTTPServer.h"
#include "support/VirtualClock.h"
#include "support/WebPageDisplay.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/SegmentedControl.h"
#include "utilities/KPChoice.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"
#include <atomic>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

// Keeps the reports in order of arrival, so a test that compares the whole vector catches a
// surplus report as well as a wrong flag.
class ViewersIconEditorRecorder final : public Object, public KPActionIconEditorDelegate {
    ORVEX_OBJECT(ViewersIconEditorRecorder, Object)
public:
    ViewersIconEditorRecorder() = default;
    void actionIconEditorFinished(KPActionIconEditor&, bool saved) override { reports.push_back(saved); }
    // Null until a test sets customImage, and the custom button is expected to be hidden then. The
    // image has to be set before the editor is pushed.
    RefPtr<Image> actionIconEditorCustomActionIcon(KPActionIconEditor&) override { return customImage; }
    void actionIconEditorDoCustomAction(KPActionIconEditor&) override { ++customActions; }
    std::vector<bool> reports;
    RefPtr<Image> customImage;
    int customActions { 0 };
};
ORVEX_DEFINE_CLASS(ViewersIconEditorRecorder)

namespace {

// The recorder and the action are shared by the editors one test opens, so reports add up over
// several pushes and an icon saved by one editor is there for the next.
class ActionIconEditor : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // A fatal failure here keeps the test body from running, so tests can rely on the
        // navigation controller being presented.
        ASSERT_TRUE(root().presentViewController(m_navigation, false));
        drain();
    }

    // Opens the editor from m_host, which is the bottom of m_navigation, so the editor lands on
    // top of that stack. The drain finishes the push before the test reads the controls.
    RefPtr<KPActionIconEditor> push(KPActionIconHolder& holder)
    {
        auto editor = KPActionIconEditor::execute(m_host.get(), &holder, m_recorder.get(), true);
        drain();
        return editor;
    }

    // A user app of the directory, offered by the app grid.
    static RefPtr<KPAppDirectoryEntry> userApp(const char* uid, const char* name)
    {
        auto entry = make<KPAppDirectoryEntry>();
        entry->setUid(uid);
        entry->setName(name);
        // The scheme is derived from the uid: "icon-user-app" gets "icon-user-app-scheme".
        entry->setUrlScheme(String(uid) + "-scheme");
        KPAppDirectory::appDirectory()->addEntry(entry, nullptr);
        // The result is dropped; the call is made so that the data source takes in the entry just
        // added. Tests therefore add their apps before they push the editor.
        KPIconDataSource::iconDataSource()->appIcons(true);
        return entry;
    }

    // Calls the editor's handler directly with an icon built from the entry, so no tile has to be
    // found and tapped in the grid.
    static void pickApp(KPActionIconEditor& editor, const RefPtr<KPAppDirectoryEntry>& entry)
    {
        editor.iconChanged(*KPAppActionIcon::iconWithAppDirectoryEntry(Value(entry)), editor.appIconChooser());
    }

    // The next alert presented since the last one awaited, when it has the title.
    RefPtr<AlertController> awaitAlert(const char* title)
    {
        // Draining inside the condition lets pending work run on each pass; without it an alert
        // that is still queued would not show up while the test waits.
        bool shown = OrvexTest::waitUntil([&] {
            drain();
            return presenter->presentedAlerts().size() > m_alertsSeen;
        });
        if (!shown)
            return nullptr;
        // Takes the oldest alert not yet handed out, not the newest. With one seen and three
        // presented, it returns the one at index 1 and the counter becomes 2. An alert with
        // another title is used up too and gives null, so a wrong order of alerts fails the
        // caller's check.
        auto alerts = presenter->presentedAlerts();
        RefPtr<AlertController> found = alerts[m_alertsSeen++];
        return found->title() == String(title) ? found : nullptr;
    }
    // Index of the next alert to hand out. It counts only alerts taken through awaitAlert(), and
    // works because presentedAlerts() is read as a growing list that keeps dismissed alerts.
    size_t m_alertsSeen { 0 };

    // Leaves the top page without doSave(). An editor with changes writes back on this way out as
    // well, while an unchanged one stays silent.
    void back()
    {
        m_navigation->popViewController(false);
        drain();
    }

    // The handler takes no argument, so the segment must hold the new type before it is called.
    // Segment indexes and icon type constants are the same numbers, which is why the type is
    // passed on as it is.
    void selectType(KPActionIconEditor& editor, int64_t type)
    {
        editor.segIconType().setSelectedSegmentIndex(type);
        editor.iconTypeChanged();
        later(0.5);
    }

    // Declared ahead of the controllers, so the clock is there before they are built and is
    // destroyed after them.
    OrvexTest::VirtualClock m_clock { Date(800000000) };
    RefPtr<ViewController> m_host { make<ViewController>() };
    // Built from m_host, so it must stay declared after it.
    RefPtr<NavigationController> m_navigation { NavigationController::create(m_host) };
    RefPtr<ViewersIconEditorRecorder> m_recorder { make<ViewersIconEditorRecorder>() };
    // The uid matters to the photo test, where it becomes the file name of the stored photo.
    RefPtr<KPAction> m_action { KPAction::actionWithUid("icon-editor-action", "Icons", nullptr, 0, nullptr, nullptr, nullptr) };
};

} // namespace

// Opens the editor for two kinds of holder: a choice allows neither contact photos nor photos, an
// action allows both.
TEST_F(ActionIconEditor, SegmentsFollowWhatTheHolderMayCarry)
{
    auto choice = make<KPChoice>();
    auto editor = push(*choice);
    EXPECT_FALSE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypeContactPhoto));
    EXPECT_FALSE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypePhoto));
    // Without an icon the editor opens on the app kind, two sections shown.
    EXPECT_EQ(editor->segIconType().selectedSegmentIndex(), KPActionIconTypeAppIcon);
    EXPECT_EQ(editor->shownSectionCount(), 2u);
    back();

    editor = push(*m_action);
    EXPECT_TRUE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypeContactPhoto));
    EXPECT_TRUE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypePhoto));
    // On the same editor the photo kind brings the shown sections down from two to one.
    selectType(*editor, KPActionIconTypePhoto);
    EXPECT_EQ(editor->shownSectionCount(), 1u);
}

// The starting glyph depends on the holder: an action, which may carry contact photos, gets the
// male figure, a choice gets the lightning bolt.
TEST_F(ActionIconEditor, GlyphDefaultsDependOnContactSupport)
{
    auto editor = push(*m_action);
    selectType(*editor, KPActionIconTypeGlyph);
    // The cast gives null for an icon of another kind, hence the assertion before use. The plain
    // pointer is read only while this editor is open and is fetched anew from the second one.
    auto* glyph = Value(editor->previewedIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("769-male.png"));
    EXPECT_EQ(UIColorExtended::hexString(*glyph->backgroundColor()), String("2B6CC4"));
    back();

    auto choice = make<KPChoice>();
    editor = push(*choice);
    selectType(*editor, KPActionIconTypeGlyph);
    glyph = Value(editor->previewedIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("856-lightning-bolt-selected.png"));
}

// Follows one colour change from the editor's copy to the action, and on to the list of recent
// background colours.
TEST_F(ActionIconEditor, GlyphIconsAreEditedOnACopyAndWrittenBackWithTheirColours)
{
    auto icon = KPCustomActionIcon::iconWithFileName("701-star.png", Color::create(1, 1, 1), Color::create(1, 0, 0));
    m_action->setActionIcon(icon);
    auto editor = push(*m_action);
    EXPECT_EQ(editor->segIconType().selectedSegmentIndex(), KPActionIconTypeGlyph);
    EXPECT_FALSE(editor->dirty());
    ASSERT_TRUE(editor->previewedIcon());
    // This compares object identity, not looks: the preview has to be a different object from the
    // action's icon, or edits would reach the action before they are saved.
    EXPECT_NE(editor->previewedIcon(), RefPtr<KPActionIcon>(icon));

    // Black becomes the foreground and green the background, so the stored background must read
    // 00FF00 further down.
    editor->colorsEditorChanged(Color::create(0, 0, 0), Color::create(0, 1, 0), true);
    EXPECT_TRUE(editor->dirty());
    // The holder keeps its icon until the editor writes back.
    EXPECT_EQ(m_action->actionIcon(), RefPtr<KPActionIcon>(icon));
    // No doSave() here: popping a changed editor is enough to write the icon back and report true.
    back();
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true }));
    auto* stored = Value(m_action->actionIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fileName(), String("701-star.png"));
    EXPECT_EQ(UIColorExtended::hexString(*stored->backgroundColor()), String("00FF00"));
    // Writing back also puts the new background at the front of the recent colours, so index 0
    // must be the green chosen above.
    auto background = KPSettings::getInstance().recentBackgroundColors();
    ASSERT_GE(background->count(), 1u);
    EXPECT_TRUE(background->at(0).as<Color>()->isEqual(*Color::create(0, 1, 0)));
}

// The colour page pushed from the editor hands its colours back when left; Save then stores them.
TEST_F(ActionIconEditor, ColoursMadeOnTheColourPageReachTheSavedIcon)
{
    // The icon starts without a foreground colour and with a red background; only the foreground
    // is changed on the page, so the red must survive to the end.
    m_action->setActionIcon(KPCustomActionIcon::iconWithFileName("701-star.png", nullptr, Color::create(1, 0, 0)));
    auto editor = push(*m_action);
    ASSERT_EQ(editor->segIconType().selectedSegmentIndex(), KPActionIconTypeGlyph);
    // For a glyph this pushes the colour page; for an app icon the same method looks the app up
    // again.
    editor->doChangeIconEntry();
    later(0.6);
    auto page = Value(m_navigation->topViewController()).asRef<KPActionIconEditor_Colors>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->actionIcon()->backgroundColor());
    EXPECT_TRUE(page->actionIcon()->backgroundColor()->isEqual(*Color::create(1, 0, 0)));
    // A foreground where there was none ("Auto" turned off first).
    page->chkClearColor().setOn(false);
    // The event is sent by hand so that the page handles the switch as it would after a user's
    // tap.
    page->chkClearColor().sendActionsForControlEvents(ControlEvent::ValueChanged);
    page->colorChooserColorChanged(page->colorChooser(), Color::create(1, 1, 0));
    back();
    EXPECT_EQ(m_navigation->topViewController(), editor);
    // Leaving the colour page only updates the editor's preview. Nothing is reported until the
    // editor itself is left.
    EXPECT_TRUE(m_recorder->reports.empty());
    auto* previewed = Value(editor->previewedIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(previewed && previewed->foregroundColor());
    EXPECT_EQ(UIColorExtended::hexString(*previewed->foregroundColor()), String("FFFF00"));

    editor->doSave();
    later(0.6);
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true }));
    auto* stored = Value(m_action->actionIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fileName(), String("701-star.png"));
    ASSERT_TRUE(stored->foregroundColor());
    EXPECT_EQ(UIColorExtended::hexString(*stored->foregroundColor()), String("FFFF00"));
    // The background was never touched on the colour page, so it still has its first value, (1, 0,
    // 0).
    EXPECT_EQ(UIColorExtended::hexString(*stored->backgroundColor()), String("FF0000"));
}

// The photo editor pushed for the photo kind stores its square under the action's uid; Save then
// gives the action that photo icon.
TEST_F(ActionIconEditor, APhotoCroppedInThePhotoEditorBecomesTheSavedIcon)
{
    auto editor = push(*m_action);
    selectType(*editor, KPActionIconTypePhoto);
    editor->editPreviewRow();
    later(0.6);
    auto photoEditor = Value(m_navigation->topViewController()).asRef<KPActionIconEditor_Photo>();
    ASSERT_TRUE(photoEditor);
    // Gives the pushed page a layout pass and some time before it receives an image.
    presenter->window()->update();
    later(0.2);
    // The image is 300 by 200 on purpose: only a real crop can make the stored icon's width and
    // height equal.
    photoEditor->setImage(UIImageExtended::imageWithColor(*Color::create(0, 0.6, 0.2), { 300, 200 }));
    ASSERT_TRUE(photoEditor->btnSave()->isEnabled());
    photoEditor->doSave();
    later(0.6);
    EXPECT_EQ(m_navigation->topViewController(), editor);
    EXPECT_EQ(editor->segIconType().selectedSegmentIndex(), KPActionIconTypePhoto);
    // A null refusal means the editor may close. The photo kind refuses as long as no photo is
    // selected, so this shows that the cropped picture arrived.
    EXPECT_TRUE(editor->closeRefusal().isNull());

    editor->doSave();
    later(0.6);
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true }));
    auto* stored = Value(m_action->actionIcon()).as<KPPhotoActionIcon>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), KPActionIconTypePhoto);
    // The file is named after the action's uid, "icon-editor-action", with ".png" added.
    EXPECT_EQ(stored->fileName(), String("icon-editor-action.png"));
    ASSERT_TRUE(stored->icon());
    EXPECT_EQ(stored->icon()->size().width, stored->icon()->size().height);
}

// A kind that needs a picture refuses to close without one. The refusal is read directly first and
// then through doSave(), which shows it as an alert.
TEST_F(ActionIconEditor, CloseRefusalsAndTheContactFallback)
{
    auto editor = push(*m_action);
    selectType(*editor, KPActionIconTypeContactPhoto);
    EXPECT_EQ(editor->closeRefusal(),
        String("There's no contact photo selected.\nPlease select a contact for the action or choose a different icon."));
    editor->doSave();
    drain();
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->title(), String("Error"));
    // A refused save reports nothing, and the editor stays usable for the steps that follow.
    EXPECT_TRUE(m_recorder->reports.empty());
    presenter->lastAlert()->dismissViewController(false);
    drain();
    selectType(*editor, KPActionIconTypePhoto);
    EXPECT_EQ(editor->closeRefusal(), String("There's no photo selected.\nPlease select a photo or choose a different icon."));

    // A contact copy with a picture but no file name is stored as the male glyph.
    selectType(*editor, KPActionIconTypeContactPhoto);
    // The picture alone lifts the refusal, though the copy still has no file name to be stored
    // under.
    editor->contactIconCopy()->setIcon(UIImageExtended::imageWithColor(*Color::create(0, 0, 1), { 10, 10 }));
    EXPECT_TRUE(editor->closeRefusal().isNull());
    // Writes to the action directly, without leaving the editor, so the fallback glyph can be read
    // at once.
    editor->fromForm();
    auto* glyph = Value(m_action->actionIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("769-male.png"));
}

// Compares the ways out of the editor: doSave() writes and reports even without changes, while
// Back does so only when the editor counts as changed.
TEST_F(ActionIconEditor, SaveBackAndForcedChanges)
{
    // Save without changes still reports YES, after the pop.
    auto editor = push(*m_action);
    editor->doSave();
    later(0.6);
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true }));
    EXPECT_EQ(m_navigation->topViewController(), m_host);
    // The action had no icon before; the unchanged save stored the app icon the editor had opened
    // with.
    ASSERT_TRUE(m_action->actionIcon());
    EXPECT_EQ(m_action->actionIcon()->type(), KPActionIconTypeAppIcon);

    // Back without changes reports nothing; with `forceDirty` it writes back and reports.
    auto choice = make<KPChoice>();
    push(*choice);
    back();
    // The single report is the one from the save above, since the recorder is shared. The silent
    // Back must not add a second.
    EXPECT_EQ(m_recorder->reports.size(), 1u);
    EXPECT_FALSE(choice->actionIcon());
    editor = push(*choice);
    editor->setForceDirty(true);
    back();
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true, true }));
    EXPECT_TRUE(choice->actionIcon());
}

// The button appears only when the delegate supplies an image, so the editor is opened once
// without and once with one.
TEST_F(ActionIconEditor, CustomActionButtonIsReachedByATap)
{
    auto editor = push(*m_action);
    EXPECT_TRUE(editor->btnCustomAction().isHidden());
    back();

    // Set before the push, because the editor that is already closed had been opened without an
    // image.
    m_recorder->customImage = UIImageExtended::imageWithColor(*Color::create(1, 0, 0), { 20, 20 });
    editor = push(*m_action);
    ASSERT_FALSE(editor->btnCustomAction().isHidden());
    EXPECT_EQ(editor->btnCustomAction().imageForState(ControlState::Normal), m_recorder->customImage);
    ScreenDriver driver { presenter->window() };
    // The tap goes through the window by identifier instead of calling the handler, so it also
    // checks that the button is wired to the delegate.
    ASSERT_TRUE(driver.tapIdentifier("btnCustomAction"));
    drain();
    EXPECT_EQ(m_recorder->customActions, 1);
}

// Pushed, the editor keeps the Back button and offers its help page at the right: a tap pushes the
// bundle's page on the editor's navigation.
TEST_F(ActionIconEditor, HelpIsReachedByATap)
{
    OrvexTest::useProcessVirtualDisplay();
    ORVEX_REQUIRE_WEB_PAGES();
    push(*m_action);
    ScreenDriver driver { presenter->window() };
    ASSERT_TRUE(driver.tapIdentifier("help"));
    drain();
    // The cast gives null if the editor is still on top or another page was pushed; the message
    // then explains the failure.
    auto* page = dynamic_cast<KPWebViewController*>(m_navigation->topViewController().get());
    ASSERT_TRUE(page) << "no help page was pushed";
    // Only the start and the end of the address are checked, as the folder between them depends on
    // where the bundle lies.
    EXPECT_TRUE(page->url().startsWith("file:")) << page->url().utf8();
    EXPECT_TRUE(page->url().endsWith("/Help/action-icon.html")) << page->url().utf8();
}

// The wallpaper is a square as wide as the editor's view and is placed by its bottom edge, so its
// upper part may reach beyond the preview section.
TEST_F(ActionIconEditor, WallpaperSitsBehindThePreviewSection)
{
    auto editor = push(*m_action);
    auto wallpaper = UIImageExtended::imageWithColor(*Color::create(0, 1, 0), { 40, 40 });
    editor->setIconSectionWallpaper(wallpaper);
    drain();
    EXPECT_EQ(editor->wallpaperView().image(), wallpaper);
    Rect frame = editor->wallpaperView().frame();
    EXPECT_EQ(frame.size.width, editor->view()->bounds().size.width);
    EXPECT_EQ(frame.size.height, frame.size.width);
    // Its bottom edge meets the choosers below the preview.
    EXPECT_LE(frame.origin.y + frame.size.height, editor->appIconChooser().frame().origin.y);
    // Together with the check above, this puts the bottom edge below the top of the preview icon
    // but not past the top of the app grid.
    EXPECT_GT(frame.origin.y + frame.size.height, editor->previewIcon().frame().origin.y);
    // The first subview is drawn first, so the wallpaper lies behind the other subviews and cannot
    // cover them.
    EXPECT_EQ(editor->view()->subviews().front().get(), &editor->wallpaperView());
}

// Checks Change and Remove for four sorts of app and then for the kinds that are not apps.
TEST_F(ActionIconEditor, ButtonsFollowTheKindAndTheApp)
{
    auto user = userApp("icon-user-app", "User App");
    auto site = userApp("icon-site-app", "Site App");
    site->setHost("example.com");
    auto builtIn = userApp("icon-builtin-app", "Built In App");
    builtIn->setBuiltIn(true);
    auto system = userApp("icon-system-app", "System App");
    system->setSystem(true);
    auto editor = push(*m_action);
    // A host hides Change, a built-in app hides Remove and a system app hides both; the plain user
    // app keeps both. The entry's name is printed on failure to tell the rows apart.
    struct Case {
        RefPtr<KPAppDirectoryEntry> entry;
        bool changeHidden;
        bool removeHidden;
    } cases[] = { { user, false, false }, { site, true, false }, { builtIn, false, true }, { system, true, true } };
    for (const auto& row : cases) {
        pickApp(*editor, row.entry);
        EXPECT_EQ(editor->btnChange().isHidden(), row.changeHidden) << row.entry->name().utf8();
        EXPECT_EQ(editor->btnRemove().isHidden(), row.removeHidden) << row.entry->name().utf8();
    }
    // Outside the app kind there is no directory entry to delete, so Remove stays hidden while
    // Change is shown.
    for (int64_t type : { KPActionIconTypeGlyph, KPActionIconTypeContactPhoto, KPActionIconTypePhoto }) {
        selectType(*editor, type);
        EXPECT_FALSE(editor->btnChange().isHidden()) << type;
        EXPECT_TRUE(editor->btnRemove().isHidden()) << type;
    }
}

// Removes the app added last and checks the question, the grid, the new selection and the stored
// directory.
TEST_F(ActionIconEditor, RemovingTheLastAppAsksStoresAndSelectsTheNewLast)
{
    userApp("icon-zz-first", "First Own App");
    auto last = userApp("icon-zz-last", "Last Own App");
    auto editor = push(*m_action);
    // Counted after the push and compared by difference, so the test does not depend on how many
    // other apps the grid offers.
    size_t offered = editor->appIconChooser().icons().size();
    pickApp(*editor, last);
    editor->doRemoveIconEntry();
    auto question = awaitAlert("Remove App Icon");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message(), String("Are you sure you want to remove app icon: \n'Last Own App'?"));
    presenter->tapActionWithTitle("Delete");
    drain();
    const auto& icons = editor->appIconChooser().icons();
    ASSERT_EQ(icons.size(), offered - 1);
    ASSERT_TRUE(editor->appIconChooser().selectedIcon());
    // With the last tile gone, the selection moves to the tile that is now last.
    EXPECT_EQ(editor->appIconChooser().selectedIcon()->fileName(), icons.back()->fileName());
    // Dropping the shared directory makes the next call build it again, so the two checks see what
    // was stored and not what was still in memory.
    KPAppDirectory::releaseAppDirectory();
    EXPECT_FALSE(KPAppDirectory::appDirectory()->entryByUID("icon-zz-last"));
    EXPECT_TRUE(KPAppDirectory::appDirectory()->entryByUID("icon-zz-first"));
}

// Covers both ways to a failed lookup: adding an app by name and refreshing one that is already in
// the grid.
TEST_F(ActionIconEditor, AppsThatCannotBeFoundSayWhyAndAskAgain)
{
    // Cleared before any lookup, so the result does not depend on a store service.
    KPSettings::getInstance().setAppStoreHost({});
    auto own = userApp("icon-refresh-app", "Refreshed App");
    auto editor = push(*m_action);
    size_t offered = editor->appIconChooser().icons().size();
    // The Add tile passes through the same handler as an app's icon, but opens a prompt instead of
    // becoming the choice.
    editor->iconChanged(*editor->appIconChooser().addIcon(), editor->appIconChooser());
    auto prompt = awaitAlert("Add App");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->message(), String("Type app name"));
    presenter->tapActionWithTitle("OK", { "Nothing Such" });
    auto error = awaitAlert("Error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), String("No app found."));
    presenter->tapActionWithTitle("OK");
    drain();
    // The prompt returns some time after the error is closed, so time has to pass before it is
    // awaited.
    later(0.2);
    prompt = awaitAlert("Add App");
    ASSERT_TRUE(prompt);
    ASSERT_EQ(prompt->textFields().size(), 1u);
    // The name typed before is offered again, so the user can correct it instead of starting over.
    EXPECT_EQ(prompt->textFields()[0]->text(), String("Nothing Such"));
    presenter->tapActionWithTitle("OK", { "" });
    drain();
    EXPECT_EQ(editor->appIconChooser().icons().size(), offered);

    // A refresh that finds nothing leaves the grid as it was.
    for (const auto& icon : editor->appIconChooser().icons()) {
        // An app icon carries the uid of its entry as its file name, which is how the tile is
        // found.
        if (icon->fileName() == own->uid())
            editor->appIconChooser().setSelectedIcon(icon);
    }
    drain();
    // Confirms that the loop found the tile; without a selected app the refresh below would test
    // nothing.
    ASSERT_TRUE(editor->appIconChooser().selectedIcon());
    editor->doChangeIconEntry();
    error = awaitAlert("Error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), String("No app found."));
    EXPECT_EQ(editor->appIconChooser().icons().size(), offered);
}

// The Add tile looks the name up at the App Store service of the setting (here a local one), adds the
// first app found, selects it and asks for its link scheme, which is stored with the app.
TEST_F(ActionIconEditor, TheAddTileAddsTheAppFoundAtTheStoreService)
{
    std::string answer;
    if (auto fixture = FileSystem::readFile(String(ORVEX_TEST_FIXTURES) + "/appstore/search.json"))
        answer = std::string(fixture->asStringView());
    // A fixture that could not be read leaves the answer empty, and the test stops here instead of
    // failing later with a misleading lookup error.
    ASSERT_FALSE(answer.empty());
    // Atomic because the handler counts on the server's thread while the test reads on its own.
    std::atomic<int> searches { 0 };
    // Declared after the answer and the counter its handler refers to, so it is destroyed before
    // them.
    OrvexTest::LoopbackHTTPServer store;
    store.server().Post("/search", [&](const httplib::Request& request, httplib::Response& response) {
        ++searches;
        EXPECT_EQ(request.get_param_value("term"), "Sample App");
        // Icons are fetched from here too, never from the answer's own hosts.
        std::string body = answer;
        // Each round continues at the place just replaced. The new text does not contain the
        // searched address, so the loop ends once the last one is gone. The port is read when a
        // request comes in, after the server has started.
        for (size_t at = body.find("https://images.example.com/"); at != std::string::npos; at = body.find("https://images.example.com/", at))
            body.replace(at, std::string("https://images.example.com/").size(), "http://127.0.0.1:" + std::to_string(store.port()) + "/images/");
        response.set_content(body, "application/json");
    });
    // Every icon download fails on purpose: the app must be added even without its picture.
    store.server().Get("/images/(.*)", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    store.start();
    KPSettings::getInstance().setAppStoreHost(store.base());

    auto editor = push(*m_action);
    size_t offered = editor->appIconChooser().icons().size();
    editor->iconChanged(*editor->appIconChooser().addIcon(), editor->appIconChooser());
    auto prompt = awaitAlert("Add App");
    ASSERT_TRUE(prompt);
    presenter->tapActionWithTitle("OK", { "Sample App" });
    // The scheme is asked for only after the app is in the grid, so the checks on count and
    // selection below run while this alert is still open.
    auto scheme = awaitAlert("Specify URL Scheme");
    ASSERT_TRUE(scheme);
    // The alert names the app that was found, "Sample App 1", not the text typed, "Sample App".
    EXPECT_EQ(scheme->message(), String("For app - 'Sample App 1'"));
    EXPECT_EQ(searches.load(), 1);
    const auto& icons = editor->appIconChooser().icons();
    ASSERT_EQ(icons.size(), offered + 1);
    ASSERT_TRUE(editor->appIconChooser().selectedIcon());
    EXPECT_EQ(editor->appIconChooser().selectedIcon()->fileName(), String("1000000000"));
    presenter->tapActionWithTitle("OK", { "sampleapp" });
    drain();

    // Built again from storage, so the scheme typed last is shown to have been saved with the
    // entry.
    KPAppDirectory::releaseAppDirectory();
    auto stored = KPAppDirectory::appDirectory()->entryByUID("1000000000");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), String("Sample App 1"));
    EXPECT_EQ(stored->urlScheme(), String("sampleapp"));
    // The settings object is shared by the process, so the address of this local server must not
    // stay behind once the server is gone.
    KPSettings::getInstance().setAppStoreHost({});
}
