#include "tasks/flow/KPTask_Stop.h"

#include "forms/KPBasicChoiceModel.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

namespace {

struct StopKindsModel {
    RefPtr<KPPropertyEditor_ChoiceModel> operator()() const
    {
        return KPBasicChoiceModel::modelWithValues(KPTask_Stop::stopActionTypeValues(), KPTask_Stop::stopActionTypeNames());
    }
};

} // namespace

ORVEX_DEFINE_CLASS(KPTask_Stop,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_Stop::m_cancelAction>("cancelAction");
    table.field<&KPTask_Stop::m_stopActionType>("stopActionType").setter<&KPTask_Stop::setStopActionType>();
    table.hide({ "localInVariable", "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" });
    table.inGroup(1);
    table.describe(KPPropertyRecipe("stopActionType", "Activity", KPEditors::choice(StopKindsModel {}, 1)).ofClass("NSNumber")))

namespace {

const char* const stopTypeNames[] = { "Finish", "Cancel", "Fail" };

} // namespace

RefPtr<KPTask_Stop> KPTask_Stop::stopWithType(int64_t type)
{
    auto task = KPTask::newTask<KPTask_Stop>(1);
    task->setStopActionType(type);
    return task;
}

RefPtr<Array> KPTask_Stop::stopActionTypeValues()
{
    return Array::create({ Value(int64_t(Finish)), Value(int64_t(Cancel)), Value(int64_t(Fail)) }, false);
}

RefPtr<Array> KPTask_Stop::stopActionTypeNames()
{
    return Array::create({ Value(String(stopTypeNames[0])), Value(String(stopTypeNames[1])), Value(String(stopTypeNames[2])) }, false);
}

RefPtr<Dictionary> KPTask_Stop::stopActionTypeNamesMap()
{
    auto map = Dictionary::create();
    for (int64_t type = Finish; type <= Fail; ++type)
        map->set(Value(type), Value(String(stopTypeNames[type])));
    return map;
}

void KPTask_Stop::setStopActionType(int64_t type)
{
    m_stopActionType = type;
    fieldDidChange(0);
}

void KPTask_Stop::setCondition(String condition)
{
    KPTask::setCondition(std::move(condition));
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
    if (m_stopActionType == Cancel || m_stopActionType == Fail)
        return String(stopTypeNames[m_stopActionType]).uppercased();
    return "STOP";
}

String KPTask_Stop::taskFunctionName() const
{
    if (m_stopActionType < Finish || m_stopActionType > Fail)
        return {};
    return String(stopTypeNames[m_stopActionType]).lowercased();
}
