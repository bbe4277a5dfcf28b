/*
 * Shows the items of an array as one table section and ticks the chosen ones. Names, colours,
 * descriptions and images come from the delegate; without one, an item's own description is shown.
 * Taps change the selection array in place and redraw the rows concerned, and the delegate
 * receives that array when the screen is about to disappear. The index titles at the side are
 * derived from the items' names, so they are rebuilt when the items or the delegate change.
 */
#include "viewers/KPChooserView.h"

#include "engine/KPUtilityStoryboard.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChooserView)

namespace {

// The first character of a name, a surrogate pair kept whole.
String firstCharacter(const String& name)
{
    if (name.isEmpty())
        return {};
    char16_t first = name.view()[0];
    // A unit from D800 to DBFF is the first half of a pair: D83D DE00 gives length 2, "Anna" gives
    // 1. A lone first half at the end of a name also gives 1, so the substring stays inside the
    // name.
    size_t length = (first >= 0xD800 && first <= 0xDBFF && name.length() > 1) ? 2 : 1;
    return name.substring(0, length);
}

} // namespace

RefPtr<KPChooserView> KPChooserView::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPChooserView>();
}

KPChooserView::KPChooserView() = default;

KPChooserView::~KPChooserView() = default;

void KPChooserView::viewDidLoad()
{
    TableViewController::viewDidLoad();
    tableView().registerCell("chooserCell", [] { return make<TableViewCell>(TableViewCell::Style::Value1, "chooserCell"); });
    tableView().registerCell("chooserCellSubTitle", [] { return make<TableViewCell>(TableViewCell::Style::Subtitle, "chooserCellSubTitle"); });
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

// Before the view is loaded there is nothing to redraw, and the test keeps the setters from
// loading it early.
void KPChooserView::reload()
{
    if (isViewLoaded())
        tableView().reloadData();
}

// The array is shared with the caller, not copied. Items added to it later need another call here
// to bring the index titles and rows up to date. The selection is left alone.
void KPChooserView::setItems(RefPtr<Array> items)
{
    m_items = std::move(items);
    buildSectionIndexTitles();
    reload();
}

// Returns the live array, not a copy, and creates it on first use so that callers need no null
// test. After setSelectedItems it is the array passed in there, which taps then change.
RefPtr<Array> KPChooserView::selectedItems()
{
    if (!m_selectedItems)
        m_selectedItems = Array::create();
    return m_selectedItems;
}

// Names come from the delegate, so the titles are built again; setItems and this method can
// therefore be called in either order.
void KPChooserView::setChooserViewDelegate(KPChooserViewDelegate* delegate)
{
    m_delegate.set(delegate);
    buildSectionIndexTitles();
    reload();
}

String KPChooserView::nameOf(const Value& item)
{
    return m_delegate ? m_delegate->itemName(item, *this) : item.description();
}

// Collects the distinct first characters: "beta", "Alpha" and "Anna" give "b" and "A", sorted to
// "A", "b". Without a delegate there are no titles, although the rows still show descriptions.
void KPChooserView::buildSectionIndexTitles()
{
    m_indexTitles.clear();
    if (!m_items || m_items->isEmpty() || !m_delegate)
        return;
    for (const Value& item : m_items->items()) {
        String title = firstCharacter(m_delegate->itemName(item, *this));
        if (!title.isEmpty() && std::find(m_indexTitles.begin(), m_indexTitles.end(), title) == m_indexTitles.end())
            m_indexTitles.push_back(title);
    }
    // Code-unit order: capitals before every lower-case letter.
    std::sort(m_indexTitles.begin(), m_indexTitles.end(), [](const String& a, const String& b) { return a.view() < b.view(); });
}

// Finds the first match in the list's own order, which need not be sorted. Row 0 is also the
// answer when nothing matches.
size_t KPChooserView::indexForFirstChar(const String& title, const Array* items)
{
    for (size_t index = 0; items && index < items->count(); ++index) {
        if (nameOf(items->at(index)).startsWith(title))
            return index;
    }
    return 0;
}

std::vector<String> KPChooserView::sectionIndexTitles(TableView&)
{
    return m_indexHidden ? std::vector<String> {} : m_indexTitles;
}

// All rows are in section 0, so a title does not stand for a section. The method scrolls to the
// matching row itself and returns the title's position unchanged. An empty list is skipped, as it
// has no row to scroll to.
size_t KPChooserView::sectionForSectionIndexTitle(TableView& table, const String& title, size_t index)
{
    if (m_items && !m_items->isEmpty())
        table.scrollToRowAtIndexPath(IndexPath { 0, indexForFirstChar(title, m_items.get()) }, TableView::ScrollPosition::Top, false);
    return index;
}

size_t KPChooserView::numberOfRowsInSection(TableView&, size_t)
{
    return m_items ? m_items->count() : 0;
}

RefPtr<TableViewCell> KPChooserView::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    auto cell = table.dequeueReusableCellWithIdentifier(m_showSubTitle ? "chooserCellSubTitle" : "chooserCell");
    Value item = m_items ? m_items->at(path.row) : Value();
    if (m_delegate) {
        cell->textLabel().setText(m_delegate->itemName(item, *this));
        if (RefPtr<Color> color = m_delegate->itemTextColor(item, *this))
            cell->textLabel().setTextColor(color);
        cell->detailTextLabel().setText(m_delegate->itemDescription(item, *this));
        cell->imageView().setImage(m_delegate->itemImage(item, *this));
    } else {
        cell->textLabel().setText(item.description());
        // A reused cell may still hold another row's detail and image, so both are cleared.
        cell->detailTextLabel().setText({});
        cell->imageView().setImage(nullptr);
    }
    // The tick is read from the selection each time, so a change to the selection shows once its
    // row is reloaded.
    cell->setAccessoryType(selectedItems()->contains(item) ? TableViewCell::AccessoryType::Checkmark : TableViewCell::AccessoryType::None);
    return cell;
}

