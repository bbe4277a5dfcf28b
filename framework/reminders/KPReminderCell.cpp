/*
 * Shows one reminder as a table row whose title is edited in place. setReminder fills the row, and
 * the update methods add a detail line when it has content and drop it otherwise. The text view's
 * delegate calls pass typing on to the suggestions and the host, and finishEditing hands the title
 * to the host. While m_commitChanges is false the entry is paused: losing the focus does not save
 * it and regaining it does not start it again. In m_editMode, the table's editing state, taps
 * select the reminder instead.
 */
#include "reminders/KPReminderCell.h"

#include "glance/KPGlance.h"
#include "image/GraphicsContext.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPReminderActionSuggestions.h"
#include "reminders/KPReminderCellDetailBand.h"
#include "reminders/KPReminderCellDetails.h"
#include "reminders/KPReminderCellTagsView.h"
#include "reminders/KPReminderCompletionView.h"
#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderGlanceView.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPReminderSelectionView.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "text/MarkupRenderer.h"
#include "time/DateFormatter.h"
#include "time/Locale.h"
#include "time/TimeZone.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TextView.h"
#include "services/KPBundleImage.h"
#include "utilities/UIImageExtended.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCell)

namespace {

constexpr double cellCompletionLeft = 8;
constexpr double cellCompletionSide = 44;
// The content starts where the completion control ends: 8 + 44 = 52.
constexpr double cellContentLeft = 52;
constexpr double cellTitleMinimumHeight = 44;
constexpr double cellDetailSpacing = 2;
constexpr double cellBottomPadding = 6;
constexpr double cellRightPadding = 8;
constexpr double cellBandImageSide = 18;

// Asked anew at each use, so that the colour follows a change of the interface style.
RefPtr<Color> secondaryText()
{
    return SystemColors::secondaryLabel(Appearance::currentInterfaceStyle());
}

// Gives null for an unknown name; a null tint leaves the image's own colours.
RefPtr<Image> bandImage(const char* name, const RefPtr<Color>& tint)
{
    RefPtr<Image> image = KPBundleImage::named(name);
    if (!image)
        return nullptr;
    image = UIImageExtended::resizeImageToFit(image, { cellBandImageSide, cellBandImageSide }, 0);
    return tint && image ? UIImageExtended::imageWithTintColor(*image, *tint) : image;
}

// Both forms of formatDate share this one object. Its settings last from one call to the next, so
// each use must set the styles it needs before formatting.
DateFormatter& sharedDueDateFormatter()
{
    static DateFormatter formatter = [] {
        DateFormatter made;
        made.setDateStyle(DateFormatter::Style::Short);
        made.setTimeStyle(DateFormatter::Style::Short);
        return made;
    }();
    return formatter;
}

} // namespace

KPReminderCell::KPReminderCell()
    : TableViewCell(Style::Default, reuseIdentifier)
    , m_edtTitle(make<TextView>())
    , m_completionView(make<KPReminderCompletionView>())
    , m_lblPriority(make<Label>())
    , m_btnInfo(make<Button>())
    , m_reminderSelectionView(make<KPReminderSelectionView>())
    , m_stkContent(make<KPReminderCellDetails>())
{
    m_btnInfo->setHidden(true);
    m_edtTitle->setDelegate(this);
    m_edtTitle->setBackgroundColor(nullptr);
    m_edtTitle->setAccessibilityIdentifier("reminderTitle");
    m_lblPriority->setTextAlignment(TextAlignment::Right);
    m_lblPriority->setHidden(true);
    m_completionView->setAccessibilityIdentifier("reminderCompletion");
    m_reminderSelectionView->setAccessibilityIdentifier("reminderSelection");

    // The cell owns the recognizers, so a strong reference in their closures would form a cycle
    // and keep the cell alive.
    WeakPtr<KPReminderCell> weakSelf(this);
    m_completionTap = make<TapGestureRecognizer>([weakSelf](GestureRecognizer&) {
        if (RefPtr<KPReminderCell> self = weakSelf.strongRef())
            self->toggleCompletedReminder();
    });
    m_completionView->addGestureRecognizer(m_completionTap);
    m_contentTap = make<TapGestureRecognizer>([weakSelf](GestureRecognizer&) {
        if (RefPtr<KPReminderCell> self = weakSelf.strongRef())
            self->startEditing();
    });
    contentView().addGestureRecognizer(m_contentTap);
    // The selection view is not added to the content here; applyEditingState shows it as the
    // accessory view.
    m_reminderSelectionView->addGestureRecognizer(make<TapGestureRecognizer>([weakSelf](GestureRecognizer&) {
        if (RefPtr<KPReminderCell> self = weakSelf.strongRef())
            self->toggleSelectedReminder();
    }));

    contentView().addSubview(m_completionView);
    contentView().addSubview(m_lblPriority);
    contentView().addSubview(m_stkContent);
    contentView().addSubview(m_btnInfo);
    m_stkContent->setSpacing(cellDetailSpacing);
    // The title is the stack's first view and stays there, so the detail lines are placed from
    // index 1 on.
    m_stkContent->addArrangedSubview(m_edtTitle);
    m_stkContent->setMinimumHeightOfArrangedSubview(*m_edtTitle, cellTitleMinimumHeight);
}

