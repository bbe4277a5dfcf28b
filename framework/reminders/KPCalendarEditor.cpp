/*
 * Edits a list's title, icon and colour, and a template's schedule and place, in a table whose
 * rows are built once. setCalendar marks the form for filling, and toForm copies the list's values
 * into the controls and members once the screen is about to appear. User changes pass through
 * setDirty, which refreshes the Save button, and the icon preview follows the selected colour and
 * glyph. doSave writes the values back to the list through its setters, and both ways out end in
 * finish, which dismisses the screen and then tells the delegate.
 */
#include "reminders/KPCalendarEditor.h"

#include "engine/KPUtilityStoryboard.h"
#include "fs/PathText.h"
#include "launcher/KPActionIconView.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPSchedule.h"
#include "loop/RunLoop.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPCalendarEditorColorCell.h"
#include "reminders/KPCalendarEditorIconCell.h"
#include "reminders/KPCalendarEditor_Location.h"
#include "reminders/KPRemindersSheet.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "utilities/KPLocation.h"
#include "utilities/UIColorExtended.h"
#include "viewers/KPEditorRow.h"
#include "viewers/KPScheduleEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarEditor)

namespace {

// The values double as indexes into m_rows, so this order must match the order in which
// cellForRowAtIndexPath builds the rows. The first three are rows of section 0; colours and icons
// are the single rows of sections 1 and 2.
enum CalendarEditorRow : size_t { CalendarTitleRow, CalendarScheduleRow, CalendarLocationRow, CalendarColorsRow, CalendarIconsRow };

// Shared by both grids and by the height computed for the icons row, so a change here resizes that
// row too.
constexpr Size calendarEditorItemSize { 52, 52 };
constexpr double calendarEditorLineSpacing = 6;
constexpr EdgeInsets calendarEditorSectionInset { 8, 12, 8, 12 };

String iconNameWithoutExtension(const String& name)
{
    // Compares names as "box" whether they were stored as "box" or "box.png".
    return PathText::deletingPathExtension(name);
}

} // namespace

RefPtr<KPCalendarEditor> KPCalendarEditor::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPCalendarEditor>();
}

const std::vector<RefPtr<Color>>& KPCalendarEditor::colors()
{
    // Built on first use and kept, so an item's index in the colours grid can be used directly as
    // an index into this table.
    static const std::vector<RefPtr<Color>> table = [] {
        std::vector<RefPtr<Color>> made;
        for (const char* components : { "251, 32, 37", "251, 129, 8", "253, 194, 8", "33, 191, 71", "66, 151, 238", "10, 96, 254",
                 "70, 59, 203", "225, 41, 87", "177, 92, 209", "138, 114, 80", "73, 84, 92", "206, 148, 142" })
            made.push_back(UIColorExtended::colorWithRGBByteString(components));
        return made;
    }();
    return table;
}

