/*
 * Edits a schedule in a table of up to four sections: repeat switch, frequency, date or time, and
 * chosen days. toForm clones the holder's schedule into m_schedule, and the controls work on that
 * copy until fromForm gives it to the holder. setFrequency is the hub: it swaps the schedule
 * object when the kind changes and refreshes the calendar, the date row and the labels. Edits mark
 * the form dirty; going back then saves, and finish reports to the delegate. The end-repeat screen
 * is handed the same working copy, so coming back from it must not run toForm again.
 */
#include "viewers/KPScheduleEditor.h"

#include "viewers/KPEditorRow.h"
#include "viewers/KPScheduleEditor_EndRepeat.h"
#include "viewers/KPViewerScreens.h"
#include "engine/KPUtilityStoryboard.h"
#include "model/KPSchedule.h"
#include "model/KPScheduleHolder.h"
#include "model/KPScheduleMonthly.h"
#include "model/KPScheduleWeekly.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "services/KPBundleImage.h"
#include "services/KPScreenCalls.h"
#include "net/URL.h"
#include "services/KPWebViewController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Switch.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "text/TextAttributes.h"
#include "utilities/NSDateExtended.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScheduleEditor)

namespace {

constexpr int64_t calendarLabelTag = 10;

// The very short weekday symbols of the locale, Sunday first.
String weekdaySymbol(size_t index)
{
    // Index 3 gives 9 days after 2001-01-01, the zero of Date: Wednesday 2001-01-10.
    DateFormatter formatter;
    formatter.setDateFormat("EEEEE");
    // Midnight GMT read in a zone west of it would still be the day before, and give the wrong
    // symbol.
    formatter.setTimeZone(TimeZone::gmt());
    // 2001-01-07 was a Sunday.
    return formatter.string(Date((6 + static_cast<double>(index)) * 86400));
}

bool containsDay(const Array* days, int32_t day)
{
    return days && days->contains(Value(day));
}

} // namespace

RefPtr<KPScheduleEditor> KPScheduleEditor::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPScheduleEditor>();
}

// The j in the template lets the locale choose between 12 and 24 hour time; the fixed pattern is
// for a locale that gives none.
String KPScheduleEditor::yearlyDateFormat(const String& localeIdentifier)
{
    String pattern = DateFormatter::dateFormatFromTemplate("MMMdjmm", localeIdentifier);
    return pattern.isNull() ? String("MMM d, HH:mm") : pattern;
}

KPScheduleEditor::KPScheduleEditor()
{
    setTitle("Schedule");
    makeControls();
}

KPScheduleEditor::~KPScheduleEditor() = default;

// Runs in the constructor, so the controls exist before the view loads and can be read or set at
// once. The table's cells take them in later.
void KPScheduleEditor::makeControls()
{
    m_repeats = make<Switch>();
    m_repeats->setAccessibilityIdentifier("chkRepeats");
    m_repeats->addTarget(KPScreenCalls::controlAction(*this, &KPScheduleEditor::repeatsChanged), ControlEvent::ValueChanged);
    m_endRepeatValue = make<Label>();
    m_endRepeatValue->setAccessibilityIdentifier("lblEndRepeatValue");
    m_endRepeatValue->setTextAlignment(TextAlignment::Right);
    m_frequencyLabel = make<Label>();
    m_frequencyLabel->setAccessibilityIdentifier("lblFrequency");
    m_frequencyLabel->setTextAlignment(TextAlignment::Right);
    m_frequencyPicker = make<PickerView>();
    m_frequencyPicker->setAccessibilityIdentifier("pckFrequency");
    m_frequencyPicker->setDataSource(this);
    m_frequencyPicker->setDelegate(this);
    m_dateLabel = make<Label>();
    m_dateLabel->setAccessibilityIdentifier("lblDate");
    m_dateValue = make<Label>();
    m_dateValue->setAccessibilityIdentifier("lblDateValue");
    m_dateValue->setTextAlignment(TextAlignment::Right);
    m_datePicker = make<DatePicker>();
    m_datePicker->setAccessibilityIdentifier("pckDate");
    m_datePicker->addTarget(KPScreenCalls::controlAction(*this, &KPScheduleEditor::timeChanged), ControlEvent::ValueChanged);
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 40, 40 });
    m_calendar = make<CollectionView>(Rect { {}, { 320, 204 } }, flow);
    m_calendar->setAccessibilityIdentifier("calendarView");
    m_calendar->setAllowsMultipleSelection(true);
    // cellForItemAtIndexPath asks for cells by this exact identifier, so both spellings must stay
    // the same.
    m_calendar->registerCell("celendarCell", [] {
        auto cell = make<CollectionViewCell>();
        auto label = make<Label>();
        label->setTag(calendarLabelTag);
        label->setTextAlignment(TextAlignment::Center);
        label->setFrame({ { 0, 0 }, { 40, 40 } });
        cell->contentView().addSubview(label);
        cell->setBorderColor(Color::create(0.8, 0.8, 0.8));
        cell->setBorderWidth(0.5);
        return cell;
    });
    m_calendar->setDataSource(this);
    m_calendar->setDelegate(this);
}

