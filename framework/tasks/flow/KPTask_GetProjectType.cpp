/*
 * Reports a project type number as the task's result and can pair itself with a SWITCH over the
 * possible values. perform asks the support service for the number and stores it in the output
 * variable. While the option is on, updateOrCreateRelatedTasks has KPTask_Switch create or update
 * the SWITCH that reads that variable.
 */
#include "tasks/flow/KPTask_GetProjectType.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "services/KPOrvexSupport.h"
#include "tasks/flow/KPTask_Switch.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_GetProjectType,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Project Type", .taskFunctionName = "projectType", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_GetProjectType::m_needAddSwitchToHandleResult>("needAddSwitchToHandleResult")
        .form("Add/Update SWITCH to Handle Result", KPEditors::boolean(), 0, "NSNumber"))

void KPTask_GetProjectType::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The member itself starts as false, so the option is on just for tasks that pass through this
    // call.
    setNeedAddSwitchToHandleResult(true);
}

RefPtr<Array> KPTask_GetProjectType::listCases() const
{
    // Values and names are matched by position: index 1 holds the value 1 here and "Today Widget"
    // in listCaseNames. Extend both lists together and in the same order.
    return Array::create({ Value(int64_t(0)), Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(3)), Value(int64_t(4)) }, false);
}

RefPtr<Array> KPTask_GetProjectType::listCaseNames() const
{
    return Array::create({ Value(String("App")), Value(String("Today Widget")), Value(String("Action Extension")),
                             Value(String("iMessage Extension")), Value(String("Siri Extension")) },
        false);
}

bool KPTask_GetProjectType::updateOrCreateRelatedTasks()
{
    if (!m_needAddSwitchToHandleResult)
        return false;
    // A task without an output name of its own hands over "input" as the variable to switch on.
    return KPTask_Switch::createOrUpdateSwitchForTask(*this, localOutVariable().isEmpty() ? String("input") : localOutVariable());
}

KPTaskResult KPTask_GetProjectType::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    setValueForOutVariable(Value(KPOrvexSupport::orvexSupport()->projectType()));
    return KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_GetProjectType::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

String KPTask_GetProjectType::descriptionMarkup() const
{
    return format("Get project type and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}