KPCalendarEditor::KPCalendarEditor()
{
    // The controls are made here rather than in viewDidLoad, so they exist before the view is
    // loaded; their delegates and data sources are attached there.
    m_edtTitle = make<TextField>();
    m_edtTitle->setAccessibilityIdentifier("edtTitle");
    m_edtTitle->setTag(titleTag);
    m_edtTitle->setPlaceholder("Title");
    m_edtTitle->addTarget(KPScreenCalls::controlAction(*this, &KPCalendarEditor::titleChanged), ControlEvent::EditingChanged);
    m_actionIconView = make<KPActionIconView>();
    m_actionIconView->setAccessibilityIdentifier("actionIconView");

    auto colorsLayout = make<CollectionViewFlowLayout>();
    colorsLayout->setItemSize(calendarEditorItemSize);
    colorsLayout->setMinimumLineSpacing(calendarEditorLineSpacing);
    colorsLayout->setSectionInset(calendarEditorSectionInset);
    m_colorsView = make<CollectionView>(Rect { { 0, 0 }, { 320, 120 } }, colorsLayout);
    m_colorsView->setAccessibilityIdentifier("colorsView");
    m_colorsView->registerCell("colorCell", [] { return make<KPCalendarEditorColorCell>(); });

    auto iconsLayout = make<CollectionViewFlowLayout>();
    iconsLayout->setItemSize(calendarEditorItemSize);
    iconsLayout->setMinimumLineSpacing(calendarEditorLineSpacing);
    iconsLayout->setSectionInset(calendarEditorSectionInset);
    iconsLayout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    m_iconsView = make<CollectionView>(Rect { { 0, 0 }, { 320, 240 } }, iconsLayout);
    m_iconsView->setAccessibilityIdentifier("iconsView");
    // The icons run on sideways past the form's edges: only those within the row show.
    m_iconsView->setClipsToBounds(true);
    m_iconsView->registerCell("iconCell", [] { return make<KPCalendarEditorIconCell>(); });

    m_btnCancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPCalendarEditor::doCancel));
    m_btnCancel->setAccessibilityIdentifier("btnCancel");
    m_btnSave = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPCalendarEditor::doSave));
    m_btnSave->setAccessibilityIdentifier("btnSave");
    // Nothing has been changed yet; updateSaveButton decides from here on.
    m_btnSave->setEnabled(false);
}

KPCalendarEditor::~KPCalendarEditor() = default;

RefPtr<KPSchedule> KPCalendarEditor::schedule() const
{
    // These two accessors make the form itself a schedule holder, so the schedule editor reads and
    // sets m_schedule through them.
    return m_schedule;
}

void KPCalendarEditor::setSchedule(RefPtr<KPSchedule> schedule)
{
    m_schedule = std::move(schedule);
}

void KPCalendarEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    navigationItem().setLeftBarButtonItem(m_btnCancel);
    navigationItem().setRightBarButtonItem(m_btnSave);
    m_edtTitle->setDelegate(this);
    tableView().setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    tableView().setSeparatorColor(Color::create(0, 0, 0, 0));
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    m_colorsView->setDataSource(this);
    m_colorsView->setDelegate(this);
    m_iconsView->setDataSource(this);
    // Loaded before toForm looks for the list's icon, since toForm asks for the view first.
    m_iconsView->setDelegate(this);
    // The filled glyphs, those whose names end in "selected": the lists' own icons are of that kind.
    m_icons = KPIconDataSource::iconDataSource()->filteredGlyphIcons(2);
}

void KPCalendarEditor::viewWillAppear(bool animated)
{
    // Asking for the view makes sure it is loaded before the form is filled.
    view();
    KPTableViewEditor::viewWillAppear(animated);
    // A list set before the first appearance is filled in here; later ones are filled in by
    // setCalendar at once.
    if (m_needToForm)
        toForm();
    m_appeared = true;
}

void KPCalendarEditor::viewDidAppear(bool animated)
{
    KPTableViewEditor::viewDidAppear(animated);
    // The posted block holds the editor weakly, so a screen closed before the block runs is not
    // kept alive and the block does nothing.
    WeakPtr<KPCalendarEditor> weak { RefPtr<KPCalendarEditor>(this) };
    RunLoop::main().post([weak] {
        RefPtr<KPCalendarEditor> editor = weak.strongRef();
        if (!editor)
            return;
        // Pending layout is finished before the title field takes the focus.
        if (RefPtr<Window> window = editor->view()->window())
            window->layoutIfNeeded();
        editor->m_edtTitle->becomeFirstResponder();
    });
}

void KPCalendarEditor::setCalendar(RefPtr<KPCalendar> calendar)
{
    m_calendar = std::move(calendar);
    // Set even when the form is filled right away, as toForm clears it.
    m_needToForm = true;
    if (m_appeared)
        toForm();
}