Switch& KPScheduleEditor::chkRepeats() { return *m_repeats; }
Label& KPScheduleEditor::lblFrequency() { return *m_frequencyLabel; }
Label& KPScheduleEditor::lblDate() { return *m_dateLabel; }
Label& KPScheduleEditor::lblDateValue() { return *m_dateValue; }
Label& KPScheduleEditor::lblEndRepeatValue() { return *m_endRepeatValue; }
PickerView& KPScheduleEditor::pckFrequency() { return *m_frequencyPicker; }
DatePicker& KPScheduleEditor::pckDate() { return *m_datePicker; }
CollectionView& KPScheduleEditor::calendarView() { return *m_calendar; }

// The interface pointer itself keeps nothing alive; the keeper does, provided that the holder is
// an Object. For another kind of holder the cast gives null, and the caller must keep it alive as
// long as the editor uses it.
void KPScheduleEditor::setScheduleHolder(KPScheduleHolder* holder)
{
    m_holder = holder;
    m_holderKeeper = RefPtr<Object>(dynamic_cast<Object*>(holder));
}

// Same ownership as for the holder.
void KPScheduleEditor::setScheduleEditorDelegate(KPScheduleEditorDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(delegate));
}

// No schedule counts as Once, so callers that need a real schedule test m_schedule as well.
int32_t KPScheduleEditor::frequency() const
{
    return m_schedule ? m_schedule->frequency() : KPSchedule::Once;
}

bool KPScheduleEditor::calendarShouldbeVisible() const
{
    int32_t current = frequency();
    return m_schedule && (current == KPSchedule::Weekly || current == KPSchedule::Monthly);
}

void KPScheduleEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    m_formatter.setDateStyle(DateFormatter::Style::None);
    m_formatter.setTimeStyle(DateFormatter::Style::Short);
    m_frequencyPickerVisible = false;
    m_timePickerVisible = false;
    // Makes the next viewWillAppear fill the form; after that the flag stays down, so returning
    // from the end-repeat screen keeps the edits.
    m_formDue = true;
    navigationItem().setRightBarButtonItems({});
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPScheduleEditor::viewWillAppear(bool animated)
{
    // The view (and what viewDidLoad sets up) before anything below changes it.
    view();
    KPTableViewEditor::viewWillAppear(animated);
    m_closeReport.reset();
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
    if (m_formDue) {
        m_formDue = false;
        toForm();
    } else {
        m_endRepeatValue->setText(endRepeatAsText());
    }
    auto help = BarButtonItem::withImage(KPBundleImage::named("help"), BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPScheduleEditor::showHelp));
    help->setAccessibilityIdentifier("help");
    navigationItem().setRightBarButtonItem(help);
}

// Starts over from the holder and drops unsaved edits. Working on a clone leaves the holder's
// schedule as it was if the edit isn't saved. With no holder or no schedule the switch is off and
// the table shrinks to one row.
void KPScheduleEditor::toForm()
{
    view();
    RefPtr<KPSchedule> original = m_holder ? m_holder->schedule() : nullptr;
    m_schedule = original ? Value(original->clone()).asRef<KPSchedule>() : nullptr;
    m_repeats->setOn(m_schedule && m_schedule->enabled());
    if (m_schedule) {
        // Frequency before date: updateDateRow, called from setFrequency, picks the format in
        // which setDate writes the date.
        setFrequency(m_schedule->frequency());
        setDate(m_schedule->date());
    }
    tableView().reloadData();
}

