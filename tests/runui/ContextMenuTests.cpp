/*
 * Checks that one tree of context menu entries and groups gives matching results in three forms:
 * action sheets, preview actions and system menus. The sheet tests go through
 * KPContextMenuController::show() and either script taps on the presenter beforehand or choose a
 * button on the returned sheet. The form tests need no screen: they convert the tree directly and
 * call perform() on the resulting elements. Handlers append the title of the chosen entry to a
 * local list, which the tests then compare.
 */
#include "services/KPContextMenuActionGroup.h"
#include "services/KPContextMenuController.h"
#include "services/KPInlineContextMenuActionGroup.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/DeviceProfile.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/PopoverPresentationController.h"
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
    // The handler receives the entry itself, so one lambda serves several entries. It captures the
    // list by reference, which therefore has to outlive the sheets.
    auto record = [&](KPContextMenuAction& action) { chosen.push_back(action.title().utf8()); };
    auto deepest = KPContextMenuActionGroup::actionGroupWithTitle(
        "C", { KPContextMenuAction::actionWithTitle("Delete", KPContextMenuAction::Destructive, record) });
    auto middle = KPContextMenuActionGroup::actionGroupWithTitle(
        "B", { deepest, KPContextMenuAction::noAction(), KPContextMenuAction::actionWithTitle("Rename", record) });
    auto top = KPContextMenuActionGroup::actionGroupWithTitle("A", { middle });
    // Putting a group into another sets its parent. The marker has none, although B lists it as a
    // member.
    EXPECT_EQ(middle->parent(), top);
    EXPECT_EQ(deepest->parent(), middle);
    EXPECT_FALSE(KPContextMenuAction::noAction()->parent());

    // The taps are scripted before anything is shown, one for each sheet in turn. Groups carry the
    // arrow in their button title, the final entry does not.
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
    // C still has B and A above it, yet neither shows up: the path starts with the given title and
    // goes on from the group being shown.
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
    // Style 1 survives only in the alert form and becomes 0 in the other two, while style 2 is
    // kept in all three. The value 7 falls back to 0 everywhere rather than being passed on.
    const Case cases[] = { { 0, 0, 0, 0 }, { 1, 0, 1, 0 }, { 2, 2, 2, 2 }, { 7, 0, 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto action = KPContextMenuAction::actionWithTitle("x", c.style, nullptr);
        EXPECT_EQ(action->previewActionStyle(), c.preview);
        EXPECT_EQ(action->alertActionStyle(), c.alert);
        EXPECT_EQ(action->uiMenuElementAttributes(), c.menuAttributes);
    }
}

