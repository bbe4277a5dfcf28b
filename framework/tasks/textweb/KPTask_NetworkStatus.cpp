/*
 * Reports the current kind of network connection as a number and offers that number's cases and
 * their names for a switch task. The mapping in resultForStatus, the values in listCases and the
 * labels in listCaseNames have to change together, since they share the codes 0, 1 and 2.
 */
#include "tasks/textweb/KPTask_NetworkStatus.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/NetworkMonitor.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_Switch.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_NetworkStatus,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Network Status", .taskFunctionName = "nettworkStatus", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_NetworkStatus::m_needAddSwitchToHandleResult>("needAddSwitchToHandleResult")
        .form("Add/Update SWITCH to Handle Result", KPEditors::boolean()))
// clang-format on

int64_t KPTask_NetworkStatus::resultForStatus(int64_t monitorStatus)
{
    switch (monitorStatus) {
    case NetworkMonitor::reachableViaWiFi:
        return 1;
    case NetworkMonitor::reachableViaCellular:
        return 2;
    // Any status other than WiFi or cellular, including values the monitor may add, is reported as
    // 0, the "OFF" case.
    default:
        return 0;
    }
}

void KPTask_NetworkStatus::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // Set after the base class has done its setup, so a new task starts with the switch option on.
    setNeedAddSwitchToHandleResult(true);
}

RefPtr<KPVariableClass> KPTask_NetworkStatus::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

RefPtr<Array> KPTask_NetworkStatus::listCases() const
{
    return Array::create({ Value(0), Value(1), Value(2) }, false);
}

RefPtr<Array> KPTask_NetworkStatus::listCaseNames() const
{
    // Labels match listCases by position: "WiFi" at index 1 names the value 1.
    return Array::create({ Value("OFF"), Value("WiFi"), Value("Cell") }, false);
}

bool KPTask_NetworkStatus::updateOrCreateRelatedTasks()
{
    if (!m_needAddSwitchToHandleResult)
        return false;
    // The switch is given this task's own output variable, or "input" when none is set.
    return KPTask_Switch::createOrUpdateSwitchForTask(*this, localOutVariable().isEmpty() ? String("input") : localOutVariable());
}

String KPTask_NetworkStatus::descriptionMarkup() const
{
    return format("Check network status and assign result to %@", { Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_NetworkStatus::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // The status is read once, when the task runs; being offline is a normal result of 0, not a
    // failure.
    setValueForOutVariable(Value(resultForStatus(NetworkMonitor::current()->status())));
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}