// Writes the controls into the working copy and hands that same object, not another clone, to the
// holder. Without a schedule the holder is given null.
void KPScheduleEditor::fromForm()
{
    if (m_schedule) {
        m_schedule->setDate(m_datePicker->date());
        m_schedule->setEnabled(m_repeats->isOn());
        Date today = Clock::now();
        // A weekly or monthly schedule with no chosen day gets today's: saved on a Wednesday, a
        // weekly one gets day 4, counting Sunday as 1.
        if (auto* weekly = Value(m_schedule).as<KPScheduleWeekly>(); weekly && (!weekly->weekDays() || weekly->weekDays()->isEmpty()))
            weekly->addWeekDay(NSDateExtended::weekday(today));
        if (auto* monthly = Value(m_schedule).as<KPScheduleMonthly>(); monthly && (!monthly->days() || monthly->days()->isEmpty()))
            monthly->addDay(NSDateExtended::day(today));
    }
    if (m_holder)
        m_holder->setSchedule(m_schedule);
}

// toForm calls this with the schedule's own frequency, which keeps the object; a different choice
// in the picker replaces it by a new schedule of that kind. The end of the repeat is carried over
// unless the choice is Once, but chosen days are not, as a weekday number and a day of the month
// mean different things. If no schedule can be made for the number, m_schedule becomes null.
void KPScheduleEditor::setFrequency(int32_t chosen)
{
    view();
    m_frequencyPicker->selectRow(static_cast<size_t>(chosen), 0, true);
    if (m_schedule && chosen == m_schedule->frequency()) {
        m_calendarVisible = calendarShouldbeVisible();
    } else {
        RefPtr<KPSchedule> replaced = KPSchedule::newSchedule(chosen);
        if (replaced && m_schedule && chosen != KPSchedule::Once) {
            replaced->setEndAfterDate(m_schedule->endAfterDate());
            replaced->setEndAfterNTimes(m_schedule->endAfterNTimes());
        }
        if (replaced)
            replaced->setEnabled(m_repeats->isOn());
        m_schedule = replaced;
        setCalendarVisible(calendarShouldbeVisible());
    }
    // Both calls read m_schedule, so they must follow the swap above; the texts below then use the
    // formatter that updateDateRow has set.
    updateCalendarView();
    updateDateRow();
    m_frequencyLabel->setText(KPSchedule::frequencyName(chosen));
    m_dateValue->setText(m_formatter.string(m_datePicker->date()));
    m_endRepeatValue->setAlpha(chosen != KPSchedule::Once ? 1 : 0.4);
    m_endRepeatValue->setText(endRepeatAsText());
}

// Once and Yearly need a day and a time, the others the time alone. Label, picker mode and
// formatter change together, since the picker's date is shown through the formatter.
void KPScheduleEditor::updateDateRow()
{
    int32_t current = frequency();
    if (current == KPSchedule::Once || current == KPSchedule::Yearly) {
        m_dateLabel->setText("Date");
        m_datePicker->setDatePickerMode(DatePicker::Mode::DateAndTime);
        if (current == KPSchedule::Yearly) {
            m_formatter.setDateFormat(yearlyDateFormat());
        } else {
            m_formatter.setDateStyle(DateFormatter::Style::Short);
            m_formatter.setTimeStyle(DateFormatter::Style::Short);
        }
    } else {
        m_dateLabel->setText("Time");
        m_datePicker->setDatePickerMode(DatePicker::Mode::Time);
        m_formatter.setDateStyle(DateFormatter::Style::None);
        m_formatter.setTimeStyle(DateFormatter::Style::Short);
    }
}

// An empty date keeps the picker's own and just refreshes the texts. The end text is redone too,
// because for Once it is this very date.
void KPScheduleEditor::setDate(std::optional<Date> date)
{
    if (date)
        m_datePicker->setDate(*date);
    m_dateValue->setText(m_formatter.string(m_datePicker->date()));
    m_endRepeatValue->setText(endRepeatAsText());
}

void KPScheduleEditor::timeChanged()
{
    setDate(m_datePicker->date());
    setDirty(true);
}

void KPScheduleEditor::setCalendarVisible(bool visible)
{
    m_calendarVisible = visible;
    if (isViewLoaded())
        tableView().reloadData();
}

