/*
 * Maps a layout number to the builder that groups for it, and holds what the layout builders
 * share: the list, the view model and a few defaults. Whether completed reminders show is asked of
 * the view model first and of the app's settings when there is none.
 */
#include "reminders/KPReminderGroupBuilder.h"

#include "model/KPSettings.h"
#include "reminders/KPReminderCalendarGroupBuilder.h"
#include "reminders/KPReminderDueDateGroupBuilder.h"
#include "reminders/KPReminderFlaggedGroupBuilder.h"
#include "reminders/KPReminderPlainGroupBuilder.h"
#include "reminders/KPReminderPriorityGroupBuilder.h"
#include "reminders/KPReminderTodayGroupBuilder.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderGroupBuilder)

KPReminderGroupBuilder::KPReminderGroupBuilder(RefPtr<KPCalendar> calendar)
    : m_calendar(std::move(calendar))
{
}

KPReminderGroupBuilder::~KPReminderGroupBuilder() = default;

RefPtr<KPReminderGroupBuilder> KPReminderGroupBuilder::builderForLayout(int64_t layout, RefPtr<KPCalendar> calendar)
{
    // A number outside the six, such as 6 or -1, gives null, so the caller has to check the
    // result.
    switch (layout) {
    case 0:
        return make<KPReminderPlainGroupBuilder>(std::move(calendar));
    case 1:
        return make<KPReminderTodayGroupBuilder>(std::move(calendar));
    case 2:
        return make<KPReminderCalendarGroupBuilder>(std::move(calendar));
    case 3:
        return make<KPReminderDueDateGroupBuilder>(std::move(calendar));
    case 4:
        return make<KPReminderPriorityGroupBuilder>(std::move(calendar));
    case 5:
        return make<KPReminderFlaggedGroupBuilder>(std::move(calendar));
    default:
        return nullptr;
    }
}

void KPReminderGroupBuilder::setRemindersViewGroupDataSource(KPRemindersViewGroupDataSource* viewModel)
{
    // Held weakly: the builder does not keep the view model alive, and once it is gone the
    // settings decide.
    m_viewModel = viewModel;
}

RefPtr<KPReminderGroup> KPReminderGroupBuilder::defaultReminderGroup(const KPReminderGroups& groups) const
{
    // The base answer is the first group in display order, or null when there are none.
    return groups.empty() ? nullptr : groups.front();
}

bool KPReminderGroupBuilder::showCompletedReminders() const
{
    if (auto viewModel = remindersViewGroupDataSource())
        return viewModel->showCompletedReminders();
    return KPSettings::getInstance().showCompletedReminders();
}

RefPtr<Color> KPReminderGroupBuilder::defaultCalendarColor() const
{
    // Null when the builder has no list or the list names no default one.
    RefPtr<KPCalendar> list = m_calendar ? m_calendar->defaultCalendar() : nullptr;
    return list ? list->color() : nullptr;
}
