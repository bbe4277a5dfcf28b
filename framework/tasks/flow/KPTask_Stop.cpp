/*
 * Ends a run by returning a result code chosen by m_stopActionType. The same number indexes
 * stopTypeNames for the title, the script function name and the option table, so the order of the
 * names must match the enum. Values outside the enum can be held and are handled in each place
 * that uses them.
 */
#include "tasks/flow/KPTask_Stop.h"

#include "model/KPFieldTableBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Stop,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "STOP", .isVoidTaskFunction = true, .isParameterLessTaskFunction = true, .takesInput = false,
        .isControlFlowTask = true, .shouldRenderInDetails = false });
    table.field<&KPTask_Stop::m_cancelAction>("cancelAction");
    table.hide(KPTaskRows::value);
    table.inGroup(1);
    table.field<&KPTask_Stop::m_stopActionType>("stopActionType").form("Activity", KPEditors::options<&KPTask_Stop::stopActionTypeTable>(1), 0, "NSNumber"))

namespace {

const char* const stopTypeNames[] = { "Finish", "Cancel", "Fail" };

} // namespace

RefPtr<KPTask_Stop> KPTask_Stop::stopWithType(int64_t type)
{
    auto task = KPTask::newTask<KPTask_Stop>(1);
    // The type is not range-checked: 7 would run as Finish and have an empty function name.
    task->setStopActionType(type);
    return task;
}

const KPOptionTable& KPTask_Stop::stopActionTypeTable()
{
    static const KPOptionTable table {
        { int64_t(Finish), stopTypeNames[Finish] },
        { int64_t(Cancel), stopTypeNames[Cancel] },
        { int64_t(Fail), stopTypeNames[Fail] },
    };
    return table;
}

void KPTask_Stop::setCondition(String condition)
{
    KPTask::setCondition(std::move(condition));
    // A description cached under the old condition must not be reused.
    clearCachedDescription();
}

KPTaskResult KPTask_Stop::perform(const RefPtr<KPActionContext>&, const Value&)
{
    switch (m_stopActionType) {
    case Cancel:
        return KPTaskResult::Cancelled;
    case Fail:
        return KPTaskResult::Failed;
    default:
        return KPTaskResult::StoppedAsSuccess;
    }
}

void KPTask_Stop::loadCompleted()
{
    // Older records mark a cancelling stop with a flag of its own.
    if (m_cancelAction && m_stopActionType == Finish) {
        m_cancelAction = false;
        m_stopActionType = Cancel;
    }
    KPTask::loadCompleted();
}

String KPTask_Stop::displayTitle() const
{
    // Finish and unknown numbers both read "STOP"; testing for the two named kinds also keeps the
    // array index in range.
    if (m_stopActionType == Cancel || m_stopActionType == Fail)
        return String(stopTypeNames[m_stopActionType]).uppercased();
    return "STOP";
}

String KPTask_Stop::taskFunctionName() const
{
    // The range check guards the array access: 2 gives "fail", 3 gives an empty name.
    if (m_stopActionType < Finish || m_stopActionType > Fail)
        return {};
    return String(stopTypeNames[m_stopActionType]).lowercased();
}