void KPCalendarEditor::toForm()
{
    // Cleared before the null check: without a list the form keeps what it shows and is not asked
    // to fill again until the next setCalendar.
    m_needToForm = false;
    if (!m_calendar)
        return;
    // Runs viewDidLoad if needed, which fills m_icons; setCalendarIconName below searches that
    // table and would find no match in an empty one.
    view();
    // Working copies: the place editor changes its location in place, and the calendar's is the one its
    // trigger watches.
    RefPtr<KPLocation> location = m_calendar->location();
    m_location = location ? RefPtr<KPLocation>(dynamic_cast<KPLocation*>(location->clone().get())) : nullptr;
    m_schedule = m_calendar->schedule();
    setCalendarIconName(m_calendar->iconName());
    setCalendarTitle(m_calendar->title());
    RefPtr<Color> color = m_calendar->color();
    // A list without a colour starts with the first of the table, so the preview has a tint.
    setCalendarColor(color ? color : colors().front());
    // Draws the preview from the colour just set. The glyph's selection is still pending, and its
    // posted block draws the preview again.
    updateCalendarIcon();
    tableView().reloadData();
    // Comes last, so that a freshly filled form counts as unchanged whatever the steps above did
    // to the flag.
    setDirty(false);
}

RefPtr<Color> KPCalendarEditor::calendarColor() const
{
    // The grid's selection wins. The remembered colour serves when nothing is selected, as for a
    // list whose colour is not in the table.
    const auto& selected = m_colorsView->indexPathsForSelectedItems();
    if (!selected.empty() && selected.front().row < colors().size())
        return colors()[selected.front().row];
    return m_calendarColor;
}

void KPCalendarEditor::setCalendarColor(RefPtr<Color> color)
{
    // Remembered before the search, so that a colour outside the table is kept and can be saved
    // unchanged.
    m_calendarColor = color;
    std::optional<IndexPath> found;
    if (color) {
        // Colours are matched by their RGB value, not by object. A list coloured 10, 96, 254
        // selects item 5; a colour one step away in a single component matches nothing and passes
        // an empty path.
        uint32_t hex = UIColorExtended::rgbHex(*color);
        for (size_t index = 0; index < colors().size(); ++index) {
            if (UIColorExtended::rgbHex(*colors()[index]) == hex) {
                found = IndexPath { 0, index };
                break;
            }
        }
    }
    m_colorsView->selectItemAtIndexPath(found, true, CollectionView::ScrollPosition::None);
}

String KPCalendarEditor::calendarIconName() const
{
    // The selected glyph wins; otherwise the list's stored name is kept, so an icon missing from
    // the grid survives a save.
    const auto& selected = m_iconsView->indexPathsForSelectedItems();
    if (!selected.empty() && selected.front().row < m_icons.size())
        return m_icons[selected.front().row]->fileName();
    return m_calendar ? m_calendar->iconName() : String();
}

void KPCalendarEditor::setCalendarIconName(const String& name)
{
    String wanted = iconNameWithoutExtension(name);
    std::optional<IndexPath> found;
    // An empty name skips the search and leaves the path empty. The first matching glyph is taken.
    for (size_t index = 0; !wanted.isEmpty() && index < m_icons.size(); ++index) {
        if (iconNameWithoutExtension(m_icons[index]->fileName()) == wanted) {
            found = IndexPath { 0, index };
            break;
        }
    }
    // Selected once the grid has taken the icons in.
    WeakPtr<KPCalendarEditor> weak { RefPtr<KPCalendarEditor>(this) };
    RunLoop::main().post([weak, found] {
        RefPtr<KPCalendarEditor> editor = weak.strongRef();
        if (!editor)
            return;
        editor->m_iconsView->selectItemAtIndexPath(found, true, CollectionView::ScrollPosition::CenteredHorizontally);
        // Once the selection is made, calendarIconName may answer the grid's file name instead of
        // the stored one, so the preview is drawn again.
        editor->updateCalendarIcon();
    });
}

String KPCalendarEditor::calendarTitle() const
{
    return m_edtTitle->text();
}

void KPCalendarEditor::setCalendarTitle(const String& title)
{
    m_edtTitle->setText(title);
}

