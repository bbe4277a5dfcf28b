/*
 * Shows a text and holds the run until it is dismissed. perform picks the text and title, then
 * takes one of two ways: without a column delimiter it shows a plain alert, with one it has
 * formatInColumns pad the cells and puts the result in a card. The card calls back into toForm for
 * its title and taskPromptWillAppear for its buttons. Neither way changes the result, which is
 * Success.
 */
#include "tasks/interaction/KPTask_Message.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "engine/KPTaskPrompt_PlaceHolder.h"
#include "forms/KPTextAlignmentChoiceModel.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>

using namespace Orvex;

// The message text lives in defaultValue: the row titled "Message" edits it, and the getter of the
// "message" field is storedMessage, which reads it from there.
ORVEX_DEFINE_CLASS(KPTask_Message,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Message", .taskFunctionName = "message", .isVoidTaskFunction = true });
    table.field<&KPTask_Message::m_message>("message").getter<&KPTask_Message::storedMessage>();
    table.field<&KPTask_Message::m_columnDelimiter>("columnDelimiter");
    table.field<&KPTask_Message::m_leftColumnAlignment>("leftColumnAlignment");
    table.field<&KPTask_Message::m_rightColumnAlignment>("rightColumnAlignment");
    using Row = KPPropertyRecipe;
    table.hide(KPTaskRows::inputOutput | KPTaskRows::prompting);
    table.redescribe(Row("defaultValue", "Message", KPEditors::note(nullptr, 2)).ofClass("NSString"));
    table.group("Columns");
    table.describe(Row("columnDelimiter", "Delimiter", KPEditors::text("text", 2)));
    table.describe(Row("leftColumnAlignment", "1st Column", KPEditors::choice([] { return KPTextAlignmentChoiceModel::modelWithShowJustified(false); }, 0)).ofClass("NSNumber"));
    table.describe(Row("rightColumnAlignment", "2nd Column", KPEditors::choice([] { return KPTextAlignmentChoiceModel::modelWithShowJustified(false); }, 0)).ofClass("NSNumber"));
    b.conforms(KPTaskPromptDelegate::protocolName))

String KPTask_Message::storedMessage() const
{
    // Null, not empty, when no default value is set; description swaps in an empty string before
    // formatting.
    return defaultValue() ? defaultValue().description() : String();
}

String KPTask_Message::message()
{
    return KPInteractionSupport::messageOrInput(*this);
}

bool KPTask_Message::takesInput() const
{
    return KPInteractionSupport::messageTakesInput(*this);
}

String KPTask_Message::descriptionMarkup() const
{
    String text = storedMessage();
    if (!text.isEmpty())
        return format("Show message %@", { taggedText(text) });
    return format("Show %@ message", { taggedVariable(Value(inVariableTitle())) });
}

String KPTask_Message::description() const
{
    if (descriptionSet())
        return KPTask::description();
    String text = storedMessage();
    return format("%@(%@)", { taskFunctionName(), text.isNull() ? String::empty() : text });
}

std::vector<String> KPTask_Message::dslStatementArguments() const
{
    std::vector<String> arguments = KPTask::dslStatementArguments();
    String text = storedMessage();
    // Text goes in quoted and escaped, after the base class's arguments; an empty message adds no
    // argument.
    if (!text.isEmpty())
        arguments.push_back(NSStringExtended::escapeAndQuote(text));
    return arguments;
}

String KPTask_Message::smartTitle(KPRuntimeActionContext& context)
{
    // A title can be set and still expand to nothing, so the expanded text is what decides whether
    // the action's name is used. If the context's action is not a KPAction the title is null.
    String expanded = title().isEmpty() ? String() : context.expandMacro(title(), true);
    if (!expanded.isEmpty())
        return expanded;
    RefPtr<Object> owner = context.action();
    auto* action = dynamic_cast<KPAction*>(owner.get());
    return action ? action->displayName() : String();
}

