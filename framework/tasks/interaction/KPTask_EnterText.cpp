/*
 * Asks a person for a text, either in a card of its own or as one field of a larger form, and
 * writes the answer to the output variable. In a run, perform takes a ready input or builds the
 * entry view, then showAndWait blocks while the prompt calls back: toForm fills the entry,
 * canClose judges it through checkEntry, fromForm stores it. m_field and m_textView carry the
 * entry between these calls, one or the other by m_secure. In a form, a property editor takes the
 * view's place and fieldKey ties the form methods together.
 */
#include "tasks/interaction/KPTask_EnterText.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "engine/KPTaskPrompt_PlaceHolder.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Text.h"
#include "runtime/Array.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "services/KPOrvexSupport.h"
#include "services/KPTextExpander.h"
#include "services/KPTextExpanderSupport.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

using namespace Orvex;

// The default of true for mandatory and alwaysPrompt stands in two places, here for the rows and
// in the constructor for a new task, so change both together.
ORVEX_DEFINE_CLASS(KPTask_EnterText,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Enter Text", .taskFunctionName = "enterText", .useDisplayTitleFromVariable = true });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("defaultValue", "Default", KPEditors::note("text", 2), Row::Advanced).ofClass("NSString"));
    table.redescribe(Row("mandatory", "Mandatory", KPEditors::boolean(), Row::Advanced).withDefault(true));
    table.redescribe(Row("alwaysPrompt", "Always Prompt", KPEditors::boolean(), Row::Advanced).withDefault(true));
    table.show({ "formGroup", "formGroupDescription" });
    table.inGroup(1);
    table.field<&KPTask_EnterText::m_secure>("secure")
        .form("Secure", KPEditors::boolean(), 0, "NSNumber");
    table.field<&KPTask_EnterText::m_keyboardType>("keyboardType")
        .form("Keyboard", KPEditors::options<&KPTask_EnterText::keyboardTypeTable>(0), 0, "NSNumber");
    table.field<&KPTask_EnterText::m_prompt>("prompt").expanded()
        .form("Prompt", KPEditors::text("text", 2), Row::Advanced);
    table.field<&KPTask_EnterText::m_noValueMessage>("noValueMessage").expanded()
        .form("Message", KPEditors::text("to show when no value entered", 2), Row::Advanced);
    table.group();
    table.field<&KPTask_EnterText::m_readOnly>("readOnly")
        .form("Editable", KPEditors::boolean(true), 0, "NSNumber");
    table.field<&KPTask_EnterText::m_detectData>("detectData")
        .form("Detect Data", KPEditors::boolean(), Row::Advanced, "NSNumber");
    table.group("Validation");
    table.field<&KPTask_EnterText::m_validationRegex>("validationRegex")
        .form("Regex", KPEditors::text("expression", 2), Row::Advanced);
    table.field<&KPTask_EnterText::m_validationNote>("validationNote")
        .form("Message", KPEditors::text("to show when validation fails", 2), Row::Advanced);
    b.conforms(KPTaskPromptDelegate::protocolName);
    b.conforms("KPFormDelegate");
    b.conforms("KPDataEntryTask"))

const KPOptionTable& KPTask_EnterText::keyboardTypeTable()
{
    // Each number goes unchanged to setKeyboardType and to the form's editors, so it has to stay
    // paired with its keyboard: a stored 8 shows as Decimal Pad and reaches the view as 8. The
    // table is built on the first call and shared by later ones, so it can be returned by
    // reference.
    static const KPOptionTable table {
        { 0, "Default" },
        { 1, "ASC II" },
        { 2, "Numbers and Punctuation" },
        { 3, "URL" },
        { 4, "Number Pad" },
        { 5, "Phone Pad" },
        { 6, "Type Name Phone Pad" },
        { 7, "Email Address" },
        { 8, "Decimal Pad" },
        { 9, "Twitter" },
        { 10, "Web Search" },
    };
    return table;
}

KPTask_EnterText::KPTask_EnterText()
{
    setAlwaysPrompt(true);
    setMandatory(true);
}

RefPtr<KPTask_EnterText> KPTask_EnterText::taskWithTitle(
    const String& title, const String& variable, const Value& defaultValue, bool alwaysPrompt)
{
    auto task = make<KPTask_EnterText>();
    task->setTitle(title);
    task->setLocalInVariable(variable);
    task->setDefaultValue(defaultValue);
    // Replaces the true set by the constructor; mandatory has no parameter here and keeps the
    // constructor's true.
    task->setAlwaysPrompt(alwaysPrompt);
    return task;
}

