#include "LauncherTestSupport.h"

#include "engine/KPTasks.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPCustomIcon.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "ui/DeviceProfile.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

// Every call of the grid, as one line.
class GridRecorder final : public KPActionsViewDelegate {
public:
    void actionsViewAddActionAtIndexPath(KPActionsView&, IndexPath path) override { calls.push_back("add " + std::to_string(path.item())); }
    void actionsViewRemoveAction(KPActionsView&, const RefPtr<KPActionBase>& action, IndexPath) override { calls.push_back("remove " + action->name().utf8()); }
    void actionsViewEditAction(KPActionsView&, const RefPtr<KPActionBase>& action, IndexPath) override { calls.push_back("edit " + action->name().utf8()); }
    void actionsViewShareAction(KPActionsView&, const RefPtr<KPAction>& action, IndexPath) override { calls.push_back("share " + action->name().utf8()); }
    void actionsViewShareActionFolder(KPActionsView&, const RefPtr<KPActionBase>& folder, IndexPath) override { calls.push_back("share folder " + folder->name().utf8()); }
    void actionsViewOpenFolder(KPActionsView&, const RefPtr<KPActionBase>& folder, std::optional<IndexPath>) override { calls.push_back("open " + folder->name().utf8()); }
    void actionsViewCloseFolder(KPActionsView&) override { calls.push_back("close"); }
    void actionsViewPerformAction(KPActionsView&, const RefPtr<KPAction>& action, const RefPtr<KPTasks>&, const RefPtr<Dictionary>&) override
    {
        calls.push_back("perform " + action->name().utf8());
    }
    void actionsViewEditing(KPActionsView&, bool editing) override { calls.push_back(editing ? "editing on" : "editing off"); }
    void actionsViewTapAtPoint(KPActionsView&, Point) override { calls.push_back("tap outside"); }

    std::string take() { return takeJoined(calls); }
    std::vector<std::string> calls;
};

class ActionGrid : public FavoritesTest {
protected:
    ActionGrid()
    {
        DeviceProfile::setCurrent("phone-375");
        m_action = addAction("Weather");
        auto folder = KPActionFolder::actionFolderWithUid("folder-uid", "Tools", nullptr);
        folder->setSlot(1);
        m_store->addAction(folder, nullptr);
        m_grid = make<KPActionsView>(Rect { { 0, 0 }, { 375, 4 + 6 * 84 } });
        m_grid->setActionDataSource(m_store.get());
        m_grid->setActionsViewDelegate(&m_recorder);
        m_grid->layoutIfNeeded();
    }
    ~ActionGrid() override { DeviceProfile::setCurrent("phone-375"); }

    // The centre of a slot's place on the first page: slots run row by row.
    static Point centreOfSlot(int32_t slot) { return { 93.75 * (slot % 4) + 93.75 / 2, 4 + 84.0 * (slot / 4) + 42 }; }

    RefPtr<KPAction> m_action;
    RefPtr<KPActionsView> m_grid;
    GridRecorder m_recorder;
};

TEST_F(ActionGrid, TapsRunOpenAddAndEndEditing)
{
    EXPECT_EQ(m_grid->pageSize(), 24);
    EXPECT_EQ(m_grid->getPageCount(), 2) << "the used page and one to drop onto";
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
        m_recorder.take();
        m_grid->tapAtPoint(centreOfSlot(entry.slot));
        EXPECT_EQ(m_recorder.take(), entry.calls);
    }
    m_grid->tapAtPoint({ 10, 1 });
    EXPECT_EQ(m_recorder.take(), "editing off, tap outside") << "a tap between items ends edit mode";
    m_grid->tapAtPoint({ 10, 1 });
    EXPECT_EQ(m_recorder.take(), "tap outside");
}

TEST_F(ActionGrid, TheCloseBoxComesBeforeTheCell)
{
    m_grid->setEditingMode(true);
    m_grid->layoutIfNeeded();
    auto* cell = dynamic_cast<KPActionCellBase*>(m_grid->cellForItemAtIndexPath({ 0, 0 }).get());
    ASSERT_TRUE(cell);
    Rect close = cell->closeButton().frame();
    Rect slot = m_grid->cellRectForAction(*m_action);
    m_recorder.take();
    m_grid->tapAtPoint({ slot.origin.x + close.origin.x + 5, slot.origin.y + close.origin.y + 5 });
    EXPECT_EQ(m_recorder.take(), "remove Weather");
}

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
        m_grid->longPressAtPoint(centreOfSlot(entry.slot));
        EXPECT_EQ(m_recorder.take(), entry.longPress);
    }
}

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
    m_grid->setTextColor(Color::create(1, 0, 0));
    EXPECT_DOUBLE_EQ(m_grid->textColor()->red(), 1);
    EXPECT_DOUBLE_EQ(m_grid->textColor()->green(), 0);
}

} // namespace
