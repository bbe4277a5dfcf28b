/*
 * Lets the person pick a location, or change the one in the input, and puts it into the output
 * variable. perform presents the picker on the main thread and blocks in wait;
 * locationViewControllerFinished records the result in the run and calls resume, after which
 * perform returns that result. Both sides share the run context kept at the start of perform.
 */
#include "tasks/personal/KPTask_ChooseLocation.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "services/KPNavigationController.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPLocation.h"
#include "viewers/KPLocationViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseLocation,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Location", .taskFunctionName = "chooseLocation" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::mandatory))

KPTaskResult KPTask_ChooseLocation::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    // Set ahead of the early return below, so that the run and the returned value agree; later
    // outcomes overwrite it.
    run->setTaskResult(KPTaskResult::Success);
    RefPtr<KPLocation> location = KPLocation::locationForValue(valueForInVariable());
    if (location && !alwaysPrompt())
        return KPTaskResult::Success;
    if (!canShowMessage()) {
        run->setFailMessage("Unable to choose a location: no screen can show the location picker.");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    bool presented = false;
    RefPtr<KPTask_ChooseLocation> protectedThis(this);
    // The block uses locals of perform by reference, which holds because this call waits for it to
    // end. The extra reference keeps the task alive meanwhile.
    RunLoop::performOnMainAndWait([&, protectedThis] {
        auto picker = KPLocationViewController::newInstance();
        picker->setDelegate(this);
        // An input location is still handed over when "Always Prompt" forces the picker, so the
        // person starts from it and the title says "Change Location".
        picker->setLocation(location);
        picker->setTitle(location ? "Change Location" : "Choose Location");
        picker->setDoneButtoneTitle("Done");
        presented = KPNavigationController::presentViewController(picker, parent.asRef<ViewController>(), true);
        if (!presented)
            picker->setDelegate(nullptr);
    });
    if (!presented) {
        run->setFailMessage("Unable to choose a location: no screen can show the location picker.");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    wait();
    // Read only after the wait, since the delegate method decides the result while this call is
    // blocked.
    return run->taskResult();
}

void KPTask_ChooseLocation::locationViewControllerFinished(KPLocationViewController& picker, bool finished)
{
    picker.setDelegate(nullptr);
    auto* run = runtimeContext().get();
    if (run) {
        if (!finished) {
            run->setTaskResult(KPTaskResult::Cancelled);
        } else if (!picker.location() && mandatory()) {
            // Finishing without a location fails just for a mandatory task; otherwise the branch
            // below stores the empty location and succeeds.
            run->setTaskResult(KPTaskResult::Failed);
        } else {
            setValueForOutVariable(Value(picker.location()));
            run->setTaskResult(KPTaskResult::Success);
        }
    }
    resume();
}

String KPTask_ChooseLocation::descriptionMarkup() const
{
    // With one variable for input and output the text is "Prompt to change X location"; with two
    // it is "Prompt to choose or change X location and assign it to Y".
    bool same = isInAndOutSame();
    String text = format("Prompt to %@ %@ location", { String(same ? "change" : "choose or change"), taggedVariable(Value(inVariableTitle())) });
    if (!same)
        text = text + format(" and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
    return text;
}