KPReminderCell::~KPReminderCell()
{
    // The text view may be held elsewhere and outlive the cell; it must not call a delegate that
    // is gone.
    m_edtTitle->setDelegate(nullptr);
}

// Set the host before the reminder: setReminder asks it how the rows are grouped and whether the
// reminder is selected.
void KPReminderCell::setHost(KPRemindersViewController* host)
{
    m_host = host;
}

void KPReminderCell::setReminder(RefPtr<KPReminder> reminder)
{
    m_reminder = std::move(reminder);
    // A new reminder has no stored title to show. The completion mark and the icon are left as
    // they are, which after prepareForReuse means off and none.
    if (!m_reminder || m_reminder->isNew()) {
        setTitle(String());
    } else {
        setTitle(m_reminder->displayTitle());
        setCompleted(m_reminder->isCompleted());
        RefPtr<KPAction> action = m_reminder->action();
        setActionIcon(action ? action->decoratedActionIcon() : nullptr);
    }
    // The dates, the location and the tags must be updated in this order, because each place in
    // the stack is worked out from the lines before it.
    updateNotes();
    updateDates();
    updateLocationAlarm();
    updateTags();
    updateGlanceView();
    updateStatus();
    m_completionView->setColor(listColor());
    // The selection mark depends on the reminder, so the state is applied again for the one just
    // set.
    applyEditingState();
    setNeedsLayout();
    setNeedsDisplay();
}

RefPtr<Color> KPReminderCell::listColor() const
{
    RefPtr<KPCalendar> calendar = m_reminder ? m_reminder->calendar() : nullptr;
    RefPtr<Color> color = calendar ? calendar->color() : nullptr;
    // A list without a colour of its own still shows its circles.
    return color ? color : SystemColors::gray();
}

String KPReminderCell::title() const
{
    return m_edtTitle->text();
}

void KPReminderCell::setTitle(const String& title)
{
    m_edtTitle->setText(title.isNull() ? String::empty() : title);
    setNeedsLayout();
}

bool KPReminderCell::completed() const
{
    return m_completionView->completed();
}

void KPReminderCell::setCompleted(bool completed)
{
    m_completionView->setCompleted(completed, false);
}

RefPtr<KPActionIcon> KPReminderCell::actionIcon() const
{
    return m_completionView->actionIcon();
}

void KPReminderCell::setActionIcon(RefPtr<KPActionIcon> icon)
{
    m_completionView->setActionIcon(std::move(icon));
}

bool KPReminderCell::checked() const
{
    return m_reminderSelectionView->selected();
}

void KPReminderCell::setChecked(bool checked)
{
    m_reminderSelectionView->setSelected(checked);
}

// Looks for this cell among the visible rows, since it does not keep its own index path. The
// answer is 0 as well when there is no loaded host or the cell is not visible.
size_t KPReminderCell::section() const
{
    RefPtr<KPRemindersViewController> host = this->host();
    if (!host || !host->isViewLoaded())
        return 0;
    TableView& table = host->tableView();
    for (IndexPath path : table.indexPathsForVisibleRows()) {
        if (table.cellForRowAtIndexPath(path).get() == this)
            return path.section;
    }
    return 0;
}

