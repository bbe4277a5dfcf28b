/*
 * Turns a flat listing of reminders into table sections and answers each single edit with the
 * table changes that match it. A refresh lists through the calendar, filters, has a layout's
 * builder make the groups and swaps them in on the main thread. Single edits go to the store
 * first, then change the rows of m_reminderGroups, then tell the delegate, and last return a block
 * for the caller to run on its table. The groups are therefore ahead of the table until that block
 * runs. Bulk edits and refused ones leave the rows alone and return a block that asks the delegate
 * for a full refresh.
 */
#include "reminders/KPRemindersViewGroupDataSource.h"

#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPSettings.h"
#include "reminders/KPReminderGroupBuilder.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPRemindersPalette.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "text/AttributedString.h"
#include "text/MarkupRenderer.h"
#include "text/StyleBook.h"
#include "ui/TableView.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRemindersViewGroupDataSource)

namespace {

// The colour entries set no font, and "b" and "i" set no colour; "body", "b" and "i" share one
// size, six points above the system size.
StyleBook makeGroupTitleStyles(InterfaceStyle appearance)
{
    double size = KPRemindersPalette::systemFontSize + 6;
    auto colored = [](RefPtr<Color> color) {
        TextAttributes style;
        style.foregroundColor = std::move(color);
        return style;
    };
    TextAttributes body;
    body.font = KPRemindersPalette::systemFont(size);
    TextAttributes bold;
    bold.font = KPRemindersPalette::boldSystemFont(size);
    TextAttributes italic;
    italic.font = KPRemindersPalette::italicSystemFont(size);
    return StyleBook { { "body", body }, { "red", colored(KPRemindersPalette::red(appearance)) },
        { "blue", colored(KPRemindersPalette::blue(appearance)) }, { "orange", colored(KPRemindersPalette::orange(appearance)) },
        { "yellow", colored(KPRemindersPalette::yellow(appearance)) }, { "gray", colored(KPRemindersPalette::gray(appearance)) },
        { "b", bold }, { "i", italic } };
}

} // namespace

// The screen goes into a weak pointer, so this object does not keep it alive.
KPRemindersViewGroupDataSource::KPRemindersViewGroupDataSource(RefPtr<KPRemindersDataSource> dataSource, Object* screen)
    : m_remindersDataSource(std::move(dataSource))
    , m_remindersViewController(screen)
{
}

KPRemindersViewGroupDataSource::~KPRemindersViewGroupDataSource() = default;

RefPtr<KPRemindersViewGroupDataSource> KPRemindersViewGroupDataSource::groupDataSourceWith(
    RefPtr<KPRemindersDataSource> dataSource, Object* screen)
{
    return make<KPRemindersViewGroupDataSource>(std::move(dataSource), screen);
}

const StyleBook& KPRemindersViewGroupDataSource::attributedTitleStyles()
{
    // One book an appearance, made once each.
    static const StyleBook light = makeGroupTitleStyles(InterfaceStyle::Light);
    // The first call builds both books, whichever appearance is current. The choice between them
    // is made on each call, so a change of appearance shows in the next title rendered, not in
    // titles already made.
    static const StyleBook dark = makeGroupTitleStyles(InterfaceStyle::Dark);
    return Appearance::currentInterfaceStyle() == InterfaceStyle::Dark ? dark : light;
}

RefPtr<AttributedString> KPRemindersViewGroupDataSource::attributedTitle(const String& markup)
{
    // Empty markup answers null, not an empty string object, so callers have to check the result.
    if (markup.isEmpty())
        return nullptr;
    return MarkupRenderer::render(markup, attributedTitleStyles());
}

bool KPRemindersViewGroupDataSource::showCompletedReminders() const
{
    return KPSettings::getInstance().showCompletedReminders();
}

// Changes the setting alone. The groups keep their present reminders until the next refresh, which
// reads the setting when it starts.
void KPRemindersViewGroupDataSource::setShowCompletedReminders(bool show)
{
    KPSettings::getInstance().setShowCompletedReminders(show);
}

// Makes the builder on first use and keeps it in m_builder; setting that member to null is how the
// other methods ask for one of a new layout. The returned pointer is borrowed and must not be kept
// past the next layout change or refresh.
KPReminderGroupBuilder* KPRemindersViewGroupDataSource::builder()
{
    if (!m_builder)
        m_builder = KPReminderGroupBuilder::builderForLayout(m_calendarLayout, m_calendar);
    if (m_builder)
        m_builder->setRemindersViewGroupDataSource(this);
    return m_builder.get();
}

