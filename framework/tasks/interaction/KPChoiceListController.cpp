/*
 * Runs the table of pickable rows on a prompt card. Rows are read from the source at each table
 * callback, while the picks are kept in m_selection as the items themselves, so an item the source
 * returns later must still compare equal to the picked one. A tap enters willSelectRowAtIndexPath,
 * which changes the selection, redraws the touched rows and refreshes OK; the buttons presentation
 * then goes on to accept the prompt. Call makeTableView before preselect, or there is no table to
 * reload and scroll.
 */
#include "tasks/interaction/KPChoiceListController.h"

#include "engine/KPTaskPrompt.h"
#include "model/KPCustomActionIcon.h"
#include "services/KPBundleImage.h"
#include "services/KPFileViewController.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "tasks/interaction/KPChoiceCell.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/TableView.h"
#include "utilities/KPChoice.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChoiceListController)

namespace {

// Null for a row past the end, as when the source's list has shrunk since the table counted its
// rows, and for an element that is not a KPChoice.
RefPtr<KPChoice> listChoiceAtRow(const Array& choices, size_t row)
{
    return row < choices.count() ? choices[row].as<KPChoice>() : nullptr;
}

} // namespace

// Works in place: the array and its choices stay the same objects and only the icon is swapped. An
// icon that has a background is skipped, so a second pass over the same list leaves the first
// pass's copies alone.
void KPChoiceListController::shadeButtonIcons(Array& choices)
{
    for (const Value& item : choices.items()) {
        auto* choice = item.as<KPChoice>();
        auto* glyph = choice ? dynamic_cast<KPCustomActionIcon*>(choice->actionIcon().get()) : nullptr;
        if (!glyph || glyph->backgroundColor())
            continue;
        // A copy: the icon may be the one of the input's own values.
        RefPtr<KPCustomActionIcon> shaded(static_cast<KPCustomActionIcon*>(glyph->clone().get()));
        shaded->setBackgroundColor(Color::create(2.0 / 3, 2.0 / 3, 2.0 / 3));
        choice->setActionIcon(shaded);
    }
}

RefPtr<KPActionIcon> KPChoiceListController::fileIcon(const KPChoice& choice, const Color& tint)
{
    RefPtr<Image> image = choice.isFolder() ? KPBundleImage::named("folder") : KPFileViewController::thumbnail(choice.displayTitle());
    if (!image)
        return nullptr;
    auto icon = make<KPCustomActionIcon>();
    // A fully clear colour still counts as a background of the icon's own, so shadeButtonIcons
    // would not put grey behind it.
    icon->setBackgroundColor(Color::create(0, 0, 0, 0));
    icon->setIcon(UIImageExtended::imageWithTintColor(*KPCustomActionIcon::scaledImage(*image, 0.6), tint));
    return icon;
}

// Without a source m_selection stays null as well, so every method here has to test m_source
// before it touches the selection.
KPChoiceListController::KPChoiceListController() = default;

// The source is held as a plain pointer and must outlive the table's callbacks; detach stops those
// but leaves m_source set.
KPChoiceListController::KPChoiceListController(KPChoiceListSource& source)
    : m_source(&source)
    , m_selection(Array::create())
{
}

// Others may still hold the table that makeTableView handed out, so its links to this object have
// to go first.
KPChoiceListController::~KPChoiceListController()
{
    detach();
}

RefPtr<TableView> KPChoiceListController::tableView() const
{
    return m_tableView;
}

RefPtr<TableView> KPChoiceListController::makeTableView()
{
    m_tableView = make<TableView>();
    m_tableView->setAccessibilityIdentifier("choices");
    // The cell maker is registered before the data source is set, so that the first request for a
    // row can already be served.
    m_tableView->registerCell(KPChoiceCell::reuseIdentifier, [] { return RefPtr<TableViewCell>(make<KPChoiceCell>()); });
    m_tableView->setRowHeight(44);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setBackgroundColor(Color::create(0, 0, 0, 0));
    return m_tableView;
}

// Can run twice, once from the task when the prompt ends and again from the destructor; the second
// pass only sets the same nulls.
void KPChoiceListController::detach()
{
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    m_prompt = nullptr;
}

void KPChoiceListController::cardWillAppear(KPTaskPrompt& prompt)
{
    m_prompt = &prompt;
    // With the buttons presentation a tap on a row accepts the card, so OK has no part to play and
    // is hidden.
    if (prompt.btnOK())
        prompt.btnOK()->setHidden(m_source && m_source->listPresentation() == buttonsPresentation);
}

// Adds to the picks already there. Negative positions, positions past the end and repeats are
// dropped: { 2, 2, -1, 9 } on a list of four picks only the item at 2.
void KPChoiceListController::preselect(KPTaskPrompt& prompt, const std::vector<int32_t>& indices)
{
    m_prompt = &prompt;
    if (!m_source)
        return;
    auto choices = m_source->listChoices();
    for (int32_t index : indices) {
        if (index < 0)
            continue;
        if (auto choice = listChoiceAtRow(*choices, size_t(index)); choice && !m_selection->contains(Value(choice)))
            m_selection->append(Value(choice));
    }
    // One item with an icon is enough to keep the icon column on every row; it is settled before
    // the reload because cellForRowAtIndexPath hands it to each cell.
    m_reserveIconSpace = false;
    for (const Value& item : choices->items()) {
        if (auto* choice = item.as<KPChoice>(); choice && choice->actionIcon())
            m_reserveIconSpace = true;
    }
    if (m_tableView) {
        // Reload first: the scroll needs the table to know its present rows.
        m_tableView->reloadData();
        if (!indices.empty() && indices.front() >= 0)
            m_tableView->scrollToRowAtIndexPath(IndexPath { 0, size_t(indices.front()) }, TableView::ScrollPosition::Middle, false);
    }
    updateOkButton();
}