bool KPReminderCell::isLastRowOfSection() const
{
    RefPtr<KPRemindersViewController> host = this->host();
    if (!host || !host->isViewLoaded())
        return false;
    TableView& table = host->tableView();
    for (IndexPath path : table.indexPathsForVisibleRows()) {
        // Rows count from 0, so in a section of 3 the last is row 2: 2 + 1 == 3.
        if (table.cellForRowAtIndexPath(path).get() == this)
            return path.row + 1 == table.numberOfRowsInSection(path.section);
    }
    return false;
}

// The index counts the title as 0. A view already in the stack keeps its place.
void KPReminderCell::placeInStack(const RefPtr<View>& view, size_t index)
{
    const auto& arranged = m_stkContent->arrangedSubviews();
    if (std::find(arranged.begin(), arranged.end(), view) != arranged.end())
        return;
    m_stkContent->insertArrangedSubview(view, index);
    setNeedsLayout();
}

void KPReminderCell::removeFromStack(const RefPtr<View>& view)
{
    // The detail fields are null until their line is first needed, so null is an ordinary input
    // here.
    if (!view)
        return;
    m_stkContent->removeArrangedSubview(*view);
    view->removeFromSuperview();
    setNeedsLayout();
}

bool KPReminderCell::hasDetails() const
{
    // The title is one of the arranged views, so a second one means there is a detail line.
    return m_stkContent->arrangedSubviews().size() > 1;
}

void KPReminderCell::updateNotes()
{
    String notes = m_reminder ? m_reminder->notes() : String();
    if (notes.isEmpty()) {
        removeFromStack(m_lblNotes);
        m_lblNotes = nullptr;
        return;
    }
    if (!m_lblNotes) {
        m_lblNotes = make<Label>();
        m_lblNotes->setFont(Font::named("System", 14));
        m_lblNotes->setLineBreakMode(LineBreakMode::WordWrap);
        m_lblNotes->setNumberOfLines(4);
        // Added at the end; the lines placed later by index go in above the notes.
        placeInStack(m_lblNotes, m_stkContent->arrangedSubviews().size());
    }
    // Set on each update, not just on creation, so that a label kept from before gets the current
    // colour.
    m_lblNotes->setTextColor(secondaryText());
    m_lblNotes->setText(notes);
}

// Decides whether the date line names the day; updateDates combines the answer with
// shouldShowTime.
bool KPReminderCell::shouldShowDate() const
{
    if (!m_reminder)
        return false;
    // With neither a due date nor a relative one, a completed reminder still has its completion
    // date to show.
    if (!m_reminder->dueDateComponents() && m_reminder->relativeDueDate() == RELATIVE_DUE_DATE_NONE)
        return m_reminder->isCompleted();
    RefPtr<KPRemindersViewController> host = this->host();
    String groupBy;
    if (host && host->remindersViewGroupDataSource())
        groupBy = host->remindersViewGroupDataSource()->groupByProperty();
    // In a view grouped by due date the day is left out of the row, except while the title is
    // being edited or once the reminder is completed.
    if (groupBy != String(REMINDER_PROPERTY_DUE_DATE_COMPONENTS) || m_editingInProgress)
        return true;
    return m_reminder->isCompleted();
}

bool KPReminderCell::shouldShowTime() const
{
    if (!m_reminder)
        return false;
    if (!m_reminder->dueDateComponents())
        return m_reminder->isCompleted();
    // An all-day reminder has no hour to show until it is completed; then the hour of completion
    // is shown.
    return m_reminder->allDay() ? m_reminder->isCompleted() : true;
}

void KPReminderCell::updateDates()
{
    bool showDate = shouldShowDate();
    bool showTime = shouldShowTime();
    if (!m_reminder || (!showDate && !showTime)) {
        removeFromStack(m_bandDates);
        m_bandDates = nullptr;
        return;
    }
    String text;
    RefPtr<Color> color = secondaryText();
    RefPtr<Image> image;
    if (m_reminder->isCompleted()) {
        // The completion date replaces the due date and is shown with its time, whatever the two
        // flags say about the due date.
        text = formatDate(m_reminder->completionDate(), m_reminder->relativeDueDate(), true, true, m_reminder->timeZone());
    } else {
        if (m_reminder->overdue())
            color = SystemColors::systemRed();
        text = formatDate(m_reminder->dueDate(), m_reminder->relativeDueDate(), showDate, showTime, m_reminder->timeZone());
        // A fixed due date gets the clock, a relative one the timer, both in the colour of the
        // text, so an overdue reminder has a red image too.
        image = bandImage(m_reminder->relativeDueDate() == RELATIVE_DUE_DATE_NONE ? "clock" : "timer-1", color);
    }
    if (!m_bandDates) {
        m_bandDates = make<KPReminderCellDetailBand>();
        m_bandDates->setAccessibilityIdentifier("reminderDates");
        m_bandDates->label().setFont(Font::named("System", 14));
        // Index 1 puts the dates directly below the title.
        placeInStack(m_bandDates, 1);
    }
    m_bandDates->label().setTextColor(color);
    m_bandDates->setImage(image);
    m_bandDates->setTitle(text);
}