// Works from m_reminders without asking the store, and does not itself tell the delegate. A layout
// without a builder ends up with no groups.
void KPRemindersViewGroupDataSource::rebuild()
{
    KPReminderGroupBuilder* current = builder();
    m_reminderGroups = current ? current->buildReminderGroups(m_reminders) : KPReminderGroups();
}

void KPRemindersViewGroupDataSource::setCalendarLayout(int64_t layout)
{
    // The test for a builder matters on a fresh object: the layout starts at 0, so
    // setCalendarLayout(0) would otherwise return before any groups were built.
    if (layout == m_calendarLayout && m_builder)
        return;
    m_calendarLayout = layout;
    // Has to come before rebuild(), which would otherwise reuse the builder of the old layout.
    m_builder = nullptr;
    rebuild();
}

void KPRemindersViewGroupDataSource::setReminders(KPReminders reminders, int64_t layout)
{
    m_reminders = std::move(reminders);
    m_calendarLayout = layout;
    m_builder = nullptr;
    rebuild();
}

void KPRemindersViewGroupDataSource::tellChanged()
{
    if (m_delegate)
        m_delegate->remindersViewGroupDataSourceChanged(*this);
}

void KPRemindersViewGroupDataSource::reportFailure(const String& message)
{
    if (m_delegate)
        m_delegate->remindersViewGroupDataSourceFailed(*this, message);
}

// The block ignores the table it is given and passes the work to the delegate. It holds this
// object weakly, so it does nothing once the object is gone or the delegate has been cleared.
KPRemindersViewGroupDataSource::UpdateBlock KPRemindersViewGroupDataSource::refreshBlock()
{
    WeakPtr<KPRemindersViewGroupDataSource> weak(this);
    return [weak](TableView&) {
        auto self = weak.strongRef();
        if (self && self->m_delegate)
            self->m_delegate->remindersViewGroupDataSourceNeedsRefresh(*self);
    };
}

void KPRemindersViewGroupDataSource::refreshWithFilter(Filter filter, GroupsCompletion completion)
{
    // Without a calendar there is nothing to list: the completion gets the present groups before
    // this call returns, and the delegate is not told.
    if (!m_calendar) {
        if (completion)
            completion(m_reminderGroups);
        return;
    }
    // The strong reference keeps this object alive until the main-thread step has run. Calendar
    // and layout are copied so that the listing callback does not read members the main thread may
    // be changing.
    RefPtr<KPRemindersViewGroupDataSource> self(this);
    RefPtr<KPCalendar> calendar = m_calendar;
    int64_t layout = m_calendarLayout;
    calendar->listReminders([self, calendar, layout, filter = std::move(filter), completion = std::move(completion)](KPReminders listed) {
        KPReminders kept;
        for (auto& reminder : listed) {
            // A null filter keeps every listed reminder, which is what refresh() relies on.
            if (!filter || filter(*reminder))
                kept.push_back(std::move(reminder));
        }
        // Built here, on the store's thread, apart from the groups on screen.
        RefPtr<KPReminderGroupBuilder> builder = KPReminderGroupBuilder::builderForLayout(layout, calendar);
        if (builder)
            builder->setRemindersViewGroupDataSource(self.get());
        KPReminderGroups groups = builder ? builder->buildReminderGroups(kept) : KPReminderGroups();
        // The members are written only in this main-thread step, and all together, so that
        // reminders, layout, builder and groups belong to the same listing. The delegate hears of
        // the change before the completion runs.
        RunLoop::main().post([self, kept = std::move(kept), layout, builder, groups = std::move(groups), completion] {
            self->m_reminders = kept;
            self->m_calendarLayout = layout;
            self->m_builder = builder;
            self->m_reminderGroups = groups;
            self->tellChanged();
            if (completion)
                completion(self->m_reminderGroups);
        });
    }, showCompletedReminders());
}

void KPRemindersViewGroupDataSource::refresh(GroupsCompletion completion)
{
    refreshWithFilter(nullptr, std::move(completion));
}

String KPRemindersViewGroupDataSource::groupByProperty()
{
    KPReminderGroupBuilder* current = builder();
    return current ? current->groupByProperty() : String();
}

RefPtr<KPReminderGroup> KPRemindersViewGroupDataSource::defaultReminderGroup()
{
    KPReminderGroupBuilder* current = builder();
    return current ? current->defaultReminderGroup(m_reminderGroups) : nullptr;
}

// Matches a group either by the new reminder in its add row or by the rows it holds, and takes the
// first in section order. A miss is logged, so containsReminder is the quieter way to test.
RefPtr<KPReminderGroup> KPRemindersViewGroupDataSource::reminderGroupForReminder(const KPReminder& reminder) const
{
    for (const auto& group : m_reminderGroups) {
        if ((group->newReminder() && group->newReminder()->isEqual(reminder)) || group->containsReminder(reminder))
            return group;
    }
    Log::write("*** No group for reminder: %@", { reminder.title() });
    return nullptr;
}

