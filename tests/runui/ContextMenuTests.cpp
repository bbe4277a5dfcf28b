#include "services/KPContextMenuActionGroup.h"
#include "services/KPContextMenuController.h"
#include "services/KPInlineContextMenuActionGroup.h"
#include "ui/AlertController.h"
#include "ui/UITestSupport.h"

using namespace Orvex;
using namespace OrvexTest;

using ContextMenuTest = ScriptedUITest;

namespace {

std::vector<std::string> buttonTitles(const AlertController& sheet)
{
    std::vector<std::string> titles;
    for (auto& action : sheet.actions())
        titles.push_back(action->title().utf8());
    return titles;
}

} // namespace

TEST_F(ContextMenuTest, GroupsOpenSheetsTitledWithTheirPath)
{
    std::vector<std::string> chosen;
    auto record = [&](KPContextMenuAction& action) { chosen.push_back(action.title().utf8()); };
    auto deepest = KPContextMenuActionGroup::actionGroupWithTitle(
        "C", { KPContextMenuAction::actionWithTitle("Delete", KPContextMenuAction::Destructive, record) });
    auto middle = KPContextMenuActionGroup::actionGroupWithTitle(
        "B", { deepest, KPContextMenuAction::noAction(), KPContextMenuAction::actionWithTitle("Rename", record) });
    auto top = KPContextMenuActionGroup::actionGroupWithTitle("A", { middle });
    EXPECT_EQ(middle->parent(), top);
    EXPECT_EQ(deepest->parent(), middle);
    EXPECT_FALSE(KPContextMenuAction::noAction()->parent());

    presenter->tapActionWithTitle("B ❯");
    presenter->tapActionWithTitle("C ❯");
    presenter->tapActionWithTitle("Delete");
    KPContextMenuController::show(top, nullptr, &root());
    ASSERT_TRUE(runUntil([&] { return !chosen.empty(); }));
    auto sheets = presenter->presentedAlerts();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0]->title(), String("A"));
    EXPECT_EQ(sheets[1]->title(), String("A ❯ B"));
    EXPECT_EQ(sheets[2]->title(), String("A ❯ B ❯ C"));
    EXPECT_EQ(sheets[0]->preferredStyle(), AlertController::Style::ActionSheet);
    EXPECT_TRUE(sheets[0]->message().isEmpty());
    EXPECT_EQ(buttonTitles(*sheets[1]), (std::vector<std::string> { "C ❯", "Rename", "Cancel" }));
    EXPECT_EQ(sheets[2]->actions()[0]->style(), AlertAction::Style::Destructive);
    EXPECT_EQ(sheets[2]->actions().back()->style(), AlertAction::Style::Cancel);
    EXPECT_EQ(chosen, (std::vector<std::string> { "Delete" }));

    // A context title given by the caller starts the path.
    auto sheet = KPContextMenuController::show(deepest, nullptr, &root(), "Lists");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), String("Lists ❯ C"));
}

TEST_F(ContextMenuTest, MarkersEntriesWithoutHandlersAndCancelStyles)
{
    // Only the marker: a sheet with only "Cancel".
    auto empty = KPContextMenuActionGroup::actionGroupWithTitle("Empty", { KPContextMenuAction::noAction() });
    auto sheet = KPContextMenuController::show(empty, nullptr, &root());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(buttonTitles(*sheet), (std::vector<std::string> { "Cancel" }));
    EXPECT_TRUE(empty->shownActions().empty());
    ASSERT_TRUE(sheet->selectAction(*sheet->actions()[0]));
    drain();

    // An entry of cancel style becomes a plain button: the sheet keeps one cancel button, its own.
    auto quiet = KPContextMenuAction::actionWithTitle("Nothing", nullptr);
    auto stop = KPContextMenuAction::actionWithTitle("Stop", KPContextMenuAction::Cancel, nullptr);
    auto group = KPInlineContextMenuActionGroup::actionGroupWithTitle("Inline", { quiet, stop });
    EXPECT_TRUE(group->displaysInline());
    sheet = KPContextMenuController::show(group, nullptr, &root());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(buttonTitles(*sheet), (std::vector<std::string> { "Nothing", "Stop", "Cancel" }));
    EXPECT_EQ(sheet->actions()[1]->style(), AlertAction::Style::Default);
    // An entry without a handler does nothing when chosen.
    EXPECT_TRUE(sheet->selectAction(*sheet->actions()[0]));
    drain();
}

TEST(ContextMenuStyles, EachFormGetsTheStyleItKnows)
{
    struct Case {
        int64_t style;
        int64_t preview;
        int64_t alert;
        int64_t menuAttributes;
    };
    const Case cases[] = { { 0, 0, 0, 0 }, { 1, 0, 1, 0 }, { 2, 2, 2, 2 }, { 7, 0, 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto action = KPContextMenuAction::actionWithTitle("x", c.style, nullptr);
        EXPECT_EQ(action->previewActionStyle(), c.preview);
        EXPECT_EQ(action->alertActionStyle(), c.alert);
        EXPECT_EQ(action->uiMenuElementAttributes(), c.menuAttributes);
    }
}