void KPReminderCell::updateLocationAlarm()
{
    String text = m_reminder ? m_reminder->locationAlarmsAsString() : String();
    if (text.isEmpty()) {
        removeFromStack(m_bandLocationAlarm);
        m_bandLocationAlarm = nullptr;
        return;
    }
    RefPtr<Color> color = secondaryText();
    if (!m_bandLocationAlarm) {
        m_bandLocationAlarm = make<KPReminderCellDetailBand>();
        m_bandLocationAlarm->setAccessibilityIdentifier("reminderLocation");
        m_bandLocationAlarm->label().setFont(Font::named("System", 14));
        m_bandLocationAlarm->label().setLineBreakMode(LineBreakMode::WordWrap);
        m_bandLocationAlarm->label().setNumberOfLines(2);
        // The location goes below the dates when they are shown (2), else directly below the title
        // (1).
        placeInStack(m_bandLocationAlarm, m_bandDates ? 2 : 1);
    }
    m_bandLocationAlarm->label().setTextColor(color);
    m_bandLocationAlarm->setImage(bandImage("location-pin", color));
    m_bandLocationAlarm->setTitle(text);
}

void KPReminderCell::updateTags()
{
    if (!m_reminder || m_reminder->tags().empty()) {
        removeFromStack(m_bandTags);
        m_bandTags = nullptr;
        return;
    }
    if (!m_bandTags) {
        m_bandTags = make<KPReminderCellTagsView>();
        m_bandTags->setAccessibilityIdentifier("reminderTags");
        // The title and the lines present before the tags are counted: with both dates and
        // location the index is 1 + 1 + 1 = 3.
        placeInStack(m_bandTags, 1 + (m_bandDates ? 1 : 0) + (m_bandLocationAlarm ? 1 : 0));
    }
    m_bandTags->setTags(KPReminderImpl::sortedTagsForReminder(*m_reminder));
}

void KPReminderCell::updateGlanceView()
{
    RefPtr<KPAction> action = m_reminder ? m_reminder->action() : nullptr;
    RefPtr<KPGlance> glance = action ? action->glance() : nullptr;
    // A glance needs a reminder with an action that offers one; if any of these is missing, the
    // view is dropped.
    if (!glance) {
        removeFromStack(m_glanceView);
        m_glanceView = nullptr;
        return;
    }
    if (!m_glanceView) {
        m_glanceView = make<KPReminderGlanceView>();
        placeInStack(m_glanceView, m_stkContent->arrangedSubviews().size());
    }
    m_glanceView->setGlance(glance);
}

// The tags used here are the names of the styles in attributedStatusStyles; a tag renamed in one
// place must be renamed in the other.
String KPReminderCell::statusMarkup(const KPReminder* reminder)
{
    String text;
    if (!reminder || reminder->isNew())
        return text;
    // Priority 0 adds no mark.
    if (reminder->priority() != 0)
        text = format("<priority>%@</priority>", { priorityAsString(reminder->priority()) });
    if (reminder->flagged()) {
        // The space goes in only when a priority stands before the flag.
        if (!text.isEmpty())
            text = text + " ";
        text = text + String::fromUTF8("<flag>\xE2\x9A\x91</flag>");
    }
    return text;
}

void KPReminderCell::updateStatus()
{
    String markup = statusMarkup(m_reminder.get());
    m_lblPriority->setAttributedText(markup.isEmpty() ? nullptr : MarkupRenderer::render(markup, attributedStatusStyles()));
    // An accessory, such as the detail button during editing, hides the marks even when there are
    // some.
    bool hidden = markup.isEmpty() || accessoryType() != AccessoryType::None;
    m_lblPriority->setHidden(hidden);
    // stackOrigin turns this number into the gap before the title: 20 adds nothing, 45 adds (45 -
    // 20) / 5 = 5.
    m_titleLeft = hidden ? 20 : 45;
    setNeedsLayout();
}