// Refuses under the same condition that disables the button in updateOkButton; change both
// together, or an enabled OK would be turned down.
bool KPChoiceListController::canClose()
{
    if (m_source && m_source->listMandatory() && m_selection->count() == 0) {
        UIAlertControllerExtended::showWithTitle("Error", "Nothing is selected", {});
        return false;
    }
    return true;
}

void KPChoiceListController::reload()
{
    if (m_tableView)
        m_tableView->reloadData();
}

// With no picks a mandatory choice disables OK and an optional one leaves it enabled; one pick
// enables it for both.
void KPChoiceListController::updateOkButton()
{
    if (m_prompt && m_prompt->btnOK() && m_source)
        m_prompt->btnOK()->setEnabled(m_selection->count() > 0 || !m_source->listMandatory());
}

// The section is ignored: the list has a single one, and the index paths built here use section 0.
size_t KPChoiceListController::numberOfRowsInSection(TableView&, size_t)
{
    return m_source ? m_source->listChoices()->count() : 0;
}

RefPtr<TableViewCell> KPChoiceListController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> dequeued = table.dequeueReusableCellWithIdentifier(KPChoiceCell::reuseIdentifier);
    RefPtr<KPChoiceCell> cell(dynamic_cast<KPChoiceCell*>(dequeued.get()));
    if (!cell)
        cell = make<KPChoiceCell>();
    auto choice = m_source ? listChoiceAtRow(*m_source->listChoices(), path.row) : nullptr;
    if (!choice)
        return cell;
    int64_t presentation = m_source->listPresentation();
    cell->setStyle(m_source->listStyleForChoice(*choice));
    // Has to precede setRowBackgroundColor below, since the presentation decides whether the
    // colour goes to the row or to its container.
    cell->setPresentation(presentation);
    bool selected = m_selection->contains(Value(choice));
    // Buttons get no checkmark; their selected state shows only in the faint background set below.
    cell->setAccessoryType(presentation != buttonsPresentation && selected ? TableViewCell::AccessoryType::Checkmark
                                                                           : TableViewCell::AccessoryType::None);
    // Held in a local for the length of the call, because prepare receives it as a bare pointer.
    RefPtr<Color> tint = table.tintColor();
    RefPtr<KPActionIcon> icon = presentation == filesPresentation ? fileIcon(*choice, *tint) : choice->actionIcon();
    cell->prepare(*choice, icon, m_reserveIconSpace, tint.get());
    cell->setRowBackgroundColor(selected ? Color::create(0, 0, 0, 0.05) : Color::create(0, 0, 0, 0));
    return cell;
}

std::optional<IndexPath> KPChoiceListController::willSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    if (!m_source)
        return std::nullopt;
    auto choices = m_source->listChoices();
    auto tapped = listChoiceAtRow(*choices, path.row);
    if (!tapped)
        return std::nullopt;
    Value item(tapped);
    if (m_source->listSingleSelection()) {
        // The old pick's row is looked up before the selection is cleared. With row 1 picked and
        // row 3 tapped, previous is 1, the selection becomes the item of row 3, and rows 1 and 3
        // are redrawn. It is -1 when nothing was picked or the item has left the list.
        int32_t previous = m_selection->count() ? choices->indexOf((*m_selection)[0]) : -1;
        bool wasSelected = m_selection->contains(item);
        m_selection->removeAll();
        // A second tap unpicks the item of an optional choice; a mandatory one keeps it.
        if (!wasSelected || m_source->listMandatory())
            m_selection->append(item);
        // The tapped row is left out here because the reload after the branches covers it.
        if (previous >= 0 && size_t(previous) != path.row)
            table.reloadRowsAtIndexPaths({ IndexPath { 0, size_t(previous) } });
    } else {
        int32_t at = m_selection->indexOf(item);
        if (at >= 0)
            m_selection->remove(size_t(at));
        else
            m_selection->append(item);
    }
    table.reloadRowsAtIndexPaths({ path });
    updateOkButton();
    // Without a path the table does not select the row itself: the toggle above is the whole
    // effect of the tap. Buttons return it so that didSelectRowAtIndexPath follows.
    return m_source->listPresentation() == buttonsPresentation ? std::optional<IndexPath>(path) : std::nullopt;
}

// By now willSelectRowAtIndexPath has updated the selection, so doOK finds the tapped item in it.
void KPChoiceListController::didSelectRowAtIndexPath(TableView&, IndexPath)
{
    if (m_source && m_source->listPresentation() == buttonsPresentation && m_prompt)
        m_prompt->doOK();
}
