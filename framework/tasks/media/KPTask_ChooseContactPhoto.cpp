/*
 * Opens the photo icon editor on the image found in the input variable and gives the icon it
 * returns to an action. perform first checks for an image, a target action and a usable screen,
 * then posts the editor to the main thread and blocks on the run. The editor answers through the
 * two delegate methods, which dismiss the screen, set the result and resume the run in that order.
 * If the editor cannot be presented, the posted block resumes the run itself, since no delegate
 * call will follow.
 */
#include "tasks/media/KPTask_ChooseContactPhoto.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "services/KPNavigationController.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/ViewController.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPActionIconEditor_Photo.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseContactPhoto,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Contact Photo", .taskFunctionName = "chooseContactPhoto", .isVoidTaskFunction = true,
        .isParameterLessTaskFunction = true });
    table.redescribe(KPPropertyRecipe("localInVariable", "Contact", KPEditors::variable("variable", 7), KPPropertyRecipe::Advanced));
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::mandatory))

KPTask_ChooseContactPhoto::KPTask_ChooseContactPhoto()
{
    // The form hides the mandatory row, so this default is not changed there.
    setMandatory(true);
    // While this is on, perform opens the editor even for an action that already has a contact
    // icon.
    setAlwaysPrompt(true);
}

String KPTask_ChooseContactPhoto::descriptionMarkup() const
{
    return format("Choose, arrange, scale %@ contact's photo and use it as Action's icon", { Value(taggedVariable(inVariableTitle())) });
}

RefPtr<KPActionIcon> KPTask_ChooseContactPhoto::defaultContactIcon()
{
    return KPCustomActionIcon::iconWithFileName(
        "769-male-selected", UIColorExtended::colorWithHexString("FFFFFF"), UIColorExtended::colorWithHexString("2B6CC4"));
}

// Keeps the message on the run as well as showing it. Callers return run.taskResult() right after,
// so the Failed set here becomes the answer of perform.
void KPTask_ChooseContactPhoto::fail(KPRuntimeActionContext& run, const String& message)
{
    run.setFailMessage(message);
    showMessageWithTitleAndWait(displayTitle(), message);
    run.setTaskResult(KPTaskResult::Failed);
}

KPTaskResult KPTask_ChooseContactPhoto::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // This is what an optional task without a photo returns further down, with the icon left as it
    // was.
    run->setTaskResult(KPTaskResult::Success);
    // The run's own action comes first, then the one held by "$action"; action stays null if
    // neither yields one.
    RefPtr<KPAction> action = Value(run->action()).asRef<KPAction>();
    if (!action)
        action = run->valueForVariable("$action").asRef<KPAction>();
    // An action that already carries a contact icon is left alone unless the task is set to prompt
    // each time.
    if (action && action->actionIcon() && action->actionIcon()->isKindOf(KPContactActionIcon::staticClass()) && !alwaysPrompt())
        return KPTaskResult::Success;
    RefPtr<Image> image = UIImageExtended::imageWithValue(valueForInVariable());
    if (!image) {
        if (mandatory())
            fail(*run, mandatoryMessage());
        return run->taskResult();
    }
    RefPtr<Object> holder;
    // A missing action is acceptable as long as an action editor can take the icon. Checking now
    // spares the person from arranging a photo that has nowhere to go.
    if (!action && !KPRunActionSupport::actionEditor(*run, holder)) {
        fail(*run, "No action to give the contact's photo to");
        return run->taskResult();
    }
    if (!KPInteractionSupport::canAsk(*this)) {
        fail(*run, "The photo editor cannot be shown here");
        return run->taskResult();
    }
    RefPtr<ViewController> over = parent.asRef<ViewController>();
    // The reference keeps the task alive while it serves as the editor's delegate; the values the
    // editor needs are read here, before the block moves to the main thread.
    RefPtr<KPTask_ChooseContactPhoto> protectedThis(this);
    String contactVariable = inVariable();
    bool isMandatory = mandatory();
    RunLoop::main().post([protectedThis, over, action, image, contactVariable, isMandatory] {
        auto editor = KPActionIconEditor_Photo::newInstance();
        editor->setAction(action);
        // The editor is given a new contact icon to fill, not the icon the action has now.
        editor->setIconEntry(make<KPContactActionIcon>());
        editor->setMandatory(isMandatory);
        editor->setDelegate(protectedThis.get());
        editor->setContactVariable(contactVariable);
        editor->setContactImage(image);
        // Without a screen neither delegate method will be called, so the block must resume the
        // run or perform would wait forever.
        if (!KPNavigationController::presentViewController(editor, over, true)) {
            if (auto* run = protectedThis->runtimeContext().get()) {
                run->setFailMessage("The photo editor cannot be shown here");
                run->setTaskResult(KPTaskResult::Failed);
                run->resume();
            }
        }
    });
    run->wait();
    return run->taskResult();
}

void KPTask_ChooseContactPhoto::photoIconEntryEditorIconChosen(KPActionIconEditor_Photo& editor, RefPtr<KPActionIcon> icon)
{
    RefPtr<KPTask_ChooseContactPhoto> protectedThis(this);
    // An editor inside a navigation controller is dismissed together with it; otherwise the editor
    // itself is dismissed.
    RefPtr<ViewController> screen = editor.navigationController() ? RefPtr<ViewController>(editor.navigationController()) : RefPtr<ViewController>(&editor);
    // The icon is set and the run resumed in the completion block, so the next task does not start
    // while this screen is still closing.
    screen->dismissViewController(true, [protectedThis, icon] {
        RefPtr<KPRuntimeActionContext> run = protectedThis->runtimeContext();
        if (!run)
            return;
        RefPtr<KPActionIcon> chosen = icon ? icon : defaultContactIcon();
        // The result is written on both branches before the resume, because perform reads it as
        // soon as it wakes.
        if (KPRunActionSupport::setActionIcon(*run, chosen)) {
            run->setTaskResult(KPTaskResult::Success);
        } else {
            run->setFailMessage("No action to give the contact's photo to");
            run->setTaskResult(KPTaskResult::Failed);
        }
        run->resume();
    });
}

void KPTask_ChooseContactPhoto::photoIconEntryEditorCancelled(KPActionIconEditor_Photo& editor)
{
    RefPtr<KPTask_ChooseContactPhoto> protectedThis(this);
    RefPtr<ViewController> screen = editor.navigationController() ? RefPtr<ViewController>(editor.navigationController()) : RefPtr<ViewController>(&editor);
    // Cancelling leaves the action's icon untouched and, as above, resumes the run only after the
    // screen has gone.
    screen->dismissViewController(true, [protectedThis] {
        if (RefPtr<KPRuntimeActionContext> run = protectedThis->runtimeContext()) {
            run->setTaskResult(KPTaskResult::Cancelled);
            run->resume();
        }
    });
}