const StyleBook& KPReminderCell::attributedStatusStyles()
{
    static const StyleBook styles = [] {
        TextAttributes priority;
        priority.foregroundColor = SystemColors::systemRed();
        TextAttributes flag;
        flag.foregroundColor = SystemColors::systemBlue();
        flag.font = Font::named("System", 21);
        return StyleBook { { "priority", priority }, { "flag", flag } };
    }();
    return styles;
}

String KPReminderCell::priorityAsString(uint64_t priority)
{
    return KPReminderImpl::priorityAsString(priority);
}

void KPReminderCell::setAccessoryType(AccessoryType type)
{
    // Without a change there is nothing to do; with one, the marks must be worked out again, since
    // their visibility depends on the accessory.
    if (type == accessoryType())
        return;
    TableViewCell::setAccessoryType(type);
    updateStatus();
}

// Names the day in words where it can, else writes the date. The tests run from the named days to
// the count of days and last to the plain date, and the first that fits wins.
String KPReminderCell::formatDate(std::optional<Date> date, int32_t relativeDueDate, bool showDate, bool showTime,
    const String& timeZone)
{
    DateFormatter& formatter = sharedDueDateFormatter();
    // The language and the zone are set on each call, because the shared formatter still holds
    // those of the reminder before.
    std::vector<String> languages = Locale::preferredLanguages();
    formatter.setLocaleIdentifier(languages.empty() ? String() : languages.front());
    RefPtr<TimeZone> zone = timeZone.isEmpty() ? nullptr : TimeZone::named(timeZone);
    // A zone that is empty or unknown by name falls back to the current one.
    formatter.setTimeZone(zone ? zone : TimeZone::current());
    if (date && KPReminderDates::isYesterday(*date))
        return formatDate(date, showDate, showTime, "Yesterday");
    // Either a date that falls on today or the relative value is enough, so a reminder without a
    // date can read "Today" too.
    if ((date && KPReminderDates::isToday(*date)) || relativeDueDate == RELATIVE_DUE_DATE_TODAY)
        return formatDate(date, showDate, showTime, "Today");
    if ((date && KPReminderDates::isTomorrow(*date)) || relativeDueDate == RELATIVE_DUE_DATE_TOMORROW)
        return formatDate(date, showDate, showTime, "Tomorrow");
    if (!date && relativeDueDate == RELATIVE_DUE_DATE_WEEKEND)
        return formatDate(std::nullopt, showDate, showTime, "Weekend");
    // Comes after the named values, so they are not read as a count; 3 without a date gives "in 3
    // days".
    if (!date && relativeDueDate > 0)
        return formatDate(std::nullopt, showDate, showTime, format("in %d days", { relativeDueDate }));
    if (date) {
        // Both styles are set, since the other form of formatDate leaves the date style at None.
        formatter.setTimeStyle(showTime ? DateFormatter::Style::Short : DateFormatter::Style::None);
        formatter.setDateStyle(showDate ? DateFormatter::Style::Short : DateFormatter::Style::None);
        return formatter.string(*date);
    }
    return String();
}

String KPReminderCell::formatDate(std::optional<Date> date, bool showDate, bool showTime, const String& taggedDate)
{
    // With "Today" and a time of 14:30, the day alone gives "Today", the time alone "14:30" and
    // both "Today, 14:30" in a 24-hour locale.
    if (showDate && !showTime)
        return taggedDate;
    DateFormatter& formatter = sharedDueDateFormatter();
    formatter.setTimeStyle(DateFormatter::Style::Short);
    formatter.setDateStyle(DateFormatter::Style::None);
    String time = date ? formatter.string(*date) : String();
    if (showTime && !showDate)
        return time;
    // Without a date there is no time to add, so the result is "Weekend" and not "Weekend" with a
    // comma behind it.
    if (time.isEmpty())
        return taggedDate;
    return format("%@, %@", { taggedDate, time });
}

