/*
 * Drives a paged grid of launcher actions the way touches, setting changes, notifications and
 * context menus would, and reads back what it does. The fixture puts an action in slot 0 and a
 * folder in slot 1, and sets a recorder as the grid's delegate. The recorder turns delegate calls
 * into text, and take() hands that text over and empties it, so a test calls take() before a
 * gesture to drop what came earlier. Page numbers follow from the highest used slot, the page size
 * and one spare page. Device profile, settings and app directory are shared by the whole process,
 * so tests that change them put them back.
 */
#include "LauncherTestSupport.h"

#include "engine/KPTasks.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPCustomIcon.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "model/KPAppActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "services/KPRefreshAppIconWorkerTask.h"
#include "utilities/UIImageExtended.h"
#include "support/TestSupport.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/PageControl.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

class ActionGrid : public FavoritesTest {
protected:
    // The device profile is set before the grid is built, because columns and page size depend on
    // it. Weather takes slot 0, the first free one.
    ActionGrid()
    {
        DeviceProfile::setCurrent("phone-375");
        m_action = addAction("Weather");
        auto folder = KPActionFolder::actionFolderWithUid("folder-uid", "Tools", nullptr);
        // The folder is built without a slot, so it is given slot 1 before the store takes it.
        folder->setSlot(1);
        m_store->addAction(folder, nullptr);
        // Four columns of 93.75 fill the width of 375. The height is a top margin of 4 and six
        // rows of 84, 508 in all, so a page has 24 slots.
        m_grid = make<KPActionsView>(Rect { { 0, 0 }, { 375, 4 + 6 * 84 } });
        m_grid->setActionDataSource(m_store.get());
        m_grid->setActionsViewDelegate(&m_recorder);
        m_grid->layoutIfNeeded();
    }
    // The profile belongs to the process, not to the fixture, so it is set back for whichever test
    // runs next.
    ~ActionGrid() override { DeviceProfile::setCurrent("phone-375"); }

    // The centre of a slot's place on the first page: slots run row by row.
    static Point centreOfSlot(int32_t slot) { return { 93.75 * (slot % 4) + 93.75 / 2, 4 + 84.0 * (slot / 4) + 42 }; }

    RefPtr<KPAction> m_action;
    RefPtr<KPActionsView> m_grid;
    // Set as the grid's delegate in the constructor. Its menu is null until a test sets one, which
    // stands for a delegate that offers no menu.
    GridRecorder m_recorder;
};

// The same tap means different things by mode and by content: an action runs or is edited, a
// folder opens or is edited, and an empty slot asks for a new entry in both modes.
TEST_F(ActionGrid, TapsRunOpenAddAndEndEditing)
{
    EXPECT_EQ(m_grid->pageSize(), 24);
    // The highest slot is 1, and 1 / 24 is page 0, so one page is used and one spare page follows.
    EXPECT_EQ(m_grid->getPageCount(), 2) << "the used page and one to drop onto";
    // Slot 5 is column 1 of row 1, so its centre is (140.625, 130). The place exists but holds
    // nothing, which must give null and not a neighbour.
    EXPECT_EQ(m_grid->actionForPoint(centreOfSlot(5)), nullptr);
    struct Case {
        bool editing;
        int32_t slot;
        const char* calls;
    } cases[] = {
        { false, 0, "perform Weather" },
        { false, 1, "open Tools" },
        { false, 6, "add 6" },
        { true, 0, "edit Weather" },
        { true, 1, "edit Tools" },
        { true, 7, "add 7" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.slot) + (entry.editing ? " editing" : ""));
        m_grid->setEditingMode(entry.editing);
        // Drops whatever the mode change itself reported, so that the next take() holds the tap's
        // calls alone.
        m_recorder.take();
        m_grid->tapAtPoint(centreOfSlot(entry.slot));
        EXPECT_EQ(m_recorder.take(), entry.calls);
    }
    // The first row begins at y 4, so y 1 hits no slot. The last case left edit mode on, which
    // this tap has to end before it is reported.
    m_grid->tapAtPoint({ 10, 1 });
    EXPECT_EQ(m_recorder.take(), "editing off, tap outside") << "a tap between items ends edit mode";
    // The same point again, now with edit mode off, reports the outside tap alone.
    m_grid->tapAtPoint({ 10, 1 });
    EXPECT_EQ(m_recorder.take(), "tap outside");
}