TEST(ContextMenuForms, PreviewActionsAndSystemMenusFollowTheTree)
{
    std::vector<std::string> chosen;
    auto record = [&](KPContextMenuAction& action) { chosen.push_back(action.title().utf8()); };
    auto nested = KPContextMenuActionGroup::actionGroupWithTitle("Share", { KPContextMenuAction::actionWithTitle("Copy", record) });
    auto inlined = KPInlineContextMenuActionGroup::actionGroupWithTitle("Order", { KPContextMenuAction::actionWithTitle("Up", nullptr) });
    // Five members with the marker among them, so both forms are expected to have four children:
    // Rename at 0, Delete at 1, Share at 2, Order at 3.
    auto top = KPContextMenuActionGroup::actionGroupWithTitle("List",
        { KPContextMenuAction::actionWithTitle("Rename", record), KPContextMenuAction::noAction(),
            KPContextMenuAction::actionWithTitle("Delete", KPContextMenuAction::Destructive, record), nested, inlined });

    // A top-level menu has no title; nested ones have theirs, and an inline group says so.
    auto menu = top->uiMenuElement();
    // The cast to Menu on the next line is unchecked, so a null or another kind of element has to
    // stop the test here.
    ASSERT_TRUE(menu && menu->isKindOf(Menu::staticClass()));
    auto& shown = static_cast<Menu&>(*menu);
    EXPECT_TRUE(shown.title().isEmpty());
    ASSERT_EQ(shown.children().size(), 4u);
    EXPECT_EQ(shown.children()[0]->identifier(), String("Rename"));
    EXPECT_EQ(static_cast<MenuAction&>(*shown.children()[1]).attributes(), MenuAction::Destructive);
    EXPECT_EQ(static_cast<MenuAction&>(*shown.children()[0]).attributes(), 0);
    EXPECT_EQ(shown.children()[2]->title(), String("Share"));
    EXPECT_EQ(static_cast<Menu&>(*shown.children()[2]).options(), 0);
    EXPECT_EQ(static_cast<Menu&>(*shown.children()[3]).options(), Menu::DisplayInline);
    // Asked directly instead of through top, the group still has its title, so what counts is its
    // place in the tree and not who asks.
    EXPECT_EQ(nested->uiMenuElement()->title(), String("Share"));

    // Choosing reaches the handlers; an entry without one does nothing.
    auto copy = shown.elementAtTitlePath({ "Share", "Copy" });
    ASSERT_TRUE(copy);
    static_cast<MenuAction&>(*copy).perform();
    // An inline group's members stand in the menu's own list.
    auto up = shown.elementAtTitlePath({ "Up" });
    ASSERT_TRUE(up);
    static_cast<MenuAction&>(*up).perform();
    EXPECT_EQ(chosen, (std::vector<std::string> { "Copy" }));

    // The preview group: titled, with the members' preview actions and nested groups.
    auto preview = top->previewActionGroup();
    EXPECT_EQ(preview->title(), String("List"));
    ASSERT_EQ(preview->children().size(), 4u);
    // Here the identifier stays empty, whereas the system menu uses the title "Rename" as
    // identifier.
    EXPECT_TRUE(preview->children()[0]->identifier().isEmpty());
    EXPECT_EQ(static_cast<MenuAction&>(*preview->children()[1]).attributes(), MenuAction::Destructive);
    static_cast<MenuAction&>(*preview->children()[1]).perform();
    EXPECT_EQ(chosen.back(), "Delete");
    EXPECT_EQ(preview->children()[2]->title(), String("Share"));

    // Only the marker: an empty preview group and an empty menu.
    auto empty = KPContextMenuActionGroup::actionGroupWithTitle("Empty", { KPContextMenuAction::noAction() });
    EXPECT_TRUE(empty->previewActionGroup()->children().empty());
    EXPECT_TRUE(static_cast<Menu&>(*empty->uiMenuElement()).children().empty());
}

namespace {

// Being both the presenting controller and a popover delegate, it lets the test see that show()
// makes such a controller the delegate. It overrides nothing because only the pointer is compared.
class PopoverListening final : public ViewController, public PopoverPresentationControllerDelegate { };

} // namespace

TEST_F(ContextMenuTest, WithABarButtonItemTheSheetIsAPopoverAnchoredThere)
{
    ASSERT_TRUE(DeviceProfile::setCurrent("tablet-1024"));
    // The destructor puts the phone profile back even when an ASSERT below returns early, so later
    // tests do not run on the tablet. Declared ahead of controller and sheet, it is destroyed
    // after them.
    struct Restore {
        ~Restore() { DeviceProfile::setCurrent("phone-375"); }
    } restore;
    auto controller = make<PopoverListening>();
    ASSERT_TRUE(root().presentViewController(controller, false));
    drain();
    auto item = BarButtonItem::withTitle("Menu", BarButtonItem::Style::Plain, nullptr);
    auto group = KPContextMenuActionGroup::actionGroupWithTitle("A", { KPContextMenuAction::actionWithTitle("B", nullptr) });

    auto sheet = KPContextMenuController::show(group, item, controller);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ModalPresentationStyle::Popover);
    ASSERT_TRUE(sheet->popoverPresentationController());
    EXPECT_EQ(sheet->popoverPresentationController()->barButtonItem(), item);
    // The delegate base is a separate subobject, so its address can differ from that of the
    // controller; the cast gives the pointer type that delegate() is compared with.
    EXPECT_EQ(sheet->popoverPresentationController()->delegate(), static_cast<PopoverPresentationControllerDelegate*>(controller.get()));
    EXPECT_TRUE(sheet->popoverPresentationController()->showsAsPopover());
    // The last button is the sheet's own cancel; choosing it and draining clears the way for a
    // second sheet from the same controller.
    sheet->selectAction(*sheet->actions().back());
    drain();

    // Without an item the sheet is presented as sheets are.
    sheet = KPContextMenuController::show(group, nullptr, controller);
    ASSERT_TRUE(sheet);
    // The tablet profile is still current, so the device alone does not bring about a popover.
    EXPECT_FALSE(sheet->popoverPresentationController());
}