// Clears what belongs to the last reminder before the cell shows another. The detail lines stay in
// the stack until the next setReminder fills or drops them, and the host has to be set again.
void KPReminderCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    m_reminder = nullptr;
    m_btnInfo->setHidden(true);
    m_showEditor = false;
    m_host = nullptr;
    m_commitChanges = true;
    setCompleted(false);
    setActionIcon(nullptr);
    // The reminder is already null here, so a change of accessory also clears the priority and
    // flag marks through updateStatus.
    setAccessoryType(AccessoryType::None);
    if (m_lblNotes)
        m_lblNotes->setText(String());
    m_editingInProgress = false;
    setAccessoryView(nullptr);
    setNeedsDisplay();
}

void KPReminderCell::willTransitionToState(uint8_t state)
{
    // A state that is neither the default nor shows the edit control leaves the mode as it was.
    if (state != StateDefault && !(state & StateShowingEditControl))
        return;
    m_editMode = state & StateShowingEditControl;
    applyEditingState();
}

// Brings the controls in line with m_editMode. It can be called repeatedly, and setReminder does
// so for each reminder it is given.
void KPReminderCell::applyEditingState()
{
    if (m_editMode) {
        m_edtTitle->setEditable(false);
        m_edtTitle->setUserInteractionEnabled(false);
        m_completionView->setEnabled(false);
        m_completionTap->setEnabled(false);
        if (m_reminder) {
            RefPtr<KPRemindersViewController> host = this->host();
            // The host keeps the selection, so a reused cell takes its mark from there.
            setChecked(host && host->isSelectedReminder(*m_reminder));
            setAccessoryView(m_reminderSelectionView);
        }
        return;
    }
    m_edtTitle->setEditable(true);
    m_edtTitle->setUserInteractionEnabled(true);
    // The tap stays on even if the control is disabled below, because toggleCompletedReminder then
    // uses it to start editing the title.
    m_completionTap->setEnabled(true);
    RefPtr<KPCalendar> calendar = m_reminder ? m_reminder->calendar() : nullptr;
    // A saved reminder in a list of type 3 cannot be completed from its row; a new one there is
    // not held back.
    bool templateReminder = m_reminder && !m_reminder->isNew() && calendar && calendar->calendarType() == 3;
    m_completionView->setEnabled(!templateReminder);
    // Another accessory view, not put there by the editing state, is left alone.
    if (accessoryView() == m_reminderSelectionView)
        setAccessoryView(nullptr);
}

// What a tap on the completion control does depends on the state: it selects in edit mode,
// completes when the control is enabled and otherwise moves the focus to the title.
void KPReminderCell::toggleCompletedReminder()
{
    if (m_editMode) {
        toggleSelectedReminder();
        return;
    }
    if (m_completionView->enabled())
        toggleCompletedReminder(false);
    else
        m_edtTitle->becomeFirstResponder();
}

void KPReminderCell::toggleCompletedReminder(bool skipAction)
{
    // There is nothing stored to complete yet, so the tap begins the entry instead.
    if (!m_reminder || m_reminder->isNew()) {
        m_edtTitle->becomeFirstResponder();
        return;
    }
    // During editing the title has not yet been handed to the host, so the tap changes nothing.
    if (m_edtTitle->isEditing())
        return;
    if (RefPtr<KPRemindersViewController> host = this->host())
        host->toggleCompletedReminder(m_reminder, skipAction);
}

void KPReminderCell::toggleSelectedReminder()
{
    if (!m_reminder)
        return;
    // The mark follows the host's answer instead of being flipped here, so the row and the host's
    // selection agree.
    if (RefPtr<KPRemindersViewController> host = this->host())
        setChecked(host->toggleSelectedReminder(m_reminder));
}

void KPReminderCell::startEditing()
{
    if (m_editMode) {
        toggleSelectedReminder();
        return;
    }
    // A prompt that never took the focus (one without a screen of its own) leaves the title editing:
    // the paused entry goes on from here, as it does when the focus comes back.
    if (m_edtTitle->isEditing()) {
        m_commitChanges = true;
        return;
    }
    m_edtTitle->becomeFirstResponder();
}

void KPReminderCell::stopEditing()
{
    // With the focus, giving it up is enough: textViewDidEndEditing then does the rest.
    if (m_edtTitle->isEditing()) {
        m_edtTitle->resignFirstResponder();
        return;
    }
    // A paused entry has already lost the focus, so no further end event will come and the entry
    // is finished directly.
    if (!m_commitChanges) {
        m_commitChanges = true;
        finishEditing();
    }
}