// The close box lies inside the cell, so a tap there also hits the cell. If the cell were asked
// first, the result would be "edit Weather".
TEST_F(ActionGrid, TheCloseBoxComesBeforeTheCell)
{
    m_grid->setEditingMode(true);
    // The mode change has to be laid out before the close button's frame is read.
    m_grid->layoutIfNeeded();
    auto* cell = dynamic_cast<KPActionCellBase*>(m_grid->cellForItemAtIndexPath({ 0, 0 }).get());
    ASSERT_TRUE(cell);
    Rect close = cell->closeButton().frame();
    Rect slot = m_grid->cellRectForAction(*m_action);
    m_recorder.take();
    // The button's frame is in the cell's coordinates and the slot's rectangle in the grid's, so
    // their origins are added. The extra 5 points move the tap off the corner into the box.
    m_grid->tapAtPoint({ slot.origin.x + close.origin.x + 5, slot.origin.y + close.origin.y + 5 });
    EXPECT_EQ(m_recorder.take(), "remove Weather");
}

// For a folder, a double tap does the opposite of a single tap: it opens in edit mode and edits
// outside it. For an action it edits in both modes. A long press shares whatever the mode, and an
// empty slot answers neither gesture.
TEST_F(ActionGrid, DoubleTapsAndLongPresses)
{
    struct Case {
        bool editing;
        int32_t slot;
        const char* doubleTap;
        const char* longPress;
    } cases[] = {
        { true, 0, "edit Weather", "share Weather" },
        { true, 1, "open Tools", "share folder Tools" },
        { true, 6, "", "" },
        { false, 6, "", "" },
        { false, 0, "edit Weather", "share Weather" },
        { false, 1, "edit Tools", "share folder Tools" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.slot) + (entry.editing ? " editing" : ""));
        m_grid->setEditingMode(entry.editing);
        m_recorder.take();
        m_grid->doubleTapAtPoint(centreOfSlot(entry.slot));
        EXPECT_EQ(m_recorder.take(), entry.doubleTap);
        // The mode is not set again, so this also shows that the double tap left nothing behind
        // that alters the long press.
        m_grid->longPressAtPoint(centreOfSlot(entry.slot));
        EXPECT_EQ(m_recorder.take(), entry.longPress);
    }
}

// Captions turn black (0) on a light background and white (1) on a dark one. The middle grey of
// 0.6 still counts as dark, so the switch lies somewhere between it and the first colour.
TEST_F(ActionGrid, CaptionsContrastWithTheBackground)
{
    struct Case {
        RefPtr<Color> background;
        double expected;
    } cases[] = {
        { Color::create(0.9, 0.9, 0.8), 0 },
        { Color::create(0.6, 0.6, 0.6), 1 },
        { Color::create(0.1, 0.2, 0.3), 1 },
    };
    for (const auto& entry : cases) {
        auto grid = make<KPActionsView>(Rect { { 0, 0 }, { 375, 500 } });
        grid->setBackgroundColor(entry.background);
        EXPECT_DOUBLE_EQ(grid->textColor()->red(), entry.expected);
    }
    // A colour set by hand replaces the derived one. Green is checked too, because white would
    // also have a red of 1.
    m_grid->setTextColor(Color::create(1, 0, 0));
    EXPECT_DOUBLE_EQ(m_grid->textColor()->red(), 1);
    EXPECT_DOUBLE_EQ(m_grid->textColor()->green(), 0);
}

