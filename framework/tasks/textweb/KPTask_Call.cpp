/*
 * Turns the input into a phone number, puts it into the link template of the chosen kind and opens
 * the link. The kind is an index into callTemplates, and the names, the titles, the decoration and
 * the choice model all derive from that table. perform takes the number from phoneNumberForValue
 * and the kind from smartCallType, where a variable can override the stored one. The titles and
 * the decoration use the stored kind, since they describe the task and not a run.
 */
#include "tasks/textweb/KPTask_Call.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTask_Call_ChoiceModel.h"
#include "tasks/textweb/KPTask_ExtractData.h"
#include "tasks/textweb/KPTask_Messaging.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/DataDetector.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPGroup.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"
#include <array>

using namespace Orvex;

// The output row is hidden because perform sets no out variable.
ORVEX_DEFINE_CLASS(KPTask_Call,
    KPFieldTableBuilder table(b);
    table.answers({ .isVoidTaskFunction = true });
    table.field<&KPTask_Call::m_callType>("callType");
    table.field<&KPTask_Call::m_callTypeVariable>("callTypeVariable");
    table.hide(KPTaskRows::output | KPTaskRows::alwaysPrompt | KPTaskRows::mandatory);
    table.redescribe(KPPropertyRecipe("defaultValue", "Phone", KPEditors::text("text", 2)).ofClass("NSString"));
    table.group();
    table.describe(KPPropertyRecipe("callType", "Call with", KPEditors::choice([] { return make<KPTask_Call_ChoiceModel>(); }, 0)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("callTypeVariable", "\u2514 variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced)))

namespace {

// The position is the number stored in callType, so reordering or inserting entries would change
// the meaning of saved tasks; new kinds belong at the end.
constexpr std::array<const char*, 4> callTemplates = { "tel:%@", "skype:%@?call", "gvconnect://call?%@", "facetime:%@" };

// Keeps null out of the formatted titles: a kind without a known name gives "Call with " and
// nothing after it.
String callNameOrEmpty(int64_t type)
{
    String name = KPTask_Call::callTypeName(type);
    return name.isNull() ? String::empty() : name;
}

} // namespace

size_t KPTask_Call::callTypeCount()
{
    return callTemplates.size();
}

String KPTask_Call::callTypeUrl(int64_t callType)
{
    return callType >= 0 && static_cast<size_t>(callType) < callTemplates.size() ? String(callTemplates[callType]) : String();
}

String KPTask_Call::callTypeName(int64_t callType)
{
    String urlTemplate = callTypeUrl(callType);
    return urlTemplate.isNull() ? String() : KPAppDirectoryProvider::appDirectory()->nameForURLTemplate(urlTemplate);
}

String KPTask_Call::phoneNumberForValue(const Value& value, bool singlePhoneNumber)
{
    if (!value)
        return {};
    // Each element is resolved with single set to true, so a contact or group inside a list adds
    // at most one number, even when the list itself is joined.
    if (auto* array = value.as<Array>())
        return KPTask_Messaging::joinedForElements(*array, singlePhoneNumber, [](const Value& element) { return phoneNumberForValue(element, true); });
    if (auto* location = value.as<KPLocation>())
        return location->phone();
    if (auto* contact = value.as<KPContact>()) {
        auto phones = contact->phones();
        if (!phones || !phones->count())
            return {};
        auto* phone = phones->items()[0].as<KPContactPhone>();
        // An entry that is not a KPContactPhone still counts, through its description.
        return phone ? phone->phone() : phones->items()[0].description();
    }
    if (auto* group = value.as<KPGroup>()) {
        if (!singlePhoneNumber)
            return group->recipients();
        auto items = group->items();
        return items && items->count() ? KPTask_Messaging::extractRecipient(items->items()[0].description()) : String();
    }
    // Values of other types are searched as text, and only the first match is used.
    auto found = KPTask_ExtractData::extractData(KPTextTaskSupport::textForm(value), DataDetector::PhoneNumber, false);
    return found && found->count() ? found->items()[0].description() : String();
}

int64_t KPTask_Call::smartCallType() const
{
    auto context = actionContext();
    // The upper bound follows the table: four templates allow 0 to 3.
    return KPTextTaskSupport::optionOverride(context.get(), m_callTypeVariable, m_callType, 0, int64_t(callTypeCount()) - 1);
}

KPTaskResult KPTask_Call::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    String number = phoneNumberForValue(input, true);
    // A text in which no phone number is recognised is used as typed, so unusual numbers can still
    // be called. Other input types have no such fallback.
    if (number.isEmpty() && input.isString())
        number = input.string();
    int64_t type = smartCallType();
    if (!number.isEmpty()) {
        // Kind 1 gets the bare number: "+1 (555) 123-4567" becomes "+15551234567", and the link
        // "skype:+15551234567?call". The other kinds keep the punctuation, URL encoded.
        if (type == 1) {
            for (const char16_t* unit : { u" ", u"\u00A0", u"(", u")", u"-", u"." })
                number = number.replaceAll(unit, String::empty());
        } else {
            number = NSStringExtended::urlEncode(number);
        }
    }
    // Tested after the stripping, because an input such as "( )" is not empty before it but is for
    // kind 1.
    if (number.isEmpty()) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait(String(), "Unable to call: no phone number.");
        return KPTaskResult::Failed;
    }
    KPTaskResult result = openURL(format(callTypeUrl(type), { number }), "Unable to Call");
    run->setTaskResult(result);
    // Only a suspended result marks the action to finish; after any other result the flag stays as
    // it was.
    if (result == KPTaskResult::Suspended)
        run->setFinishAction(true);
    return result;
}

// A fixed default number needs no input; an empty one, or one whose text itself refers to the
// input, does.
bool KPTask_Call::takesInput() const
{
    String text = defaultValue().isString() ? defaultValue().string() : String();
    return text.isEmpty() || takesInputInText(text);
}

String KPTask_Call::defaultTitle() const
{
    return format("Call with %@", { callNameOrEmpty(m_callType) });
}

String KPTask_Call::taskFunctionName() const
{
    return format("callWith%@", { callNameOrEmpty(m_callType) });
}

String KPTask_Call::decorationAppUID() const
{
    String urlTemplate = callTypeUrl(m_callType);
    // The app is looked up by a complete link, so a sample number fills the template: kind 3 asks
    // for "facetime:123".
    return urlTemplate.isNull() ? String() : KPTask::decorationAppUID(format(urlTemplate, { String("123") }));
}

String KPTask_Call::descriptionMarkup() const
{
    String text = defaultValue().isString() ? defaultValue().string() : String();
    String who = text.isEmpty() ? taggedVariable(Value(inVariableTitle())) : taggedText(encodeExpression(text));
    return format("Call %@ with %@", { who, taggedFormatVariableDescription(m_callTypeVariable, callNameOrEmpty(m_callType), true) });
}