void KPCalendarEditor::updateCalendarIcon()
{
    // An icon already in the preview is changed in place and set again. The first call finds none
    // and makes a flat one, whose background follows the appearance at that moment.
    RefPtr<KPActionIcon> icon = m_actionIconView->actionIcon();
    if (icon) {
        icon->setFileName(calendarIconName());
        icon->setForegroundColor(calendarColor());
        m_actionIconView->setActionIcon(icon);
        return;
    }
    auto made = KPCustomActionIcon::iconWithFileName(calendarIconName(), calendarColor(),
        SystemColors::secondarySystemBackground(Appearance::currentInterfaceStyle()));
    made->setFlat(true);
    m_actionIconView->setActionIcon(made);
}

void KPCalendarEditor::setDirty(bool dirty)
{
    // The base class stores the flag first, because updateSaveButton reads it back through
    // dirty().
    KPTableViewEditor::setDirty(dirty);
    updateSaveButton();
}

void KPCalendarEditor::updateSaveButton()
{
    // The button depends on the title field as well as on the flag, so both are handed over.
    KPRemindersSheet::formChanged(*this, *m_btnSave, *m_edtTitle, dirty());
}

void KPCalendarEditor::titleChanged()
{
    // An edit marks the form changed even if the user types the old title back.
    setDirty(true);
}

void KPCalendarEditor::didBeginEditing(TextField& field)
{
    KPTableViewEditor::didBeginEditing(field);
    // The base class may serve other fields, so the highlight is limited to the title;
    // didEndEditing removes it again.
    if (&field == m_edtTitle.get())
        field.setBackgroundColor(SystemColors::secondarySystemBackground(Appearance::currentInterfaceStyle()));
}

void KPCalendarEditor::didEndEditing(TextField& field)
{
    KPTableViewEditor::didEndEditing(field);
    if (&field == m_edtTitle.get())
        field.setBackgroundColor(nullptr);
}

bool KPCalendarEditor::shouldReturn(TextField& field)
{
    // Return closes the keyboard, and the false answer keeps the key from doing anything further
    // in the field.
    field.resignFirstResponder();
    return false;
}

String KPCalendarEditor::scheduleDetailText() const
{
    // A disabled schedule reads the same as a missing one, although m_schedule still holds it.
    if (!m_schedule || !m_schedule->enabled())
        return "None";
    return m_schedule->nextDateAsString(std::nullopt, nullptr);
}

String KPCalendarEditor::locationTitleText() const
{
    if (!m_location)
        return "Location";
    // The row's title tells which crossing triggers the template, and the detail text beside it
    // names the place.
    return m_location->notifyWhenArrive() ? "Arrive" : "Leave";
}

String KPCalendarEditor::locationDetailText() const
{
    return m_location ? m_location->description() : String("None");
}