// A wallpaper lies behind the cells over the shown page, and the captions and page indicators follow
// its average colour.
TEST_F(ActionGrid, ABackgroundImageLiesBehindTheCellsAndSetsTheirColour)
{
    struct Case {
        RefPtr<Color> colour;
        double captions;
    } cases[] = { { Color::create(0.9, 0.95, 0.85), 0 }, { Color::create(0.1, 0.15, 0.3), 1 } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.captions);
        // The image has a single colour, so its average is that colour and the expected caption
        // follows from the table.
        m_grid->setBackgroundImage(UIImageExtended::solidColorImage(*entry.colour, { 8, 8 }));
        // Scrolled to the second page before the layout, so a wallpaper left at the grid's origin
        // would miss the expected x of 375.
        m_grid->setContentOffset({ 375, 0 });
        m_grid->layoutIfNeeded();
        ImageView* wallpaper = m_grid->backgroundImageView();
        ASSERT_TRUE(wallpaper);
        EXPECT_EQ(wallpaper->image(), m_grid->backgroundImage());
        EXPECT_EQ(wallpaper->superview().get(), m_grid.get());
        EXPECT_EQ(m_grid->subviews().front().get(), wallpaper) << "behind every cell";
        EXPECT_EQ(wallpaper->frame(), (Rect { { 375, 0 }, { 375, 4 + 6 * 84 } })) << "over the shown page";
        EXPECT_DOUBLE_EQ(m_grid->textColor()->red(), entry.captions);
        EXPECT_DOUBLE_EQ(m_grid->pageControl()->pageIndicatorTintColor()->red(), entry.captions);
        EXPECT_DOUBLE_EQ(m_grid->pageControl()->currentPageIndicatorTintColor()->alpha(), 0.8);
        // Back to the first page, so that the next colour has to move the wallpaper again.
        m_grid->setContentOffset({ 0, 0 });
    }
    // Holds the view after the grid lets go of it, so that its missing superview can still be
    // checked.
    RefPtr<ImageView> last = m_grid->backgroundImageView();
    m_grid->setBackgroundImage(nullptr);
    EXPECT_FALSE(m_grid->backgroundImageView());
    EXPECT_FALSE(last->superview());
}

// The page count is highest slot / page size + 2: the pages up to that slot and a spare one. With
// 16 slots a page, slot 15 gives 0 + 2 = 2, slot 16 gives 1 + 2 = 3 and slot 40 gives 2 + 2 = 4.
TEST_F(ActionGrid, PagesFollowTheHighestSlot)
{
    // Pages of 4 rows of 4.
    m_grid->setFrame({ {}, { 375, 4 + 4 * 84 } });
    m_grid->setPageSize(16);
    struct Case {
        int32_t highestSlot;
        int32_t pages;
    } cases[] = { { 1, 2 }, { 15, 2 }, { 16, 3 }, { 40, 4 } };
    // Added actions stay in the store, so the cases must run from the lowest slot to the highest.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.highestSlot);
        // Slot 1 is already the highest through the fixture's folder, so nothing is added for it.
        if (entry.highestSlot > 1)
            m_store->addAction(KPAction::actionWithUid("far-" + String::number(int64_t(entry.highestSlot)), "Far", nullptr, entry.highestSlot), nullptr);
        EXPECT_EQ(m_grid->getPageCount(), entry.pages);
        // getPageCount() works from the source at once, while the page control and the item count
        // are brought up to date by this call.
        m_grid->updatePageCount();
        EXPECT_EQ(m_grid->pageControl()->numberOfPages(), entry.pages);
        EXPECT_EQ(m_grid->numberOfItemsInSection(*m_grid, 0), size_t(entry.pages * 16)) << "every page full of slots";
    }
    auto empty = make<KPActionsView>(Rect { { 0, 0 }, { 375, 500 } });
    EXPECT_EQ(empty->getPageCount(), 2) << "without a source the highest slot reads 0";
    auto noFavorites = KPFavoritesActionDataSource::sourceWithDomain({});
    empty->setActionDataSource(noFavorites.get());
    EXPECT_EQ(empty->getPageCount(), 1) << "an empty favorites list has no highest slot";
    // The source was handed over as a plain pointer, and noFavorites is released before the grid
    // because it was declared later. Clearing it first keeps the grid from pointing to a source
    // that is gone.
    empty->setActionDataSource(nullptr);

    // The page control and the grid's offset follow each other.
    m_grid->setCurrentPage(2, false);
    EXPECT_EQ(m_grid->pageControl()->currentPage(), 2);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().x, 2 * 375.0);
    m_grid->setContentOffset({ 375, 0 });
    // Moving the offset by code sends no end of scrolling, so the test reports it, and the grid
    // then reads its page from the offset: 375 / 375 = 1.
    m_grid->scrollViewDidEndDecelerating(*m_grid);
    EXPECT_EQ(m_grid->currentPage(), 1);
    m_grid->pageControl()->setCurrentPage(3);
    // Setting the page by code is not a touch, so the event a person's tap would cause is sent by
    // hand.
    m_grid->pageControl()->sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().x, 3 * 375.0);
}