// Pads but never cuts: text already as long as length comes back unchanged. For "ab" and length 5,
// align 0 gives "ab" and three spaces, 2 gives three spaces and "ab", and 1 gives one space, "ab",
// two spaces, as the odd space goes right. Other align values return the text unpadded.
String KPTask_Message::expand(const String& text, size_t length, int64_t align)
{
    size_t size = text.length();
    if (size >= length)
        return text;
    auto spaces = [](size_t count) { return String(std::u16string(count, u' ')); };
    switch (align) {
    case 0:
        return text + spaces(length - size);
    case 2:
        return spaces(length - size) + text;
    case 1: {
        size_t left = size ? (length - size) / 2 : 0;
        return spaces(left) + text + spaces(length - size - left);
    }
    default:
        return text;
    }
}

// Works in two passes, because a column's width is known only after its last line has been read.
// The text "a|bbb", line break, "cc|d" with delimiter "|" has widths 2 and 3; with alignments 0
// and 2 it becomes "a bbb" and "cc  d". The delimiter is dropped and no gap is added, so a
// full-width cell touches the next one.
String KPTask_Message::formatInColumns(const String& text, const String& delimiter, const Array& alignments)
{
    std::vector<std::vector<String>> lines;
    std::vector<size_t> widths;
    for (const String& line : text.split(String("\n"))) {
        std::vector<String> cells = line.split(delimiter);
        for (size_t i = 0; i < cells.size(); ++i) {
            // Lines may differ in their number of cells; the list of widths grows when a line
            // reaches a column not met before.
            if (i == widths.size())
                widths.push_back(0);
            widths[i] = std::max(widths[i], cells[i].length());
        }
        lines.push_back(std::move(cells));
    }
    StringBuilder laid;
    for (const auto& cells : lines) {
        for (size_t i = 0; i < cells.size(); ++i) {
            int64_t align = i < alignments.count() ? alignments.at(i).longLongValue() : 0;
            laid.append(expand(cells[i], widths[i], align));
        }
        laid.append(u"\n");
    }
    return laid.toString();
}

KPTaskResult KPTask_Message::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    // Only the task's own text is a template: an input's text is shown as it stands.
    String text = defaultValue() ? run->expandMacro(defaultValue().description(), true) : message();
    String title = smartTitle(*run);
    if (m_columnDelimiter.isEmpty()) {
        showMessageWithTitleAndWait(title, text);
        return KPTaskResult::Success;
    }
    auto alignments = Array::create({ Value(m_leftColumnAlignment), Value(m_rightColumnAlignment) });
    String laid = formatInColumns(text, m_columnDelimiter, *alignments);
    // Columns are for a screen: where none can be shown they are dropped, as in background runs.
    if (!KPInteractionSupport::canAsk(*this))
        return KPTaskResult::Success;
    RefPtr<View> content;
    RunLoop::performOnMainAndWait([&] {
        auto label = make<Label>();
        label->setText(laid);
        label->setNumberOfLines(0);
        // The columns are lined up with spaces, so they need a font whose characters are all
        // equally wide.
        label->setFont(Font::named("Courier", 17));
        auto holder = KPTaskPrompt_PlaceHolder::holderWithContentView(label, 5, 5);
        holder->setHonorFitWidth(true);
        content = holder;
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, over);
    return KPTaskResult::Success;
}

void KPTask_Message::toForm(KPTaskPrompt& prompt)
{
    // perform's title goes to the alert only, so the card works out its own here; without a run it
    // keeps the title it has.
    if (RefPtr<KPRuntimeActionContext> run = runtimeContext())
        prompt.setTitle(smartTitle(*run));
}

void KPTask_Message::taskPromptWillAppear(KPTaskPrompt& prompt)
{
    // Dismissing is the only answer to a message, so the card offers no cancel; a prompt may also
    // have no such button.
    if (RefPtr<Button> cancel = prompt.btnCancel())
        cancel->setHidden(true);
}