bool KPRemindersViewGroupDataSource::containsReminder(const KPReminder& reminder) const
{
    return std::any_of(m_reminderGroups.begin(), m_reminderGroups.end(), [&](const auto& group) {
        return (group->newReminder() && group->newReminder()->isEqual(reminder)) || group->containsReminder(reminder);
    });
}

std::optional<size_t> KPRemindersViewGroupDataSource::indexOfGroup(const KPReminderGroup& group) const
{
    for (size_t i = 0; i < m_reminderGroups.size(); ++i) {
        // Compares addresses, not contents: a different group object with equal contents is not
        // found.
        if (m_reminderGroups[i].get() == &group)
            return i;
    }
    return std::nullopt;
}

std::optional<IndexPath> KPRemindersViewGroupDataSource::indexPathForReminder(const KPReminder& reminder) const
{
    RefPtr<KPReminderGroup> group = reminderGroupForReminder(reminder);
    if (!group)
        return std::nullopt;
    // Dereferenced without a check because the group was just taken from m_reminderGroups, so it
    // has an index.
    size_t section = *indexOfGroup(*group);
    if (auto row = group->indexOfReminder(reminder))
        return IndexPath { section, *row };
    // A new reminder that is not yet among the rows gets the place after the last one, the add
    // row: in a group of 3 reminders that is row 3.
    if (reminder.isNew())
        return IndexPath { section, group->reminders().size() };
    Log::write("**** indexPathForReminder returned NIL");
    return std::nullopt;
}

RefPtr<KPReminder> KPRemindersViewGroupDataSource::newReminderForGroup(KPReminderGroup& group)
{
    RefPtr<KPReminder> reminder = m_remindersDataSource->newReminder();
    if (!reminder)
        return nullptr;
    // The group goes first, so a list it gives the reminder is kept and the default one below only
    // fills a gap. The reminder is neither saved nor put among the group's rows here; addReminder
    // does that.
    group.joinReminder(*reminder);
    if (!reminder->calendar() && m_calendar)
        reminder->setCalendar(m_calendar->defaultCalendar());
    return reminder;
}

RefPtr<KPReminderGroup> KPRemindersViewGroupDataSource::createReminderGroupForReminder(const RefPtr<KPReminder>& reminder)
{
    KPReminderGroupBuilder* current = builder();
    if (!current)
        return nullptr;
    RefPtr<KPReminderGroup> group = current->createReminderGroupForReminder(reminder, m_reminderGroups);
    if (!group)
        return nullptr;
    // Appended first and then sorted by the builder, so the group's section is known only after
    // this step. The reminder itself is not added here; the callers do that on the returned group.
    m_reminderGroups.push_back(group);
    m_reminderGroups = current->sortedReminderGroups(m_reminderGroups);
    return group;
}

// Matches by address. The callers hold their own reference, so the group outlives its removal from
// the list.
void KPRemindersViewGroupDataSource::removeGroup(const KPReminderGroup& group)
{
    m_reminderGroups.erase(std::remove_if(m_reminderGroups.begin(), m_reminderGroups.end(),
                               [&](const auto& candidate) { return candidate.get() == &group; }),
        m_reminderGroups.end());
}