// The grid is not told when the store gains an action. It catches up when it enters a window, even
// if a view above it is what was added.
TEST_F(ActionGrid, EnteringAWindowReadsTheSourceAfresh)
{
    // Slot 30 lies on page 1 of 24 slots, so the count must go from 2 to 30 / 24 + 2 = 3.
    m_store->addAction(KPAction::actionWithUid("far-uid", "Far", nullptr, 30), nullptr);
    auto screen = make<View>(Rect { {}, { 375, 600 } });
    screen->addSubview(m_grid);
    EXPECT_EQ(m_grid->pageControl()->numberOfPages(), 2) << "not told of the new action yet";
    auto window = make<Window>(Rect { {}, { 375, 600 } });
    window->addSubview(screen);
    EXPECT_EQ(m_grid->pageControl()->numberOfPages(), 3) << "the screen holding the grid entered a window";
    EXPECT_EQ(m_grid->numberOfItemsInSection(*m_grid, 0), 3u * 24);
}

TEST_F(ActionGrid, AShownActionIsHighlightedForTwoSeconds)
{
    // With slots 0 and 1 taken, 28 fillers push the last action beyond the 24 slots of the first
    // page, so showing it needs a real scroll.
    for (int32_t slot = 2; slot < 30; ++slot)
        addAction("Filler" + String::number(int64_t(slot)));
    auto last = addAction("Last");
    m_grid->updatePageCount();
    int32_t page = m_store->slotForAction(last.get()) / m_grid->pageSize();
    ASSERT_GT(page, 0);
    m_grid->scrollToAction(last, false);
    pass(0.6);
    EXPECT_EQ(m_grid->currentPage(), page);
    EXPECT_EQ(m_grid->highlightedAction(), nullptr) << "no highlight asked";

    // Back to the first page, so that the second call has to scroll again.
    m_grid->setCurrentPage(0, false);
    m_grid->scrollToAction(last, true);
    pass(0.6);
    EXPECT_EQ(m_grid->currentPage(), page);
    EXPECT_EQ(m_grid->highlightedAction(), last);
    // This is 2.1 seconds after the call and the highlight is still there, so its two seconds run
    // from some time after the call. By 2.7 seconds it must be gone.
    pass(1.5);
    EXPECT_EQ(m_grid->highlightedAction(), last);
    pass(0.6);
    EXPECT_EQ(m_grid->highlightedAction(), nullptr);
    EXPECT_EQ(m_recorder.take(), "");
}

TEST_F(ActionGrid, SettingsThatChangeTheCellsAreFollowed)
{
    auto& settings = KPSettings::getInstance();
    // The settings object is shared, so both values changed here are put back at the end.
    bool round = settings.roundActionIcons();
    EXPECT_EQ(m_grid->showRoundButtons(), round);
    settings.setRoundActionIcons(!round);
    // Lets the main loop turn, so that the change reaches the value the grid has cached.
    pass(0);
    EXPECT_EQ(m_grid->showRoundButtons(), !round) << "the cached setting follows its change";

    // A style equal to the setting's is not the grid's own: the grid keeps following the setting.
    int64_t style = settings.actionDecorationStyle();
    m_grid->setActionDecorationStyle(style);
    settings.setActionDecorationStyle(style + 1);
    EXPECT_EQ(m_grid->actionDecorationStyle(), style + 1);
    // The setting now reads style + 1, so the same number as before differs from it and becomes
    // the grid's own.
    m_grid->setActionDecorationStyle(style);
    settings.setActionDecorationStyle(style + 2);
    EXPECT_EQ(m_grid->actionDecorationStyle(), style) << "a value of its own";
    settings.setActionDecorationStyle(style);
    settings.setRoundActionIcons(round);
}