String KPTask_EnterText::descriptionMarkup() const
{
    // With input A, output B, default text "x" and an editable entry the pieces join to "Prompt to
    // enter/edit A text and assign it to B. Default text is x", the names and the default being
    // tagged. The middle part is left out when input and output are the same.
    String markup = format("Prompt to %@ %@ text", { String(m_readOnly ? "view" : "enter/edit"), taggedVariable(Value(inVariableTitle())) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
    String fallback = defaultValue() ? defaultValue().description() : String();
    if (!fallback.isEmpty())
        markup = markup + format(". Default text is %@", { taggedText(fallback) });
    return markup;
}

// Stored scopes outlive the run: a secret written there stays on disk.
static bool namesStoredScope(const String& name)
{
    // Only the start of the name counts: "a:pin" is a stored variable, "pin" is not.
    for (const char* prefix : { "a:", "f:", "s:" }) {
        if (name.startsWith(String(prefix)))
            return true;
    }
    return false;
}

KPTaskResult KPTask_EnterText::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // This only leaves a note in the log, with the names of the task and the variable but not the
    // entry; the run goes on.
    if (m_secure && namesStoredScope(localOutVariable()))
        Log::write("Enter Text '%@': the secret entry is kept in the stored variable '%@'", { displayTitle(), localOutVariable() });
    Value input = valueForInVariable();
    m_inputText = input ? input.description() : String();
    // A missing input and one with empty text both count as nothing given, so they go on to asking
    // even when alwaysPrompt is off.
    if (!m_inputText.isEmpty() && !alwaysPrompt()) {
        setValueForOutVariable(Value(m_inputText));
        return KPTaskResult::Success;
    }
    // Empty text is handed over as a null Value, so the helper sees "no input" in one form only.
    if (!KPInteractionSupport::canAsk(*this))
        return KPInteractionSupport::answerWithoutAsking(*this, *run, m_inputText.isEmpty() ? Value() : Value(m_inputText), "Enter Text");
    RefPtr<View> content;
    String placeholder = m_prompt.isEmpty() ? m_prompt : run->expandMacro(m_prompt, true);
    // Views are made on the main thread. The lambda can capture locals by reference because the
    // call returns only after it has run.
    RunLoop::performOnMainAndWait([&] {
        m_field = nullptr;
        m_textView = nullptr;
        RefPtr<KPTextExpander> expander = KPTextExpander::textExpanderInstalled() ? snippetExpander() : nullptr;
        if (m_secure) {
            m_field = make<TextField>(Rect { { 0, 0 }, { 240, 34 } });
            m_field->setSecureTextEntry(true);
            m_field->setAccessibilityIdentifier("enterText");
            m_field->setDelegate(expander.get());
            content = KPTaskPrompt_PlaceHolder::holderWithContentView(m_field, 5, 5);
        } else {
            m_textView = make<TextView>(Rect { { 0, 0 }, { 240, 120 } });
            m_textView->setEditable(!m_readOnly);
            m_textView->setPlaceholder(placeholder);
            m_textView->setAccessibilityIdentifier("enterText");
            m_textView->setDataDetectorTypes(m_detectData.boolValue() ? TextView::AllTypes : 0);
            // The text view has one delegate. With an expander in that place, the task is named as
            // the next one behind it, as it would otherwise have no link to the view's events,
            // tapped links among them.
            if (expander) {
                expander->setNextTextViewDelegate(this);
                m_textView->setDelegate(expander.get());
            } else {
                m_textView->setDelegate(this);
            }
            content = m_textView;
        }
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, over);
    // The entry is let go only after showAndWait has returned, since canClose and fromForm read it
    // while the card is closing. From here on enteredText gives null until the next card.
    RunLoop::performOnMainAndWait([&] {
        if (m_field)
            m_field->setDelegate(nullptr);
        if (m_textView)
            m_textView->setDelegate(nullptr);
        m_field = nullptr;
        m_textView = nullptr;
    });
    // The outcome is taken from the run, where the prompt's end has left it; showAndWait's own
    // return is not used.
    return run->taskResult();
}

RefPtr<KPTextExpander> KPTask_EnterText::snippetExpander()
{
    // Kept with the task, so later cards reuse the same expander.
    if (!m_snippetExpander)
        m_snippetExpander = KPTextExpanderSupport::newTextExpander();
    return m_snippetExpander;
}

void KPTask_EnterText::textViewDidTapLink(TextView&, const URL& link, TextRange)
{
    KPOrvexSupport::orvexSupport()->openURL(&link);
}

String KPTask_EnterText::enteredText() const
{
    if (m_field)
        return m_field->text();
    return m_textView ? m_textView->text() : String();
}

void KPTask_EnterText::setEnteredText(const String& text)
{
    if (m_field)
        m_field->setText(text);
    else if (m_textView)
        m_textView->setText(text);
}

// Null means accepted, which is why canClose tests isNull and not isEmpty. Empty text is settled
// first and never reaches the regex, so an optional entry may stay blank whatever the expression
// is. The no-value message is expanded only when a context is given.
String KPTask_EnterText::checkEntry(const String& text, KPActionContext* context) const
{
    if (text.isEmpty()) {
        if (!mandatory())
            return {};
        String message = m_noValueMessage;
        if (!message.isEmpty() && context)
            message = context->expandMacro(message, true);
        return message.isEmpty() ? String("Text should be specified") : message;
    }
    if (m_validationRegex.isEmpty() || KPPropertyEditor_Text::containsMatch(text, m_validationRegex))
        return {};
    // The note goes on a line of its own: with "Use digits" the result is "Text is invalid.", a
    // line break, then "Use digits".
    return format("Text is invalid.%@", { m_validationNote.isEmpty() ? String::empty() : "\n" + m_validationNote });
}

bool KPTask_EnterText::canClose(KPTaskPrompt&)
{
    // The run may be gone; checkEntry then gets null and uses its message unexpanded.
    RefPtr<KPRuntimeActionContext> run = runtimeContext();
    String problem = checkEntry(enteredText(), run.get());
    if (problem.isNull())
        return true;
    showMessageWithTitle("Error", problem);
    return false;
}

void KPTask_EnterText::toForm(KPTaskPrompt&)
{
    if (m_field)
        m_field->setKeyboardType(m_keyboardType);
    if (m_textView)
        m_textView->setKeyboardType(m_keyboardType);
    // Shows the text that perform read before the card was built, so perform has to set
    // m_inputText before showAndWait.
    setEnteredText(m_inputText);
}

void KPTask_EnterText::fromForm(KPTaskPrompt&)
{
    setValueForOutVariable(Value(enteredText()));
}

void KPTask_EnterText::taskPromptDidAppear(KPTaskPrompt&)
{
    if (m_field)
        m_field->becomeFirstResponder();
    else if (m_textView)
        m_textView->becomeFirstResponder();
}

String KPTask_EnterText::fieldKey() const
{
    // The descriptor, setupForm and formCommitted must all use this one key; with a different key
    // in one of them the starting value or the answer would miss the field.
    return composeUniquePropertyName("text");
}

RefPtr<Array> KPTask_EnterText::formPropertyDescriptorGroupsForContext(KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    Value input = valueForInVariable();
    // Null gives the form no field for this task. KPTask_Form still counts it as a member, so once
    // other members supply fields, setupForm and formCommitted are called here too.
    if (input && !input.description().isEmpty() && !alwaysPrompt())
        return nullptr;
    // Both kinds of editor are held as KPPropertyEditor_Text, so the checks and the read-only
    // setting below are written once for the two.
    RefPtr<KPPropertyEditor_Text> editor;
    if (m_secure) {
        editor = KPPropertyEditor_Text::editorWithPrompt(m_prompt, 0, m_keyboardType);
        editor->setSecure(true);
    } else {
        editor = KPPropertyEditor_Note::editorWithPrompt(m_prompt, 0, m_keyboardType);
    }
    // The form's checks use the message as written: the form has no run to expand it in.
    editor->setNoValueMessage(m_noValueMessage);
    editor->setValidationRegex(m_validationRegex);
    editor->setValidationNote(m_validationNote);
    editor->setReadOnly(m_readOnly);
    auto field = KPPropertyDescriptor::descriptorWithName(fieldKey(), displayTitle(), &Classes::NSString(), editor, mandatory());
    field->setGroupDisplayName(formGroup());
    field->setGroupDescription(formGroupDescription());
    auto group = KPPropertyDescriptorGroup::groupWithDisplayName(formGroup(), Array::create({ Value(field) }), formGroupDescription());
    return Array::create({ Value(group) });
}

void KPTask_EnterText::setupForm(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    Value input = valueForInVariable();
    // Without an input the key is set to a null Value, not to an empty string.
    Value(&form).setValueForKey(input ? Value(input.description()) : Value(), fieldKey());
}

void KPTask_EnterText::formCommitted(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    setValueForOutVariable(Value(&form).valueForKey(fieldKey()));
}