void KPReminderCell::tellSuggestions()
{
    RefPtr<KPRemindersViewController> host = this->host();
    if (!host || !host->reminderActionSuggestions() || !m_reminder)
        return;
    // The title is the text on screen; the host is not given it until the entry is finished.
    host->reminderActionSuggestions()->reminderChanged(m_reminder, title(), m_reminder->calendar());
}

bool KPReminderCell::textViewShouldBeginEditing(TextView&)
{
    // A paused entry is going on: its reminder and accessory are already in place, so the setup
    // below is skipped.
    if (!m_commitChanges)
        return true;
    m_showEditor = false;
    m_editingInProgress = true;
    RefPtr<KPRemindersViewController> host = this->host();
    if (!host)
        return true;
    TableView& table = host->tableView();
    table.beginUpdates();
    // The row for a new entry has no reminder until now; the host makes one for the section in
    // which the cell is visible.
    if (!m_reminder)
        m_reminder = host->newReminderForSection(section());
    // The detail button takes width from the title and may change the height of the row, hence the
    // table updates around it.
    setAccessoryType(AccessoryType::DetailButton);
    table.endUpdates();
    return true;
}

void KPReminderCell::textViewDidBeginEditing(TextView& textView)
{
    // When a paused entry regains the focus, the host is not told of a second start.
    if (m_commitChanges) {
        if (RefPtr<KPRemindersViewController> host = this->host()) {
            host->editStarted(*this);
            host->textViewDidBeginEditing(textView);
        }
        tellSuggestions();
    }
    // Ends the pause, so that the next loss of focus saves. It must come after the test above,
    // which still needs the old value.
    m_commitChanges = true;
}

// The width is the real one and the height practically unlimited, so the result is the height of
// the wrapped text.
Size KPReminderCell::titleNeededSize() const
{
    double width = m_edtTitle->bounds().size.width;
    return m_edtTitle->sizeThatFits({ width, 1000000 });
}

bool KPReminderCell::shouldChangeTextInRange(TextView& textView, TextRange, const String& text)
{
    RefPtr<KPRemindersViewController> host = this->host();
    // Return ends or saves the entry and is not put into the title, hence the false below.
    if (text == String("\n")) {
        if (host && m_reminder && m_reminder->isNew()) {
            TableView& table = host->tableView();
            table.beginUpdates();
            // A new reminder is saved at once and the title emptied with the focus kept, so
            // several can be typed in a row. When the host gives nothing back, the editing ends.
            RefPtr<KPReminder> saved = host->updateReminder(m_reminder, title(), section(), false);
            setTitle(String());
            table.endUpdates();
            if (!saved)
                textView.resignFirstResponder();
        } else {
            textView.resignFirstResponder();
        }
        return false;
    }
    // Measured before the change goes in, so that textViewDidChange can tell whether the text has
    // grown or shrunk by a line.
    m_titleContentSize = titleNeededSize();
    if (host)
        host->shouldChangeTextInRange(textView, {}, text);
    return true;
}

void KPReminderCell::textViewDidChange(TextView&)
{
    Size needed = titleNeededSize();
    if (needed.height != m_titleContentSize.height) {
        // Posted to the run loop so that the table resizes the row after the text view is done
        // with this change. The cell may be gone by then, hence the weak reference.
        RunLoop::main().post([weakSelf = WeakPtr<KPReminderCell>(this)] {
            RefPtr<KPReminderCell> self = weakSelf.strongRef();
            if (!self)
                return;
            if (RefPtr<KPRemindersViewController> host = self->host())
                host->resizeRowForEditedReminder(self->m_reminder);
        });
    }
    tellSuggestions();
}

void KPReminderCell::textViewDidEndEditing(TextView& textView)
{
    // A pause skips the saving, but the search for suggestions below stops in both cases.
    if (m_commitChanges) {
        finishEditing();
        if (RefPtr<KPRemindersViewController> host = this->host())
            host->textViewDidEndEditing(textView);
    }
    RefPtr<KPRemindersViewController> host = this->host();
    if (host && host->reminderActionSuggestions())
        host->reminderActionSuggestions()->stopDiscoverySuggestions();
}

