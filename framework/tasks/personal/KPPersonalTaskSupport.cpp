/*
 * Holds steps for tasks that work with personal data: asking for access to events or contacts,
 * reporting failures, asking questions and turning identifiers into objects. Access requests
 * answer through callbacks, and waitForAccess() blocks the task until one of them resumes it.
 * performWithAccess() builds on that: it checks the context, gets access, runs the work and
 * returns the result kept in the run, where refusals and caught exceptions are recorded too.
 */
#include "tasks/personal/KPPersonalTaskSupport.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPContactsSupport.h"
#include "services/KPEventStoreSupport.h"
#include "utilities/KPContact.h"
#include "utilities/UIAlertControllerExtended.h"
#include <algorithm>

using namespace Orvex;

namespace {

// Runs the request and waits on the task's own pair until one of its answers resumes it.
bool waitForAccess(KPTask& task, KPRuntimeActionContext& run, const String& refusal,
    const std::function<void(const std::function<void()>&, const std::function<void()>&)>& request)
{
    // Both answers write to this frame by reference, so the function must not return before one of
    // them has come; task.wait() is there for that.
    bool granted = false;
    // The two callbacks are temporaries that end with this call, so a request that answers later
    // has to keep copies.
    request(
        [&] {
            granted = true;
            task.resume();
        },
        [&] {
            // Message and result are set before resuming, because performWithAccess() reads the
            // result as soon as the wait ends.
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

namespace {

KPTaskResult performWithAccess(const RefPtr<KPActionContext>& context,
    const std::function<bool(KPRuntimeActionContext&)>& access, const std::function<void(KPRuntimeActionContext&)>& work)
{
    // Holding a reference keeps the run alive while the task waits for an answer; a context of
    // another type gives null and fails.
    RefPtr<KPRuntimeActionContext> run(dynamic_cast<KPRuntimeActionContext*>(context.get()));
    if (!run)
        return KPTaskResult::Failed;
    if (!access(*run))
        return run->taskResult();
    try {
        work(*run);
    } catch (const Exception& exception) {
        Log::exception(exception);
        // Exceptions of this type end here as a failed task; others pass on to the caller.
        run->setTaskResult(KPTaskResult::Failed);
    }
    return run->taskResult();
}

} // namespace

KPTaskResult KPPersonalTaskSupport::performWithEventStore(KPTask& task, const RefPtr<KPActionContext>& context,
    int32_t entityType, const std::function<void(KPRuntimeActionContext&)>& work)
{
    return performWithAccess(
        context, [&](KPRuntimeActionContext& run) { return accessEventStore(task, run, entityType); }, work);
}

KPTaskResult KPPersonalTaskSupport::performWithContacts(
    KPTask& task, const RefPtr<KPActionContext>& context, const std::function<void(KPRuntimeActionContext&)>& work)
{
    return performWithAccess(context, [&](KPRuntimeActionContext& run) {
        // Set before asking, so that a refusal can overwrite it with Failed, and work that sets
        // nothing ends as a success.
        run.setTaskResult(KPTaskResult::Success);
        return accessContacts(task, run);
    }, work);
}

RefPtr<Set> KPPersonalTaskSupport::contactsAccess()
{
    // Built on first use and then shared by all callers.
    static const RefPtr<Set> access = Set::create({ Value(2) }, false);
    return access;
}

RefPtr<KPVariableClass> KPPersonalTaskSupport::contactListType()
{
    return KPVariableClass::variableClass(&Array::staticClass(), &KPContact::staticClass());
}

bool KPPersonalTaskSupport::askYesNo(KPTask& task, const String& question)
{
    int32_t answer = 0;
    bool answered = task.showQuestionWithTitleAndWait(task.displayTitle(), question, [&answer](int32_t option) { answer = option; });
    // Both tests count: without an answer the option is still the initial 0, which nobody chose.
    return answered && answer == UIAlertControllerExtended::OptionYes;
}

void KPPersonalTaskSupport::failWithMessage(KPTask& task, KPRuntimeActionContext& run, const String& message)
{
    run.setFailMessage(message);
    task.showMessageWithTitleAndWait(task.displayTitle(), message);
    run.setTaskResult(KPTaskResult::Failed);
}

// A single text gives a list of one. In an array only texts count, so "a", 5, "b" gives two
// holders and positions may shift. Any other input gives null, which differs from the empty list
// that an array without texts gives.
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

RefPtr<KPAction> KPPersonalTaskSupport::runAction(KPRuntimeActionContext& run)
{
    // The cast gives null when the owner is not a KPAction, which accessGranted() treats as no
    // access.
    RefPtr<Object> owner = run.action();
    return RefPtr<KPAction>(dynamic_cast<KPAction*>(owner.get()));
}

bool KPPersonalTaskSupport::accessGranted(KPRuntimeActionContext& run, const Value& kind)
{
    RefPtr<KPAction> action = runAction(run);
    RefPtr<Array> granted = action ? action->accessGranted() : nullptr;
    if (!granted)
        return false;
    // Kinds are compared with isEqual(), and an empty list grants nothing.
    return std::any_of(granted->begin(), granted->end(), [&](const Value& each) { return each.isEqual(kind); });
}
