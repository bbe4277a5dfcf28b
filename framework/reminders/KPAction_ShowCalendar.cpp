/*
 * Builds a system action whose single runtime task posts a notification, turning a launch of the
 * action into an event that the process can observe.
 */
#include "reminders/KPAction_ShowCalendar.h"

#include "engine/KPTasks.h"
#include "model/KPActionIcon.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_Notification.h"
#include "tasks/personal/KPTask_CreateCalendarFromTemplate.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAction_ShowCalendar)

KPAction_ShowCalendar::KPAction_ShowCalendar() = default;

RefPtr<KPAction_ShowCalendar> KPAction_ShowCalendar::create()
{
    auto action = make<KPAction_ShowCalendar>();
    action->initWithUid(uid(), "Show Calendar", nullptr, -1);
    action->setIncludeInFavorites(false);
    action->setSkipActionPerformerPlaceHolder(true);
    auto notification = KPTask::newTask<KPTask_Notification>(1);
    notification->setName(NOTIFICATION_CALENDAR_CREATED);
    // The object is a variable expression, the argument's name inside "$(" and ")", because the
    // identifier is not known when the action is built.
    notification->setObject(format("$(%@)", { ARG_CALENDAR_IDENTIFIER }));
    action->runtimeTasks()->addTask(notification);
    return action;
}