void KPReminderCell::finishEditing()
{
    // Cleared first, because shouldShowDate reads it when updateDates runs below.
    m_editingInProgress = false;
    RefPtr<KPRemindersViewController> host = this->host();
    // Held here so that the reminder stays alive through the host's call, even if that changes the
    // cell's own reference.
    RefPtr<KPReminder> reminder = m_reminder;
    if (host) {
        TableView& table = host->tableView();
        table.beginUpdates();
        host->updateReminder(reminder, title(), section(), m_showEditor);
        setAccessoryType(AccessoryType::None);
        updateDates();
        updateLocationAlarm();
        // Still new after the update means that it was not stored. Dropping it makes the next
        // editing ask the host for a fresh one.
        if (m_reminder && m_reminder->isNew())
            m_reminder = nullptr;
        table.endUpdates();
        // The host is told after the table updates are closed, when the row has its final
        // accessory and lines.
        host->editFinished(*this);
    } else {
        setAccessoryType(AccessoryType::None);
    }
}

double KPReminderCell::stackOrigin() const
{
    // The status label, when shown, sits between the completion control and the title.
    if (m_lblPriority->isHidden())
        return cellContentLeft + m_titleLeft - 20;
    // A status 18.3 wide is rounded up to 19, and with m_titleLeft at 45 the title starts at 52 +
    // 19 + 5 = 76; with the label hidden it starts at 52.
    double statusWidth = std::ceil(m_lblPriority->sizeThatFits({ 200, cellTitleMinimumHeight }).width);
    return cellContentLeft + statusWidth + (m_titleLeft - 20) / 5;
}

// The height the row needs at a given width. The stack's width must match what layoutSubviews
// arrives at, or the text wraps differently from what was measured.
double KPReminderCell::fittingHeight(double width) const
{
    double accessoryWidth = accessoryType() != AccessoryType::None ? 44 : 0;
    // For a width of 320 without marks the stack gets 320 - 52 - 8 = 260, and with an accessory
    // 216. The minimum of 40 keeps the width usable in a very narrow row.
    double stackWidth = std::max(40.0, width - stackOrigin() - cellRightPadding - accessoryWidth);
    double height = m_stkContent->sizeThatFits({ stackWidth, 1000000 }).height;
    // A title alone needs no padding below it; its minimum height already fills the row.
    return hasDetails() ? height + cellBottomPadding : height;
}

void KPReminderCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    Rect bounds = contentView().bounds();
    m_completionView->setFrame({ { cellCompletionLeft, 0 }, { cellCompletionSide, cellCompletionSide } });
    // Measured with the same limits as in stackOrigin, so that the label and the title do not
    // overlap.
    double statusWidth = m_lblPriority->isHidden() ? 0 : std::ceil(m_lblPriority->sizeThatFits({ 200, cellTitleMinimumHeight }).width);
    m_lblPriority->setFrame({ { cellContentLeft, 0 }, { statusWidth, cellTitleMinimumHeight } });
    double stackX = stackOrigin();
    double stackWidth = std::max(40.0, bounds.size.width - stackX - cellRightPadding);
    m_stkContent->setFrame({ { stackX, 0 }, m_stkContent->sizeThatFits({ stackWidth, 1000000 }) });
    // The lines' texts change without the stack's size changing.
    m_stkContent->setNeedsLayout();
}

// Draws the separator at the bottom edge, in the colour of the host's table or light gray if it
// has none.
void KPReminderCell::drawRect(GraphicsContext& context, Rect rect)
{
    TableViewCell::drawRect(context, rect);
    RefPtr<KPRemindersViewController> host = this->host();
    if (!host || !host->isViewLoaded())
        return;
    RefPtr<Color> separator = host->tableView().separatorColor();
    if (!separator)
        separator = SystemColors::lightGray();
    bool last = isLastRowOfSection();
    // The last row of a section gets a line from the left edge, 1 thick; the others start at 64
    // with half the thickness.
    double x = last ? 0 : 64;
    double lineWidth = last ? 1 : 0.5;
    Size size = bounds().size;
    context.setFillColor(*separator);
    // In a row 320 wide the inset line is 320 - 1 - 64 = 255 long; a row narrower than the inset
    // gives 0, not a negative width.
    context.fillRect({ { x, size.height - 1 }, { std::max(0.0, size.width - 1 - x), lineWidth } });
}