// The tap is handled completely here, and the empty result stops the table from selecting the row.
std::optional<IndexPath> KPChooserView::willSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    if (!m_items || path.row >= m_items->count())
        return std::nullopt;
    Value item = m_items->at(path.row);
    auto selection = selectedItems();
    if (m_singleSelection) {
        // Looked up before the selection is emptied, so the old row can lose its tick. With A, B,
        // C and B chosen, a tap on C gives previous = 1, and rows 1 and 2 are reloaded. It is -1
        // when nothing was chosen or the old item is not in the list.
        int32_t previous = selection->isEmpty() ? -1 : m_items->indexOf(selection->first());
        selection->removeAll();
        selection->append(item);
        if (previous >= 0)
            table.reloadRowsAtIndexPaths({ IndexPath { 0, static_cast<size_t>(previous) } });
    } else if (selection->contains(item)) {
        selection->removeValue(item);
    } else {
        selection->append(item);
    }
    table.reloadRowsAtIndexPaths({ path });
    // Told after the selection has changed. With single selection the pop follows, so itemSelected
    // comes before itemsChosen.
    if (m_delegate)
        m_delegate->itemSelected(item, *this);
    if (m_singleSelection) {
        if (auto navigation = navigationController())
            navigation->popViewController(true);
    }
    // The tick alone shows the choice.
    return std::nullopt;
}

// Redraws the rows of the old and the new selection together, because rows that lose their tick
// change too: from A, B to B, C the rows of A, B and C are reloaded. The old items must be
// gathered before m_selectedItems is replaced.
void KPChooserView::setSelectedItems(RefPtr<Array> selected)
{
    std::vector<Value> gathered;
    auto gather = [&](const Array* list) {
        for (size_t index = 0; list && index < list->count(); ++index) {
            if (std::find(gathered.begin(), gathered.end(), list->at(index)) == gathered.end())
                gathered.push_back(list->at(index));
        }
    };
    gather(m_selectedItems.get());
    gather(selected.get());
    m_selectedItems = std::move(selected);
    // Without rows or a loaded view, storing the selection is enough: the cells read it when they
    // are made.
    if (!m_items || m_items->isEmpty() || !isViewLoaded())
        return;
    std::vector<IndexPath> rows;
    for (const Value& item : gathered) {
        int32_t row = m_items->indexOf(item);
        // A selected item that is not in the list has no row and is passed over.
        if (row >= 0)
            rows.push_back(IndexPath { 0, static_cast<size_t>(row) });
    }
    if (rows.empty())
        return;
    tableView().reloadRowsAtIndexPaths(rows);
    tableView().scrollToRowAtIndexPath(rows.front(), TableView::ScrollPosition::Top, true);
}

void KPChooserView::viewWillAppear(bool animated)
{
    // The view (and what viewDidLoad sets up) before anything below changes it.
    view();
    TableViewController::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

// Runs whenever the screen is about to leave view, also when another screen covers it, so the
// delegate may be told more than once. With nothing chosen it gets an empty array.
void KPChooserView::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    if (m_delegate)
        m_delegate->itemsChosen(*selectedItems(), *this);
}

void KPChooserView::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    reload();
}