TEST_F(ActionGrid, AContextMenuPreviewRunsOrOpens)
{
    auto configuration = make<ContextMenuConfiguration>();
    struct Case {
        int32_t slot;
        const char* calls;
    } cases[] = { { 0, "perform Weather" }, { 1, "open Tools" } };
    for (const auto& entry : cases) {
        EXPECT_EQ(m_grid->contextMenuConfigurationForItemAtIndexPath(*m_grid, { 0, size_t(entry.slot) }, {}), nullptr)
            << "no menu unless the delegate gives one";
    }
    m_recorder.menu = configuration;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.slot);
        EXPECT_EQ(m_grid->contextMenuConfigurationForItemAtIndexPath(*m_grid, { 0, size_t(entry.slot) }, {}), configuration);
        // Asked between the menu and its preview on purpose: a request that yields no menu must
        // not replace the item the preview belongs to.
        EXPECT_EQ(m_grid->contextMenuConfigurationForItemAtIndexPath(*m_grid, { 0, 9 }, {}), nullptr) << "an empty slot has none";
        auto animator = make<ContextMenuAnimator>();
        m_grid->willPerformPreviewActionForMenuWithConfiguration(*m_grid, *configuration, *animator);
        EXPECT_EQ(m_recorder.take(), "");
        // Nothing may run while the preview is still animating. The action is carried out after
        // the animation ends and the main loop has turned.
        animator->finish();
        pass(0);
        EXPECT_EQ(m_recorder.take(), entry.calls);
    }
}

// A press on one of several selected items gets the menu of the pressed item, whose preview then runs
// or opens it; a press on no item gets none.
TEST_F(ActionGrid, AMenuOverSeveralSelectedItemsIsThatOfThePressedOne)
{
    m_recorder.menu = make<ContextMenuConfiguration>();
    m_grid->setAllowsMultipleSelection(true);
    m_grid->selectItemAtIndexPath(IndexPath { 0, 0 }, false, CollectionView::ScrollPosition::None);
    m_grid->selectItemAtIndexPath(IndexPath { 0, 1 }, false, CollectionView::ScrollPosition::None);
    // The folder in slot 1 is pressed first. Taking the first selected item instead of the pressed
    // one would give Weather here.
    struct Case {
        int32_t pressed;
        const char* calls;
    } cases[] = { { 1, "open Tools" }, { 0, "perform Weather" } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.pressed);
        EXPECT_EQ(m_grid->contextMenuIndexPathsAtPoint(centreOfSlot(entry.pressed)).size(), 2u) << "the whole selection";
        auto configuration = m_grid->contextMenuConfigurationAtPoint(centreOfSlot(entry.pressed));
        ASSERT_EQ(configuration, m_recorder.menu);
        // The commit passes the configuration and no slot, so the grid must have kept the pressed
        // item from the request before.
        m_grid->commitContextMenuPreview(*configuration);
        pass(0);
        EXPECT_EQ(m_recorder.take(), entry.calls);
    }
    EXPECT_EQ(m_grid->contextMenuConfigurationAtPoint({ 370, 590 }), nullptr) << "below every place";
}

// Apps known by their uid, each entry being the uid itself.
class AppsByUID final : public KPAppDirectoryProvider {
public:
    Value entryByUID(const String& uid) const override { return Value(uid); }
    // An entry that is not a string gives an empty uid.
    String uid(const Value& entry) const override { return entry.isString() ? entry.string() : String(); }
};

