/*
 * Gets a contact into the output variable by showing a picker and holding the run until it is
 * answered. perform either finishes at once on a contact already in the input or goes through the
 * contacts support to showContactPicker, which presents the picker on the main thread and waits.
 * The picker answers through contactPickerFinished, which stores the outcome in the run and then
 * resumes the waiting task.
 */
#include "tasks/personal/KPTask_ChooseContact.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "services/KPNavigationController.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseContact,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Contact", .taskFunctionName = "contact", .takesInput = false });
    table.hide(KPTaskRows::defaultValue))

KPTaskResult KPTask_ChooseContact::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    keepRunContext(context);
    Value input = valueForInVariable();
    // Either form of contact will do. This path returns before contacts access is asked for.
    if ((input.as<KPContact>() || input.as<KPContactValueHolder>()) && !alwaysPrompt()) {
        if (runtimeContext())
            runtimeContext()->setTaskResult(KPTaskResult::Success);
        return KPTaskResult::Success;
    }
    return KPPersonalTaskSupport::performWithContacts(
        *this, context, [this, parent](KPRuntimeActionContext& run) { showContactPicker(run, parent); });
}

void KPTask_ChooseContact::showContactPicker(KPRuntimeActionContext& run, const Value& parent)
{
    // Stays false both when no message can be shown and when presenting fails, so one check below
    // covers both.
    bool presented = false;
    if (canShowMessage()) {
        RefPtr<KPTask_ChooseContact> protectedThis(this);
        RunLoop::performOnMainAndWait([&, protectedThis] {
            auto picker = KPContactPickerViewController::newInstance();
            picker->setDelegate(this);
            presented = KPNavigationController::presentViewController(picker, parent.asRef<ViewController>(), true);
            if (!presented)
                picker->setDelegate(nullptr);
        });
    }
    // Returning before wait matters here: with no picker on screen, nothing would call resume.
    if (!presented) {
        run.setFailMessage("Unable to choose a contact: no screen can show the contact picker.");
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    wait();
}

void KPTask_ChooseContact::contactPickerFinished(KPContactPickerViewController&, const String& identifier)
{
    // The result is set before resume, so the woken task finds it in place. resume is outside this
    // check, so the wait ends even without a run.
    if (auto* run = runtimeContext().get()) {
        if (identifier.isEmpty()) {
            // An empty identifier means that no contact was picked; the output variable is left as
            // it was.
            run->setTaskResult(KPTaskResult::Cancelled);
        } else {
            setValueForOutVariable(KPTask_LoadContacts::createValueHolder(identifier));
            run->setTaskResult(KPTaskResult::Success);
        }
    }
    resume();
}

RefPtr<Set> KPTask_ChooseContact::accessRequired() const
{
    return KPPersonalTaskSupport::contactsAccess();
}

RefPtr<KPVariableClass> KPTask_ChooseContact::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPContact::staticClass());
}

String KPTask_ChooseContact::descriptionMarkup() const
{
    return format("Choose a contact and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}