// Reloads first and then selects the schedule's days, so that a tap on a chosen day comes as a
// deselection.
void KPScheduleEditor::updateCalendarView()
{
    m_calendar->reloadData();
    const Array* days = nullptr;
    if (auto* weekly = Value(m_schedule).as<KPScheduleWeekly>())
        days = weekly->weekDays().get();
    else if (auto* monthly = Value(m_schedule).as<KPScheduleMonthly>())
        days = monthly->days().get();
    for (size_t index = 0; days && index < days->count(); ++index) {
        int64_t day = days->at(index).longLongValue();
        // Days count from 1, items from 0: day 15 is item 14. The test keeps a day below 1 from
        // wrapping round to a huge index in size_t.
        if (day >= 1)
            m_calendar->selectItemAtIndexPath(IndexPath { 0, static_cast<size_t>(day - 1) }, true, CollectionView::ScrollPosition::None);
    }
}

// Gives the schedule's own wording if it has a number of times or an end date, "Never" if it
// repeats without either, and for Once the date shown in the date row.
String KPScheduleEditor::endRepeatAsText()
{
    int32_t current = frequency();
    if (current != KPSchedule::Once && m_schedule && (m_schedule->endAfterNTimes() > 0 || m_schedule->endAfterDate()))
        return m_schedule->endAsString(Clock::now(), nullptr);
    if (current != KPSchedule::Once)
        return "Never";
    return m_formatter.string(m_datePicker->date());
}

// Turning the switch on without a schedule starts one of kind Once. Turning it off keeps
// m_schedule, so the choices come back when it is turned on again; saved while off, the schedule
// is marked as not enabled. The reload adds or removes the sections below.
void KPScheduleEditor::repeatsChanged()
{
    if (m_repeats->isOn() && !m_schedule) {
        m_schedule = KPSchedule::newSchedule(KPSchedule::Once);
        setFrequency(KPSchedule::Once);
    }
    tableView().reloadData();
    setDirty(true);
}

void KPScheduleEditor::setFrequencyPickerVisible(bool visible)
{
    if (visible)
        m_frequencyPicker->reloadAllComponents();
    m_frequencyPickerVisible = visible;
    if (isViewLoaded())
        tableView().reloadData();
}

void KPScheduleEditor::setTimePickerVisible(bool visible)
{
    m_timePickerVisible = visible;
    if (isViewLoaded())
        tableView().reloadData();
}

