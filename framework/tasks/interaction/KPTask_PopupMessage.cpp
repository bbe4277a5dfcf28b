/*
 * Shows a short message in the run's progress overlay and holds the run until the overlay has
 * gone. The run resolves heading, text and style first, then posts them to the main loop, which
 * fills the overlay and starts the timer that hides it and resumes the run. Where no overlay can
 * be had, the text goes to the log and the run does not wait.
 */
#include "tasks/interaction/KPTask_PopupMessage.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPInteractionSupport.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_PopupMessage,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Popup Message", .taskFunctionName = "popupMessage", .isVoidTaskFunction = true });
    table.field<&KPTask_PopupMessage::m_messageStyle>("messageStyle");
    using Row = KPPropertyRecipe;
    table.hide(KPTaskRows::inputOutput | KPTaskRows::prompting);
    table.redescribe(Row("defaultValue", "Message", KPEditors::note(nullptr, 2)).ofClass("NSString"));
    table.group();
    table.describe(Row("messageStyle", "Style", KPEditors::options<&KPTask_PopupMessage::messageStyleTable>(1)).ofClass("NSNumber")))

const KPOptionTable& KPTask_PopupMessage::messageStyleTable()
{
    static const KPOptionTable table {
        { int64_t(Text), "Text" },
        { int64_t(Completed), "Completed" },
        { int64_t(Failed), "Failed" },
    };
    return table;
}

String KPTask_PopupMessage::message()
{
    return KPInteractionSupport::messageOrInput(*this);
}

bool KPTask_PopupMessage::takesInput() const
{
    return KPInteractionSupport::messageTakesInput(*this);
}

String KPTask_PopupMessage::descriptionMarkup() const
{
    // The task's own text takes precedence in the description just as it does in perform; the
    // input is named if there is none.
    if (defaultValue())
        return format("Show popup message %@", { taggedText(defaultValue().description()) });
    return format("Show %@ popup message", { taggedVariable(Value(inVariableTitle())) });
}

KPTaskResult KPTask_PopupMessage::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    // A task without a title of its own gives an empty heading; the default title is not put in
    // its place.
    String heading = title().isEmpty() ? String() : run->expandMacro(title(), true);
    // Only the task's own text is a template: an input's text is shown as it stands.
    String text = defaultValue() ? run->expandMacro(defaultValue().description(), true) : message();
    RefPtr<KPTaskProgress> overlay = KPInteractionSupport::canAsk(*this) ? progress() : nullptr;
    if (!overlay) {
        logMessage(text, heading);
        return KPTaskResult::Success;
    }
    overlay->show();
    int64_t style = m_messageStyle;
    // This reference keeps the run context alive for the callbacks, which hold copies of what they
    // need and never touch the task.
    RefPtr<KPRuntimeActionContext> waiting(run);
    RunLoop::main().post([overlay, heading, text, style, waiting] {
        overlay->setTitle(heading);
        overlay->setSubTitle(text);
        if (style == Text)
            overlay->setupText();
        else if (style == Completed)
            overlay->setupCompleted();
        else if (style == Failed)
            overlay->setupFailed();
        // The run is resumed from the hide callback, so its next step does not start under an
        // overlay that is still closing. Each path into wait() below needs this one resume, or the
        // run would stay blocked.
        RunLoop::main().postAfter(RunLoop::Seconds(shownSeconds), [overlay, waiting] {
            overlay->hideAndNotify([waiting](KPProgress&) { waiting->resume(); });
        });
    });
    run->wait();
    return KPTaskResult::Success;
}
