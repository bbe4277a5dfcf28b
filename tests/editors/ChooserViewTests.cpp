/*
 * Drives a chooser list through taps and the back button and checks what it reports to its
 * delegate. The fixture fills a chooser, pushes it and hands it back; the owner turns each report
 * into a line, so a test can compare both content and order. In single choice a tap both reports
 * and closes, while in multiple choice taps only toggle and the final report comes on leaving. The
 * index letters and a chooser without a delegate are checked as well.
 */
#include "EditorsTestSupport.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "runtime/Array.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "viewers/KPChooserView.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

// Names items by their text; records every report as a line.
class ChooserOwner final : public Object, public KPChooserViewDelegate {
    ORVEX_OBJECT(ChooserOwner, Object)
public:
    ChooserOwner() = default;
    String itemName(const Value& item, KPChooserView&) override { return item.description(); }
    String itemDescription(const Value&, KPChooserView&) override { return {}; }
    void itemsChosen(Array& items, KPChooserView&) override
    {
        // Starts without a trailing space, so an empty choice gives exactly "chosen".
        std::string line = "chosen";
        for (const Value& item : items.items())
            line += " " + item.description().utf8();
        reports.push_back(line);
    }
    void itemSelected(const Value& item, KPChooserView&) override { reports.push_back("selected " + item.description().utf8()); }

    std::vector<std::string> reports;
};

class Chooser : public EditorTest {
protected:
    // Everything is set before the push, so the chooser is complete when it is shown. The delegate
    // may be null.
    RefPtr<KPChooserView> open(std::initializer_list<Value> items, bool single, KPChooserViewDelegate* delegate)
    {
        auto chooser = KPChooserView::newInstance();
        chooser->setTitle("Pick");
        chooser->setSingeSelection(single);
        chooser->setChooserViewDelegate(delegate);
        chooser->setItems(Array::create(items));
        push(chooser);
        return chooser;
    }

    // Held by the fixture because open() passes on only a bare pointer.
    RefPtr<ChooserOwner> owner { make<ChooserOwner>() };
};

} // namespace

ORVEX_DEFINE_CLASS(ChooserOwner)

TEST_F(Chooser, IndexTitlesAreFirstLettersSortedCaseSensitivelyAndTouchingOneScrollsToItsFirstItem)
{
    auto chooser = open({ "apple", "Banana", "avocado" }, false, owner.get());
    // "apple" and "avocado" share one letter, and "B" comes first because capitals sort before
    // small letters.
    EXPECT_EQ(chooser->indexTitles(), (std::vector<String> { "B", "a" }));
    EXPECT_EQ(chooser->tableView().sectionIndexTitles(), (std::vector<String> { "B", "a" }));
    // The result is the place of the first item with that letter: "apple" at 0, "Banana" at 1. A
    // letter without an item also gives 0, so 0 alone does not prove a match.
    EXPECT_EQ(chooser->indexForFirstChar("a", chooser->items().get()), 0u);
    EXPECT_EQ(chooser->indexForFirstChar("B", chooser->items().get()), 1u);
    EXPECT_EQ(chooser->indexForFirstChar("z", chooser->items().get()), 0u);
    // Hidden, the titles are still computed.
    chooser->setIndexHidden(true);
    EXPECT_TRUE(chooser->tableView().sectionIndexTitles().empty());
    EXPECT_EQ(chooser->indexTitles().size(), 2u);
}

TEST_F(Chooser, SingleChoiceTapPicksReportsAndClosesOnce)
{
    auto chooser = open({ "one", "two", "three" }, true, owner.get());
    // "gone" is not among the items, and "one" was picked before; the tap on row 1 replaces both,
    // so only "two" is reported.
    chooser->setSelectedItems(Array::create({ Value("gone"), Value("one") }));
    chooser->tableView().tapRowAtIndexPath({ 0, 1 });
    settle();
    EXPECT_EQ(owner->reports, (std::vector<std::string> { "selected two", "chosen two" }));
    EXPECT_NE(top().get(), chooser.get());
}

TEST_F(Chooser, MultipleChoiceTogglesAndBackReportsTheTicks)
{
    auto chooser = open({ "one", "two" }, false, owner.get());
    // Row 0 is tapped twice and ends unticked, row 1 once and stays ticked.
    chooser->tableView().tapRowAtIndexPath({ 0, 0 });
    chooser->tableView().tapRowAtIndexPath({ 0, 1 });
    chooser->tableView().tapRowAtIndexPath({ 0, 0 });
    drain();
    EXPECT_EQ(chooser->cellForRowAtIndexPath(chooser->tableView(), { 0, 1 })->accessoryType(), TableViewCell::AccessoryType::Checkmark);
    EXPECT_EQ(chooser->cellForRowAtIndexPath(chooser->tableView(), { 0, 0 })->accessoryType(), TableViewCell::AccessoryType::None);
    back();
    // Three taps make three lines, and going back adds the fourth.
    ASSERT_EQ(owner->reports.size(), 4u);
    EXPECT_EQ(owner->reports.back(), "chosen two");

    // Nothing ticked: an empty report.
    owner->reports.clear();
    open({ "one" }, false, owner.get());
    back();
    EXPECT_EQ(owner->reports, (std::vector<std::string> { "chosen" }));
}

TEST_F(Chooser, WithoutADelegateItemsShowTheirOwnTextAndThereIsNoIndex)
{
    // With no owner to name it, the number 7 is shown as the text "7".
    auto chooser = open({ "x", Value(int64_t(7)) }, true, nullptr);
    EXPECT_TRUE(chooser->indexTitles().empty());
    drain();
    EXPECT_EQ(chooser->cellForRowAtIndexPath(chooser->tableView(), { 0, 1 })->textLabel().text(), String("7"));
    chooser->tableView().tapRowAtIndexPath({ 0, 1 });
    settle();
    EXPECT_EQ(chooser->selectedItems()->count(), 1u);
}