// The end editor gets m_schedule itself, not a copy, so scheduleEndRepeatEditorFinished can read
// the new end from it.
void KPScheduleEditor::openEndRepeat()
{
    if (frequency() == KPSchedule::Once || !m_schedule)
        return;
    auto editor = KPScheduleEditor_EndRepeat::newInstance();
    editor->setSchedule(m_schedule);
    editor->setScheduleEndRepeatEditorDelegate(this);
    if (auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void KPScheduleEditor::scheduleEndRepeatEditorFinished(KPScheduleEditor_EndRepeat&, bool changed)
{
    if (!changed)
        return;
    setDirty(true);
    m_endRepeatValue->setText(endRepeatAsText());
}

void KPScheduleEditor::showHelp()
{
    KPWebViewController::showWithLocalFile("action-schedule", String(), this, false, nullptr);
}

void KPScheduleEditor::finish(bool success)
{
    m_closeReport.report([&] {
        if (m_delegate)
            m_delegate->scheduleEditorFinished(*this, success);
    });
}

void KPScheduleEditor::doSave()
{
    save();
}

void KPScheduleEditor::close()
{
    // With the flag cleared, viewDidDisappear won't write the form back a second time.
    setDirty(false);
    m_closeReport.closeThen(*this, [this] { finish(true); });
}

void KPScheduleEditor::viewDidDisappear(bool animated)
{
    KPTableViewEditor::viewDidDisappear(animated);
    // The end-repeat editor pushed over this one: the edit goes on.
    if (!m_closeReport.leftByBack(*this))
        return;
    // Saved without a question; the delegate hears whether there was anything to save. fromForm
    // comes first so that the holder has been given the schedule by then.
    bool changed = dirty();
    if (changed)
        fromForm();
    finish(changed);
}

// Must agree with numberOfRowsInSection and cellForRowAtIndexPath: with the switch off just the
// switch row is left, and section 3 exists for weekly and monthly alone.
size_t KPScheduleEditor::numberOfSections(TableView&)
{
    if (!m_repeats->isOn())
        return 1;
    return calendarShouldbeVisible() ? 4 : 3;
}

size_t KPScheduleEditor::numberOfRowsInSection(TableView&, size_t section)
{
    switch (section) {
    case 0:
        return m_repeats->isOn() ? 2 : 1;
    case 1:
        return m_frequencyPickerVisible ? 2 : 1;
    case 2:
        return m_timePickerVisible ? 2 : 1;
    default:
        return 2;
    }
}

// The month grid gets the 204 that the calendar was made with; the week's cells, 40 high, fit in
// 44. An open picker takes 216.
std::optional<double> KPScheduleEditor::heightForRowAtIndexPath(TableView&, IndexPath path)
{
    if (path.section == 3 && path.row == 1)
        return frequency() == KPSchedule::Monthly ? 204 : 44;
    if ((path.section == 1 || path.section == 2) && path.row == 1)
        return 216;
    return 44;
}

// Lets through the rows that didSelectRowAtIndexPath acts on: the two that open a picker and,
// unless the frequency is Once, End Repeat.
std::optional<IndexPath> KPScheduleEditor::willSelectRowAtIndexPath(TableView&, IndexPath path)
{
    if ((path.section == 1 || path.section == 2) && path.row == 0)
        return path;
    if (path.section == 0 && path.row == 1 && frequency() != KPSchedule::Once)
        return path;
    return std::nullopt;
}

void KPScheduleEditor::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    table.deselectRowAtIndexPath(path, true);
    if (path.section == 1)
        setFrequencyPickerVisible(!m_frequencyPickerVisible);
    else if (path.section == 2)
        setTimePickerVisible(!m_timePickerVisible);
    else if (path.section == 0 && path.row == 1)
        openEndRepeat();
}

RefPtr<TableViewCell> KPScheduleEditor::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    RefPtr<Color> textColor = SystemColors::label(Appearance::currentInterfaceStyle());
    // Cells are kept by section and row, because the controls placed in them exist in one instance
    // each.
    auto key = std::pair { path.section, path.row };
    auto found = m_cells.find(key);
    RefPtr<TableViewCell> cell = found != m_cells.end() ? found->second : nullptr;
    if (!cell) {
        auto labelAndValue = [](const char* identifier, const char* title, RefPtr<View> value) {
            return KPEditorRow::make(identifier, { value }, [](Size size) {
                return std::vector<Rect> { { { 140, 0 }, { size.width - 156, 44 } } };
            }, title);
        };
        auto filling = [](const char* identifier, RefPtr<View> content) {
            return KPEditorRow::make(identifier, { content }, [](Size size) {
                return std::vector<Rect> { { { 8, 0 }, { size.width - 16, size.height } } };
            });
        };
        if (key == std::pair<size_t, size_t> { 0, 0 }) {
            cell = KPEditorRow::make("repeats", { m_repeats }, [](Size size) {
                // The 51 by 31 switch ends 16 from the right edge, and 6.5 above and below centre
                // it in the 44 high row.
                return std::vector<Rect> { { { size.width - 67, 6.5 }, { 51, 31 } } };
            }, "Repeat", 160);
        } else if (key == std::pair<size_t, size_t> { 0, 1 }) {
            cell = labelAndValue("endRepeat", "End Repeat", m_endRepeatValue);
            cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        } else if (key == std::pair<size_t, size_t> { 1, 0 }) {
            cell = labelAndValue("frequency", "Frequency", m_frequencyLabel);
        } else if (key == std::pair<size_t, size_t> { 1, 1 }) {
            cell = filling("frequencyPicker", m_frequencyPicker);
        } else if (key == std::pair<size_t, size_t> { 2, 0 }) {
            cell = KPEditorRow::make("date", { m_dateLabel, m_dateValue }, [](Size size) {
                return std::vector<Rect> { { { 16, 0 }, { 120, 44 } }, { { 140, 0 }, { size.width - 156, 44 } } };
            });
        } else if (key == std::pair<size_t, size_t> { 2, 1 }) {
            cell = filling("datePicker", m_datePicker);
        } else if (key == std::pair<size_t, size_t> { 3, 0 }) {
            cell = make<TableViewCell>(TableViewCell::Style::Default, "days");
            cell->textLabel().setText("Days");
        } else {
            cell = filling("calendar", m_calendar);
        }
        m_cells[key] = cell;
    }
    // Set at each request, as a kept cell would otherwise stay in the colours of an earlier
    // interface style.
    cell->textLabel().setTextColor(textColor);
    m_dateLabel->setTextColor(textColor);
    RefPtr<Color> valueColor = SystemColors::tertiaryLabel(Appearance::currentInterfaceStyle());
    for (auto* label : { m_frequencyLabel.get(), m_dateValue.get(), m_endRepeatValue.get() })
        label->setTextColor(valueColor);
    return cell;
}

