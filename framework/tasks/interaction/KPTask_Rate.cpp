/*
 * Asks for a star rating in a task prompt and stores it in the output variable. perform either
 * passes an existing input on or builds the rating view and waits in the prompt; meanwhile the
 * prompt calls toForm to fill the card and fromForm to read it back. m_input carries the starting
 * value from perform to toForm, and m_taskPrompt lets rating changes reach the OK button.
 */
#include "tasks/interaction/KPTask_Rate.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"
#include "utilities/NSStringExtended.h"
#include "viewers/KPRateView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Rate,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Rate", .taskFunctionName = "rate" });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("defaultValue", "Default", KPEditors::text("Number: 1-5", 2), Row::Advanced).ofClass("NSString"));
    b.conforms(KPTaskPromptDelegate::protocolName))

KPTask_Rate::KPTask_Rate()
{
    // A new Rate task insists on an answer and asks even if the input already has a value.
    setMandatory(true);
    setAlwaysPrompt(true);
}

RefPtr<KPVariableClass> KPTask_Rate::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

String KPTask_Rate::descriptionMarkup() const
{
    String markup = format("Prompt/edit %@ rate", { taggedVariable(Value(inVariableTitle())) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
    String fallback = defaultValue() ? defaultValue().description() : String();
    if (!fallback.isEmpty())
        markup = markup + format(". Default value is %@ stars", { taggedNumber(Value(fallback)) });
    return markup;
}

int32_t KPTask_Rate::firstRating(const Value& input)
{
    if (input.isNumber())
        return input.intValue();
    if (input.isString())
        return NSStringExtended::parseInt(input.string()).intValue();
    return 0;
}

KPTaskResult KPTask_Rate::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    m_input = valueForInVariable();
    // An input that is passed on without asking goes out as it is: neither its type nor its range
    // is checked here.
    if (m_input && !alwaysPrompt()) {
        setValueForOutVariable(m_input);
        return KPTaskResult::Success;
    }
    if (!KPInteractionSupport::canAsk(*this))
        return KPInteractionSupport::answerWithoutAsking(*this, *run, m_input, "Rate");
    RefPtr<View> content;
    // The view is made on the main thread. Capturing by reference is sound because the call
    // returns only after the block has run.
    RunLoop::performOnMainAndWait([&] {
        m_rateView = make<KPRateView>();
        m_rateView->setDelegate(this);
        m_rateView->setAccessibilityIdentifier("rate");
        content = m_rateView;
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, over);
    RunLoop::performOnMainAndWait([&] {
        // The view and the prompt are let go on the main thread too, once the prompt has closed.
        m_rateView = nullptr;
        m_taskPrompt = nullptr;
    });
    return run->taskResult();
}

void KPTask_Rate::enableOK(int32_t rate)
{
    // With a mandatory task a rate of 0 disables OK and 1 enables it; an optional task keeps OK
    // enabled at 0.
    if (m_taskPrompt && m_taskPrompt->btnOK())
        m_taskPrompt->btnOK()->setEnabled(rate >= 1 || !mandatory());
}

void KPTask_Rate::taskPromptWillAppear(KPTaskPrompt& prompt)
{
    m_taskPrompt = &prompt;
}

void KPTask_Rate::taskPromptWillDisappear(KPTaskPrompt&)
{
    m_taskPrompt = nullptr;
}

void KPTask_Rate::toForm(KPTaskPrompt& prompt)
{
    // Stored here as well as in taskPromptWillAppear, because enableOK below does nothing without
    // a prompt.
    m_taskPrompt = &prompt;
    int32_t rating = firstRating(m_input);
    // The stars show at most five; OK follows the rating asked for.
    if (m_rateView && rating <= 5)
        m_rateView->setRate(rating);
    enableOK(rating);
    if (m_rateView)
        m_rateView->becomeFirstResponder();
}

void KPTask_Rate::rateViewRateChanged(KPRateView&, int32_t rate)
{
    enableOK(rate);
}

void KPTask_Rate::fromForm(KPTaskPrompt&)
{
    // An optional task confirmed without a star gives 0, not an empty value.
    setValueForOutVariable(Value(int64_t(m_rateView ? m_rateView->rate() : 0)));
}
