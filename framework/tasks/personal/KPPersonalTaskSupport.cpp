#include "tasks/personal/KPPersonalTaskSupport.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "runtime/Array.h"
#include "services/KPContactsSupport.h"
#include "services/KPEventStoreSupport.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

namespace {

// Runs the request and waits on the task's own pair until one of its answers resumes it.
bool waitForAccess(KPTask& task, KPRuntimeActionContext& run, const String& refusal,
    const std::function<void(const std::function<void()>&, const std::function<void()>&)>& request)
{
    bool granted = false;
    request(
        [&] {
            granted = true;
            task.resume();
        },
        [&] {
            run.setFailMessage(refusal);
            run.setTaskResult(KPTaskResult::Failed);
            task.resume();
        });
    task.wait();
    return granted;
}

} // namespace

bool KPPersonalTaskSupport::accessEventStore(KPTask& task, KPRuntimeActionContext& run, int32_t entityType)
{
    return waitForAccess(task, run, KPEventStoreSupport::noEventStoreAccessMessage(entityType),
        [&](const auto& granted, const auto& refused) {
            KPEventStoreSupport::eventStoreSupport()->accessEvents(&task, entityType, granted, refused);
        });
}

bool KPPersonalTaskSupport::accessContacts(KPTask& task, KPRuntimeActionContext& run)
{
    return waitForAccess(task, run, KPContactsSupport::noContactsAccessMessage(),
        [&](const auto& granted, const auto& refused) { KPContactsSupport::accessContacts(&task, granted, refused); });
}

bool KPPersonalTaskSupport::askYesNo(KPTask& task, const String& question)
{
    int32_t answer = 0;
    bool answered = task.showQuestionWithTitleAndWait(task.displayTitle(), question, [&answer](int32_t option) { answer = option; });
    return answered && answer == UIAlertControllerExtended::OptionYes;
}

void KPPersonalTaskSupport::failWithMessage(KPTask& task, KPRuntimeActionContext& run, const String& message)
{
    run.setFailMessage(message);
    task.showMessageWithTitleAndWait(task.displayTitle(), message);
    run.setTaskResult(KPTaskResult::Failed);
}

RefPtr<Array> KPPersonalTaskSupport::holdersForIdentifiers(
    const Value& input, const std::function<Value(const String&)>& makeHolder)
{
    if (input.isString())
        return Array::create({ makeHolder(input.string()) });
    auto* list = input.as<Array>();
    if (!list)
        return nullptr;
    auto holders = Array::create();
    for (const auto& element : *list) {
        if (element.isString())
            holders->append(makeHolder(element.string()));
    }
    return holders;
}