size_t KPScheduleEditor::numberOfRowsInComponent(PickerView&, size_t)
{
    return static_cast<size_t>(KPSchedule::frequencyCount());
}

String KPScheduleEditor::titleForRow(PickerView&, size_t row, size_t)
{
    return KPSchedule::frequencyName(static_cast<int32_t>(row));
}

// Choosing the current frequency again keeps the schedule object but still marks the form dirty.
void KPScheduleEditor::didSelectRow(PickerView&, size_t row, size_t)
{
    setFrequency(static_cast<int32_t>(row));
    setDirty(true);
}

// A monthly schedule shows 31 items whatever the current month, as it isn't tied to one.
size_t KPScheduleEditor::numberOfItemsInSection(CollectionView&, size_t)
{
    switch (frequency()) {
    case KPSchedule::Weekly:
        return m_schedule ? 7 : 0;
    case KPSchedule::Monthly:
        return m_schedule ? 31 : 0;
    default:
        return 0;
    }
}

RefPtr<CollectionViewCell> KPScheduleEditor::cellForItemAtIndexPath(CollectionView& view, IndexPath path)
{
    auto cell = view.dequeueReusableCellWithReuseIdentifier("celendarCell", path);
    RefPtr<Label> label;
    for (auto& subview : cell->contentView().subviews()) {
        if (subview->tag() == calendarLabelTag)
            label = Value(subview).asRef<Label>();
    }
    if (!label)
        return cell;
    Date today = Clock::now();
    bool weekly = frequency() == KPSchedule::Weekly;
    label->setText(weekly ? weekdaySymbol(path.row) : String::number(static_cast<int64_t>(path.row + 1)));
    // Weekdays and days count from 1 but rows from 0: on a Wednesday weekday 4 gives index 3, on
    // the 15th the index is 14.
    int32_t todayIndex = weekly ? NSDateExtended::weekday(today) - 1 : NSDateExtended::day(today) - 1;
    bool isToday = static_cast<int32_t>(path.row) == todayIndex;
    label->setTextColor(isToday ? Color::create(1, 0, 0) : Color::create(0.33, 0.33, 0.33));
    Font font = label->font();
    font.weight = isToday ? 700 : 400;
    font.traits = isToday ? (font.traits | Font::Bold) : (font.traits & ~Font::Bold);
    label->setFont(font);
    // The chosen days stand out in green.
    const Array* days = nullptr;
    if (auto* schedule = Value(m_schedule).as<KPScheduleWeekly>())
        days = schedule->weekDays().get();
    else if (auto* schedule = Value(m_schedule).as<KPScheduleMonthly>())
        days = schedule->days().get();
    bool chosen = containsDay(days, static_cast<int32_t>(path.row + 1));
    cell->setBackgroundColor(chosen ? UIColorExtended::colorWithHexString("33CC66") : nullptr);
    return cell;
}

// The test against the day list keeps a day that the schedule already has from being added twice.
// The reload repaints the cell through cellForItemAtIndexPath.
void KPScheduleEditor::didSelectItemAtIndexPath(CollectionView&, IndexPath path)
{
    int32_t day = static_cast<int32_t>(path.row + 1);
    if (auto* weekly = Value(m_schedule).as<KPScheduleWeekly>(); weekly && !containsDay(weekly->weekDays().get(), day))
        weekly->addWeekDay(day);
    else if (auto* monthly = Value(m_schedule).as<KPScheduleMonthly>(); monthly && !containsDay(monthly->days().get(), day))
        monthly->addDay(day);
    m_calendar->reloadItemsAtIndexPaths({ path });
    setDirty(true);
}

// Even the last day can be removed here; fromForm fills an empty list with today.
void KPScheduleEditor::didDeselectItemAtIndexPath(CollectionView&, IndexPath path)
{
    int32_t day = static_cast<int32_t>(path.row + 1);
    if (auto* weekly = Value(m_schedule).as<KPScheduleWeekly>())
        weekly->removeWeekDay(day);
    else if (auto* monthly = Value(m_schedule).as<KPScheduleMonthly>())
        monthly->removeDay(day);
    m_calendar->reloadItemsAtIndexPaths({ path });
    setDirty(true);
}