void KPCalendarEditor::editSchedule()
{
    auto editor = KPScheduleEditor::newInstance();
    // The form is the holder, not the list, so a schedule set by the editor lands in m_schedule
    // and is handed to the list in doSave.
    editor->setScheduleHolder(this);
    editor->setScheduleEditorDelegate(this);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void KPCalendarEditor::editLocation()
{
    auto editor = KPCalendarEditor_Location::newInstance();
    // Passes the clone made in toForm, or null when the template has no place yet.
    editor->setLocation(m_location);
    editor->setDelegate(this);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void KPCalendarEditor::reloadRow(size_t row)
{
    // Rows are addressed in section 0, where the schedule and place rows are, so this does not
    // reach the colours or icons.
    tableView().reloadRowsAtIndexPaths({ IndexPath { 0, row } });
}

void KPCalendarEditor::scheduleEditorFinished(KPScheduleEditor&, bool success)
{
    if (!success)
        return;
    // The row's detail text is computed when its cell is asked for, so it must be reloaded to show
    // the new date.
    reloadRow(CalendarScheduleRow);
    setDirty(true);
}

void KPCalendarEditor::actionEditorLocationFinished(KPCalendarEditor_Location& editor, bool)
{
    m_location = editor.location();
    reloadRow(CalendarLocationRow);
    setDirty(true);
}

void KPCalendarEditor::finish(bool saved)
{
    // The block owns a reference, so the editor outlives its dismissal until the delegate has been
    // told. The delegate is looked up when the block runs and may be absent.
    RefPtr<KPCalendarEditor> self(this);
    auto report = [self, saved] {
        if (self->m_delegate)
            self->m_delegate->calendarEditorFinished(*self, saved);
    };
    KPRemindersSheet::dismissThen(*this, report);
}

void KPCalendarEditor::doSave()
{
    // Does nothing without a list or while the button is disabled, so a call that bypasses the
    // button obeys the same condition.
    if (!m_calendar || !m_btnSave->isEnabled())
        return;
    // The values are read from the controls and members at this point; nothing but these setters
    // passes them to the list.
    m_calendar->setIconName(calendarIconName());
    m_calendar->setTitle(calendarTitle());
    m_calendar->setColor(calendarColor());
    m_calendar->setLocation(m_location);
    m_calendar->setSchedule(m_schedule);
    // Cleared before the dismissal, as the form now matches the list.
    setDirty(false);
    finish(true);
}

void KPCalendarEditor::doCancel()
{
    finish(false);
}

void KPCalendarEditor::traitCollectionDidChange(InterfaceStyle previous)
{
    KPTableViewEditor::traitCollectionDidChange(previous);
    // The visible glyph cells are asked for again, and cellForItemAtIndexPath updates their
    // colours to the new appearance.
    m_iconsView->reloadItemsAtIndexPaths(m_iconsView->indexPathsForVisibleItems());
}

String KPCalendarEditor::titleForHeaderInSection(TableView&, size_t section)
{
    // Section 0 holds the title and the template rows and has no header.
    return section == 1 ? String("Color") : section == 2 ? String("Icon") : String();
}

RefPtr<TableViewCell> KPCalendarEditor::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    // The rows are built once and kept instead of being reused by the table, because they contain
    // the form's own controls. They are added in the order of CalendarEditorRow.
    if (m_rows.empty()) {
        m_rows.push_back(KPEditorRow::make("titleCell", { m_actionIconView, m_edtTitle }, [](Size size) {
            // In a row 320 wide the field starts at 72 and is 232 wide, leaving 16 at the right.
            // At the row's height of 60, the icon (8 + 44) and the field (15 + 30) are both
            // centred.
            return std::vector<Rect> { { { 16, 8 }, { 44, 44 } }, { { 72, 15 }, { size.width - 88, 30 } } };
        }));
        for (const char* identifier : { "scheduleCell", "locationCell" }) {
            auto row = make<TableViewCell>(TableViewCell::Style::Value1, identifier);
            row->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
            m_rows.push_back(row);
        }
        m_rows.push_back(KPEditorRow::make("colorsCell", { m_colorsView }, [](Size size) {
            return std::vector<Rect> { { { 0, 0 }, size } };
        }));
        m_rows.push_back(KPEditorRow::make("iconsCell", { m_iconsView }, [](Size size) {
            return std::vector<Rect> { { { 0, 0 }, size } };
        }));
    }
    // Sections 1 and 2 have one row each: section 1 gives 1 + 2 = 3, the colours row, and section
    // 2 gives 4, the icons row. A larger result is held at the icons row below.
    size_t row = path.section == 0 ? path.row : path.section + 2;
    RefPtr<TableViewCell> cell = m_rows[std::min<size_t>(row, CalendarIconsRow)];
    // The texts are set at each request, so reloading a row is enough to refresh it.
    if (row == CalendarScheduleRow) {
        cell->textLabel().setText("Schedule");
        cell->detailTextLabel().setText(scheduleDetailText());
    } else if (row == CalendarLocationRow) {
        cell->textLabel().setText(locationTitleText());
        cell->detailTextLabel().setText(locationDetailText());
    }
    bool template_ = m_calendar && m_calendar->isTemplate();
    // Hidden as well as given no height in heightForRowAtIndexPath; the two conditions must stay
    // in step, or a plain list would show an empty gap or squeezed texts.
    cell->setHidden((row == CalendarScheduleRow || row == CalendarLocationRow) && !template_);
    return cell;
}

std::optional<double> KPCalendarEditor::heightForRowAtIndexPath(TableView& table, IndexPath path)
{
    if (path.section == 0) {
        if (path.row == CalendarTitleRow)
            return 60;
        // The schedule and place rows collapse for anything but a template, which keeps the row
        // numbers the same for both kinds.
        return m_calendar && m_calendar->isTemplate() ? 44 : 0;
    }
    if (path.section == 1) {
        // Before the table has a size, a width of 320 stands in.
        double width = table.bounds().size.width > 0 ? table.bounds().size.width : 320;
        // The grid is laid out at the row's real width, with height to spare, so that the layout
        // can report the height its lines of colours need. A narrower table fits fewer per line
        // and gets a taller row.
        m_colorsView->setFrame({ { 0, 0 }, { width, 10000 } });
        m_colorsView->layoutIfNeeded();
        return m_colorsView->collectionViewLayout().collectionViewContentSize().height;
    }
    // Four items, three gaps and the insets: 4 × 52 + 3 × 6 + 8 + 8 = 242. The height is fixed
    // because the icons scroll sideways.
    return 4 * calendarEditorItemSize.height + 3 * calendarEditorLineSpacing + calendarEditorSectionInset.top + calendarEditorSectionInset.bottom;
}

std::optional<IndexPath> KPCalendarEditor::willSelectRowAtIndexPath(TableView&, IndexPath path)
{
    // Refuses the rows that hold controls, and lets through the two that open another editor.
    if (path.section == 0 && (path.row == CalendarScheduleRow || path.row == CalendarLocationRow))
        return path;
    return std::nullopt;
}

void KPCalendarEditor::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    table.deselectRowAtIndexPath(path, true);
    // The row alone is enough here, since willSelectRowAtIndexPath lets through rows of section 0
    // alone.
    if (path.row == CalendarScheduleRow)
        editSchedule();
    else if (path.row == CalendarLocationRow)
        editLocation();
}