TEST_F(ActionGrid, ARefreshedAppIconIsDrawnAfresh)
{
    KPAppDirectoryProvider::setAppDirectory(make<AppsByUID>());
    auto picture = UIImageExtended::imageWithColor(*Color::create(1, 0, 0), { 8, 8 });
    std::vector<RefPtr<KPAction>> actions;
    for (const char* app : { "mail", "maps" }) {
        auto action = addAction(String("Open ") + app);
        auto icon = KPAppActionIcon::iconWithAppDirectoryEntry(Value(String(app)));
        // Both icons start with the same image object, so afterwards a different one shows which
        // icon was refreshed.
        icon->setIcon(picture);
        action->setActionIcon(icon);
        actions.push_back(action);
    }
    // The notification carries the uid of one app, "mail", and the icon for "maps" must keep its
    // image.
    NotificationCenter::defaultCenter().post(KPRefreshAppIconWorkerTask::appIconRefreshedNotification, Value(String("mail")));
    pass(0);
    EXPECT_NE(actions[0]->actionIcon()->icon(), picture) << "the old image of the refreshed app is dropped";
    EXPECT_EQ(actions[1]->actionIcon()->icon(), picture);
    KPAppDirectoryProvider::setAppDirectory(nullptr);
}

// A page holds the slots it lays out, row by row, whatever room the grid has below its rows: on the
// larger tablet 5 x 4 places in portrait and 8 x 3 in landscape, on a phone 4 x 6 in a taller grid.
TEST_F(ActionGrid, APageHoldsTheSlotsItLaysOut)
{
    // Twenty fillers after the fixture's two entries make 21 the highest slot. That gives 21 / 20
    // + 2 = 3 pages on the upright tablet and 21 / 24 + 2 = 2 in the other cases.
    for (int32_t slot = 2; slot < 22; ++slot)
        addAction("Filler" + String::number(int64_t(slot)));
    struct Case {
        const char* device;
        bool landscape;
        Size grid;
        int32_t columns;
        int32_t pageSize;
        int32_t pages;
    } cases[] = {
        { "tablet-1024", false, { 1024, 1200 }, 5, 20, 3 },
        { "tablet-1024", true, { 1366, 900 }, 8, 24, 2 },
        { "phone-375", false, { 375, 635 }, 4, 24, 2 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.device) + (entry.landscape ? " landscape" : " portrait"));
        // Must be in place before the grid is built, since columns and page size come from the
        // device and its orientation.
        DeviceScope device(entry.device, entry.landscape);
        auto grid = make<KPActionsView>(Rect { {}, entry.grid });
        grid->setActionDataSource(m_store.get());
        grid->layoutIfNeeded();
        EXPECT_EQ(grid->pageSize(), entry.pageSize);
        EXPECT_EQ(grid->pageCount(), entry.pages);
        EXPECT_EQ(grid->numberOfItemsInSection(*grid, 0), size_t(entry.pages * entry.pageSize));
        Size item = grid->layoutAttributesForItemAtIndexPath({ 0, 0 })->frame.size;
        // Two pages are walked, so the step to the next page is covered. On the phone slot 29 is
        // page 1, place 5, so it lies one item to the right of x 375 and one row down.
        for (int32_t slot = 0; slot < 2 * entry.pageSize; ++slot) {
            SCOPED_TRACE(slot);
            int32_t page = slot / entry.pageSize;
            int32_t place = slot % entry.pageSize;
            Rect frame = grid->layoutAttributesForItemAtIndexPath({ 0, size_t(slot) })->frame;
            EXPECT_DOUBLE_EQ(frame.origin.x, page * entry.grid.width + (place % entry.columns) * item.width);
            EXPECT_DOUBLE_EQ(frame.origin.y, 4 + (place / entry.columns) * item.height);
            // The way back from a point must agree with the layout: the centre of a slot's frame
            // has to give that same slot.
            auto hit = grid->indexPathForSlotAtPoint({ frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 });
            ASSERT_TRUE(hit);
            EXPECT_EQ(int32_t(hit->item()), slot);
        }
        grid->setCurrentPage(1, false);
        EXPECT_DOUBLE_EQ(grid->contentOffset().x, entry.grid.width);
    }
}

} // namespace
