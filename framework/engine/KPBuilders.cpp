/*
 * Builds actions and tasks in code: a builder makes a new object, fills in what its arguments name
 * and hands back a counted reference. Work goes from the inside out, since tasks must exist before
 * they can be put in the lists given to a block builder or to _action, which adds them to the
 * workflow of a new action. The builders keep no state of their own and run nothing; only _perform
 * passes a finished action on.
 */
#include "engine/KPBuilders.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Color.h"
#include "services/KPUtils.h"
#include "tasks/flow/KPTask_Break.h"
#include "tasks/flow/KPTask_Breakpoint.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_ForEach.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_SetActionBadge.h"
#include "tasks/flow/KPTask_Stop.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/flow/KPTask_While.h"
#include "tasks/interaction/KPTask_Rate.h"
#include "tasks/textweb/KPTask_Email.h"
#include "tasks/textweb/KPTask_OpenURL.h"

using namespace Orvex;

namespace KPBuilders {

RefPtr<KPAction> _action(const String& name, const Tasks& tasks)
{
    // Each call takes a new uid, so two actions built with the same name stay distinct.
    auto action = KPAction::actionWithUid(KPUtils::nextUIDAsString(), name, nullptr, -1);
    action->setIncludeInFavorites(false);
    // The list belongs to the action, so adding to it is enough and nothing is set back
    // afterwards.
    RefPtr<KPTasks> workflow = action->runtimeTasks();
    for (const auto& task : tasks)
        workflow->addTask(task);
    return action;
}

RefPtr<KPAction> _actionWithIconAndInitializationTasks(
    const String& name, RefPtr<KPActionIcon> icon, const Tasks& tasks, const Tasks& initializationTasks)
{
    auto action = _action(name, tasks);
    action->setActionIcon(std::move(icon));
    // An empty list leaves the action without an installation workflow, rather than with one that
    // has no tasks.
    if (!initializationTasks.empty()) {
        auto installation = KPTasks::tasksWithTaskArray(initializationTasks);
        // The list gets its type before the action takes it; 4 is the installation workflow, where
        // the tasks of these builders are made with 1.
        installation->setTasksType(4);
        action->setInitializationTasks(installation);
    }
    return action;
}

RefPtr<KPActionIcon> _icon(const String& fileName, RefPtr<Color> foregroundColor, RefPtr<Color> backgroundColor)
{
    auto icon = KPActionIcon::iconWithFileName<KPActionIcon>(fileName, KPActionIconTypeGlyph);
    icon->setForegroundColor(std::move(foregroundColor));
    icon->setBackgroundColor(std::move(backgroundColor));
    return icon;
}

void _perform(const RefPtr<KPAction>& action)
{
    // A null action is passed over in silence, so the caller gets no sign that nothing was queued.
    if (action)
        action->perform();
}

RefPtr<KPTask> _if(const String& expression, const Tasks& ifTasks, const Tasks& elseTasks)
{
    return KPTask_If::ifWithExpression(expression, ifTasks, elseTasks);
}

RefPtr<KPTask> _while(const String& expression, const Tasks& tasks)
{
    return KPTask_While::whileWithExpression(expression, tasks);
}

RefPtr<KPTask> _forEach(const String& loopVariable, const String& inVariable, const Tasks& tasks)
{
    return KPTask_ForEach::forEachWithLoopVariable(loopVariable, inVariable, tasks);
}

RefPtr<KPTask> _break()
{
    return KPTask::newTask<KPTask_Break>(1);
}

RefPtr<KPTask> _stop()
{
    // _stop, _cancel and _fail make the same kind of task and differ only in the type given here.
    return KPTask_Stop::stopWithType(KPTask_Stop::Finish);
}

RefPtr<KPTask> _cancel()
{
    return KPTask_Stop::stopWithType(KPTask_Stop::Cancel);
}

RefPtr<KPTask> _fail()
{
    return KPTask_Stop::stopWithType(KPTask_Stop::Fail);
}

RefPtr<KPTask> _switch(const String& inVariable, const Tasks& cases)
{
    // Only CASE tasks become members. Anything else in the list, null included, fails the cast and
    // is left out without an error, so a case, a badge and a case give a switch of two cases in
    // their given order.
    std::vector<RefPtr<KPTask_Case>> members;
    for (const auto& task : cases) {
        if (auto* member = dynamic_cast<KPTask_Case*>(task.get()))
            members.emplace_back(member);
    }
    auto task = KPTask_Switch::switchWithCases(members);
    // The variable is set on the switch alone; the cases carry just their expressions.
    task->setLocalInVariable(inVariable);
    return task;
}

RefPtr<KPTask> _case(const String& expression, const Tasks& tasks)
{
    return KPTask_Case::caseWithExpression(expression, tasks);
}

RefPtr<KPTask> _breakpoint()
{
    return KPTask::newTask<KPTask_Breakpoint>(1);
}

RefPtr<KPTask> _breakpointMessage(const String& message)
{
    auto task = KPTask::newTask<KPTask_Breakpoint>(1);
    task->setMessage(message);
    return task;
}

RefPtr<KPTask> _breakpointInspect(const String& variables)
{
    auto task = KPTask::newTask<KPTask_Breakpoint>(1);
    // The comma list goes into the task's input variable, and no message is set.
    task->setLocalInVariable(variables);
    return task;
}

RefPtr<KPTask> _badge(const String& text)
{
    auto task = KPTask::newTask<KPTask_SetActionBadge>(1);
    task->setBadgeText(text);
    task->setBadgeColor(Color::create(1, 1, 1));
    return task;
}

RefPtr<KPTask> _rate(const String& title)
{
    auto task = KPTask::newTask<KPTask_Rate>(1);
    task->setTitle(title);
    return task;
}

// Both e-mail builders come through here, so a field added for one reaches the other as well.
static RefPtr<KPTask_Email> builtEmailTask(const String& to, const String& subject, const String& body, bool isHTML)
{
    auto task = KPTask::newTask<KPTask_Email>(1);
    task->setTo(to);
    task->setSubject(subject);
    task->setText(body);
    // The flag is touched only for HTML; a plain mail keeps whatever a new task starts with.
    if (isHTML)
        task->setIsHTML(true);
    return task;
}

RefPtr<KPTask> _email(const String& to, const String& subject, const String& body)
{
    return builtEmailTask(to, subject, body, false);
}

RefPtr<KPTask> _htmlEmail(const String& to, const String& subject, const String& body)
{
    return builtEmailTask(to, subject, body, true);
}

RefPtr<KPTask> _openURL(const String& link)
{
    auto task = KPTask::newTask<KPTask_OpenURL>(1);
    task->setUrl(link);
    return task;
}

} // namespace KPBuilders