size_t KPCalendarEditor::numberOfItemsInSection(CollectionView& view, size_t)
{
    // A view other than the colours grid is taken to be the icons grid, here and in
    // cellForItemAtIndexPath.
    return &view == m_colorsView.get() ? colors().size() : m_icons.size();
}

RefPtr<CollectionViewCell> KPCalendarEditor::cellForItemAtIndexPath(CollectionView& view, IndexPath path)
{
    if (&view == m_colorsView.get()) {
        RefPtr<CollectionViewCell> cell = view.dequeueReusableCellWithReuseIdentifier("colorCell", path);
        if (auto* colorCell = dynamic_cast<KPCalendarEditorColorCell*>(cell.get()))
            colorCell->setColor(colors()[path.row]);
        return cell;
    }
    RefPtr<CollectionViewCell> cell = view.dequeueReusableCellWithReuseIdentifier("iconCell", path);
    if (auto* iconCell = dynamic_cast<KPCalendarEditorIconCell*>(cell.get())) {
        // Cells are reused and reloaded after an appearance change, so the colours are refreshed
        // along with the icon.
        iconCell->updateColors();
        iconCell->setActionIcon(m_icons[path.row]);
    }
    return cell;
}

void KPCalendarEditor::didSelectItemAtIndexPath(CollectionView& view, IndexPath path)
{
    // Kept in step with the grid, so calendarColor gives the same answer if the selection is later
    // lost.
    if (&view == m_colorsView.get() && path.row < colors().size())
        m_calendarColor = colors()[path.row];
    setDirty(true);
    // Runs for both grids, as the preview combines the glyph and the colour.
    updateCalendarIcon();
}