KPRemindersViewGroupDataSource::UpdateBlock KPRemindersViewGroupDataSource::addReminder(const RefPtr<KPReminder>& reminder)
{
    String failure;
    // The callback fills the local variable that the message below reads, so it has to run before
    // saveReminder returns.
    if (!m_remindersDataSource->saveReminder(*reminder, [&](const String& error) { failure = error; })) {
        String message = format("Failed to save reminder: %@", { failure });
        Log::write(message);
        // The refused reminder is cleared from the add row it was typed in; the saved rows stay as
        // they are.
        for (const auto& group : m_reminderGroups) {
            if (group->newReminder() && group->newReminder()->isEqual(*reminder))
                group->resetNewReminder();
        }
        reportFailure(message);
        tellChanged();
        return refreshBlock();
    }
    RefPtr<KPReminderGroup> group = reminderGroupForReminder(*reminder);
    RefPtr<KPReminderGroup> target;
    bool madeGroup = false;
    if (group && group->isMemberReminder(*reminder)) {
        target = group;
    } else {
        // The reminder no longer fits the group it was entered in. If it stayed as that group's
        // new reminder, reminderGroupForReminder could match the old section before the one it is
        // about to join.
        if (group)
            group->resetNewReminder();
        target = groupAccepting(*reminder);
        if (!target) {
            target = createReminderGroupForReminder(reminder);
            madeGroup = static_cast<bool>(target);
        }
    }
    // Stays in use when no group accepts the reminder and none can be made: it is saved, but the
    // table has nothing to show.
    UpdateBlock block = [](TableView&) { };
    if (target) {
        target->addReminder(reminder);
        target->sortReminders();
        WeakPtr<KPRemindersViewGroupDataSource> weak(this);
        block = [weak, reminder, target, madeGroup](TableView& table) {
            auto self = weak.strongRef();
            if (!self)
                return;
            // Looked up when the block runs, not when it is made, so the path follows any change
            // to the groups in between.
            auto path = self->indexPathForReminder(*reminder);
            if (!path)
                return;
            // A group made for this reminder has no section in the table yet. If it sorts into
            // place 2, section 2 is inserted before row 0 of it.
            if (madeGroup)
                table.insertSections({ path->section });
            table.insertRowsAtIndexPaths({ *path });
        };
    }
    // The delegate is called while the table still shows the old rows, since the caller receives
    // the block only afterwards.
    tellChanged();
    return block;
}

RefPtr<KPReminderGroup> KPRemindersViewGroupDataSource::groupAccepting(const KPReminder& reminder) const
{
    for (const auto& candidate : m_reminderGroups) {
        if (candidate->isMemberReminder(reminder))
            return candidate;
    }
    return nullptr;
}

// Looks at rows only and ignores a new reminder in an add row, unlike reminderGroupForReminder.
RefPtr<KPReminderGroup> KPRemindersViewGroupDataSource::groupHolding(const KPReminder& reminder) const
{
    for (const auto& candidate : m_reminderGroups) {
        if (candidate->containsReminder(reminder))
            return candidate;
    }
    return nullptr;
}

// After a successful save there are four outcomes: the reminder stays in its group, moves to
// another, moves to a group made for it, or leaves the table because no group takes it.
KPRemindersViewGroupDataSource::UpdateBlock KPRemindersViewGroupDataSource::updateReminder(const RefPtr<KPReminder>& reminder)
{
    RefPtr<KPAction> action = reminder->action();
    // Set before the save so that the reminder carries the flag when it is stored. Without an
    // action there is no name to compare with, and the flag is false.
    reminder->setTitleChanged(action ? reminder->title() != action->longDisplayName() : false);
    String failure;
    if (!m_remindersDataSource->saveReminder(*reminder, [&](const String& error) { failure = error; })) {
        String message = format("Failed to save reminder: %@", { failure });
        Log::write(message);
        reportFailure(message);
        tellChanged();
        return refreshBlock();
    }
    RefPtr<KPReminderGroup> group = groupHolding(*reminder);
    if (!group) {
        Log::write("Unable to update reminder with NO group");
        tellChanged();
        return [](TableView&) { };
    }
    WeakPtr<KPRemindersViewGroupDataSource> weak(this);
    UpdateBlock block;
    if (group->isMemberReminder(*reminder)) {
        // The old path has to be read before sorting and the new one after it; the table still
        // shows the row at the old place.
        IndexPath oldPath = *indexPathForReminder(*reminder);
        group->sortReminders();
        IndexPath newPath = *indexPathForReminder(*reminder);
        block = [oldPath, newPath, weak, reminder](TableView& table) {
            if (oldPath == newPath) {
                table.reloadRowsAtIndexPaths({ newPath });
                return;
            }
            table.moveRowAtIndexPath(oldPath, newPath);
            RefPtr<TableView> protectedTable(&table);
            // A move alone does not redraw the row's contents, so a reload follows in a later turn
            // of the main loop. By then the groups may have changed, so the path is looked up
            // again and its section checked against the table's count.
            RunLoop::main().post([protectedTable, weak, reminder] {
                auto self = weak.strongRef();
                if (!self)
                    return;
                if (auto path = self->indexPathForReminder(*reminder); path && path->section < protectedTable->numberOfSections())
                    protectedTable->reloadRowsAtIndexPaths({ *path });
            });
        };
        tellChanged();
        return block;
    }
    RefPtr<KPReminderGroup> target = groupAccepting(*reminder);
    // Taken while the group still holds the reminder; after removeReminder the place the table
    // shows could no longer be worked out.
    IndexPath oldPath = *indexPathForReminder(*reminder);
    group->removeReminder(*reminder);
    std::optional<size_t> removedSection;
    // Only a group that asks for it disappears when its last reminder leaves; others stay as an
    // empty section. The index kept is the one from before the removal, which the table still
    // uses.
    if (group->reminders().empty() && group->removeIfEmpty()) {
        removedSection = oldPath.section;
        removeGroup(*group);
    }
    if (target) {
        target->addReminder(reminder);
        target->sortReminders();
        // Counted after a group may have been removed. If the only row of section 1 moves to
        // section 3, section 1 goes, the target becomes section 2, and the block deletes section 1
        // and inserts into section 2.
        IndexPath newPath = *indexPathForReminder(*reminder);
        block = [oldPath, newPath, removedSection, weak, reminder](TableView& table) {
            if (removedSection) {
                table.deleteSections({ *removedSection });
                table.insertRowsAtIndexPaths({ newPath });
                return;
            }
            table.moveRowAtIndexPath(oldPath, newPath);
            RefPtr<TableView> protectedTable(&table);
            RunLoop::main().post([protectedTable, weak, reminder] {
                auto self = weak.strongRef();
                if (!self)
                    return;
                if (auto path = self->indexPathForReminder(*reminder); path && path->section < protectedTable->numberOfSections())
                    protectedTable->reloadRowsAtIndexPaths({ *path });
            });
        };
    } else if (RefPtr<KPReminderGroup> made = createReminderGroupForReminder(reminder)) {
        made->addReminder(reminder);
        made->sortReminders();
        IndexPath newPath = *indexPathForReminder(*reminder);
        // The made group needs its section before the row can go in. When the old section was
        // deleted there is no row left to move, so the row is inserted instead.
        block = [oldPath, newPath, removedSection](TableView& table) {
            if (removedSection)
                table.deleteSections({ *removedSection });
            table.insertSections({ newPath.section });
            if (removedSection)
                table.insertRowsAtIndexPaths({ newPath });
            else
                table.moveRowAtIndexPath(oldPath, newPath);
        };
    } else {
        // No group takes the reminder, so its row goes, or the whole section when its group went
        // with it.
        block = [oldPath, removedSection](TableView& table) {
            if (removedSection)
                table.deleteSections({ *removedSection });
            else
                table.deleteRowsAtIndexPaths({ oldPath });
        };
    }
    tellChanged();
    return block;
}

KPRemindersViewGroupDataSource::UpdateBlock KPRemindersViewGroupDataSource::deleteReminder(const RefPtr<KPReminder>& reminder)
{
    String failure;
    if (!m_remindersDataSource->deleteReminder(*reminder, [&](const String& error) { failure = error; })) {
        String message = format("Failed to delete reminder: %@", { failure });
        Log::write(message);
        reportFailure(message);
        tellChanged();
        return refreshBlock();
    }
    RefPtr<KPReminderGroup> group = groupHolding(*reminder);
    if (!group) {
        Log::write("Unable to delete reminder with NO group");
        tellChanged();
        // Unlike the empty block updateReminder gives here, this is a null function, and calling
        // it would throw; callers have to test it. The reminder is already deleted from the store.
        return nullptr;
    }
    IndexPath path = *indexPathForReminder(*reminder);
    // Decided before the removal, hence the test for a size of 1: the reminder about to go is the
    // last one.
    bool removesSection = group->reminders().size() == 1 && group->removeIfEmpty();
    group->removeReminder(*reminder);
    if (removesSection)
        removeGroup(*group);
    tellChanged();
    return [path, removesSection](TableView& table) {
        if (removesSection)
            table.deleteSections({ path.section });
        else
            table.deleteRowsAtIndexPaths({ path });
    };
}

// One refused save is reported by itself and does not stop the rest. The groups are not regrouped
// here, so the delegate is told while they are still as before; the returned block asks for the
// refresh that renews them.
KPRemindersViewGroupDataSource::UpdateBlock KPRemindersViewGroupDataSource::updateReminders(const KPReminders& reminders)
{
    for (const auto& reminder : reminders) {
        m_remindersDataSource->saveReminder(*reminder, [this](const String& error) {
            String message = format("Failed to update reminder: %@", { error });
            Log::write(message);
            reportFailure(message);
        });
    }
    tellChanged();
    return refreshBlock();
}

// Works like updateReminders: the deleted reminders stay in the groups until the refresh the block
// asks for has finished.
KPRemindersViewGroupDataSource::UpdateBlock KPRemindersViewGroupDataSource::deleteReminders(const KPReminders& reminders)
{
    for (const auto& reminder : reminders) {
        m_remindersDataSource->deleteReminder(*reminder, [this](const String& error) {
            String message = format("Failed to delete reminder: %@", { error });
            Log::write(message);
            reportFailure(message);
        });
    }
    tellChanged();
    return refreshBlock();
}
