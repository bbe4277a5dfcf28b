/*
 * Parses and formats recipient texts, describes a message task to the person and turns variables
 * into named attachments. Splitting and bracket search share one scanner that skips double-quoted
 * parts, so a separator or bracket in a quoted name does not count. The instance methods expand
 * macros first, then split at ";", then take the address or the name from each part. Descriptions
 * work on the unexpanded text instead, so they need no running context.
 */
#include "tasks/textweb/KPTask_Messaging.h"

#include "engine/KPActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URLCharacterSet.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "services/KPIncrementalFileNaming.h"
#include "text/FileNameSanitizer.h"
#include "types/TypeDatabase.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Messaging,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_Messaging::m_to>("to").expanded();
    table.field<&KPTask_Messaging::m_text>("text").expanded())

namespace {

// Where a recipient's brackets are: the first "<" outside a quoted name and the first ">" after it.
struct RecipientBrackets {
    size_t open { String::npos };
    size_t close { String::npos };
    bool found() const { return open != String::npos && close != String::npos; }
};

// Calls `visit` with the position of every character outside double-quoted parts (in which a backslash
// escapes the next character) until it answers NO.
template<typename Visit>
void forEachUnquotedUnit(std::u16string_view units, Visit visit)
{
    // The quotes themselves are not visited either. A quote that is never closed hides the rest of
    // the text, and a backslash at the very end just runs the index past the end and stops the
    // loop.
    bool quoted = false;
    for (size_t i = 0; i < units.size(); ++i) {
        if (quoted) {
            if (units[i] == u'\\')
                ++i;
            else if (units[i] == u'"')
                quoted = false;
        } else if (units[i] == u'"') {
            quoted = true;
        } else if (!visit(i)) {
            return;
        }
    }
}

RecipientBrackets recipientBracketsOf(const String& item)
{
    RecipientBrackets brackets;
    bool usable = true;
    auto units = item.view();
    forEachUnquotedUnit(units, [&](size_t i) {
        if (units[i] == u'<' && brackets.open == String::npos) {
            brackets.open = i;
        } else if (units[i] == u'>') {
            // A ">" before any "<" leaves the text without usable brackets.
            usable = brackets.open != String::npos;
            brackets.close = i;
            return false;
        }
        return true;
    });
    return usable ? brackets : RecipientBrackets {};
}

// The parts of the text between separators that stand outside quotes and angle brackets.
RefPtr<Array> splitRecipientText(const String& text, std::u16string_view separator)
{
    auto parts = Array::create();
    auto units = text.view();
    int depth = 0;
    size_t start = 0;
    forEachUnquotedUnit(units, [&](size_t i) {
        if (units[i] == u'<') {
            ++depth;
        } else if (units[i] == u'>' && depth > 0) {
            --depth;
        } else if (depth == 0 && i >= start && units.substr(i, separator.size()) == separator) {
            parts->append(Value(String(units.substr(start, i - start)).trimmed()));
            start = i + separator.size();
        }
        return true;
    });
    // The last part is added even when empty: "a;b;" gives "a", "b" and "", and an empty text
    // gives one empty part. Callers therefore have to filter out empty parts themselves.
    parts->append(Value(String(units.substr(start)).trimmed()));
    return parts;
}

// Strips the surrounding quotes and resolves backslash escapes; a name that is not fully quoted
// comes back unchanged, spaces included.
String unquotedDisplayName(const String& name)
{
    String trimmed = name.trimmed();
    auto units = trimmed.view();
    if (units.size() < 2 || units.front() != u'"' || units.back() != u'"')
        return name;
    StringBuilder text;
    for (size_t i = 1; i + 1 < units.size(); ++i) {
        // The bound leaves out the closing quote: a backslash right before it has nothing to
        // escape and is kept as a character.
        if (units[i] == u'\\' && i + 2 < units.size())
            ++i;
        text.append(units[i]);
    }
    return text.toString();
}

String joinRecipientTexts(const Array* items, const char16_t* separator)
{
    if (!items)
        return String::empty();
    StringBuilder text;
    bool first = true;
    for (const auto& item : *items) {
        if (!first)
            text.append(separator);
        first = false;
        text.append(item.isString() ? item.string() : item.description());
    }
    return text.toString();
}

} // namespace

// Asks the macro parser for the variable names instead of searching the text, so the plain word
// "input" in a message does not count as a use of the input.
bool KPTask_Messaging::textNamesInput(const String& text)
{
    auto names = KPActionContext::listVariablesForMacro(text);
    if (!names)
        return false;
    for (const Value& name : *names) {
        String variable = name.description();
        if (variable == "$in" || variable == "input" || variable == "action_in")
            return true;
    }
    return false;
}

String KPTask_Messaging::joinedForElements(const Array& elements, bool firstOnly, const std::function<String(const Value&)>& single)
{
    // Only element 0 is tried here: when its text is empty, the later elements are not used in its
    // place.
    if (firstOnly)
        return elements.count() ? single(elements.items()[0]) : String();
    StringBuilder joined;
    for (const Value& element : elements) {
        String text = single(element);
        if (text.isEmpty())
            continue;
        // The comma depends on what has been written so far, not on the element's index, so
        // skipped elements leave no leading or doubled commas.
        if (!joined.isEmpty())
            joined.append(u',');
        joined.append(text);
    }
    return joined.isEmpty() ? String() : joined.toString();
}

String KPTask_Messaging::composeRecipient(const String& recipient, const String& name)
{
    StringBuilder text;
    text.append(name);
    text.append(u'<');
    text.append(recipient);
    text.append(u'>');
    return text.toString();
}

String KPTask_Messaging::extractRecipient(const String& item)
{
    RecipientBrackets brackets = recipientBracketsOf(item);
    if (!brackets.found())
        return item;
    // Both brackets are excluded: with open 3 and close 19 this takes 15 characters from position
    // 4.
    return item.substring(brackets.open + 1, brackets.close - brackets.open - 1);
}

String KPTask_Messaging::extractRecipientName(const String& item)
{
    RecipientBrackets brackets = recipientBracketsOf(item);
    if (!brackets.found())
        return item;
    return unquotedDisplayName(item.substring(0, brackets.open));
}

RefPtr<Array> KPTask_Messaging::splitRecipients(const String& text)
{
    return splitRecipientText(text, u";");
}

String KPTask_Messaging::joinRecipients(const Array* recipients)
{
    return joinRecipientTexts(recipients, u";");
}

RefPtr<Array> KPTask_Messaging::splitGroupRecipients(const String& text)
{
    return splitRecipientText(text, u", ");
}

String KPTask_Messaging::joinGroupRecipients(const Array* recipients)
{
    return joinRecipientTexts(recipients, u", ");
}

String KPTask_Messaging::encodedQueryValue(const String& text)
{
    static const URLCharacterSet unreserved("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    // Both the null input and a null result of the encoding become the empty text, so callers can
    // append the value directly. "a&b" becomes "a%26b".
    String encoded = addingPercentEncoding(text.isNull() ? String::empty() : text, unreserved);
    return encoded.isNull() ? String::empty() : encoded;
}

String KPTask_Messaging::expanded(const String& text) const
{
    if (text.isEmpty())
        return String::empty();
    // Without a context the text is returned with its macros as written. The result is never null,
    // so callers need only test for emptiness.
    auto context = actionContext();
    String result = context ? context->expandMacro(text, true) : text;
    return result.isNull() ? String::empty() : result;
}

String KPTask_Messaging::recipient(const String& text) const
{
    String expandedText = expanded(text);
    if (expandedText.isEmpty())
        return {};
    auto parts = splitRecipients(expandedText);
    if (!parts->count())
        return {};
    // Only the first part is looked at. An address of nothing but spaces becomes null, the same
    // answer as for an empty text.
    String address = extractRecipient(parts->items()[0].string()).trimmed();
    return address.isEmpty() ? String() : address;
}

RefPtr<Array> KPTask_Messaging::recipients(const String& text) const
{
    String expandedText = expanded(text);
    if (expandedText.isEmpty())
        return nullptr;
    auto addresses = Array::create();
    auto parts = splitRecipients(expandedText);
    for (const Value& part : *parts) {
        auto group = splitGroupRecipients(extractRecipient(part.string()));
        for (const Value& address : *group) {
            if (!address.string().isEmpty())
                addresses->append(address);
        }
    }
    return addresses;
}

RefPtr<Array> KPTask_Messaging::recipientNames(const String& text, bool expandMacro) const
{
    // With expandMacro false the names keep their macros, which suits descriptions shown outside a
    // run.
    String source = expandMacro ? expanded(text) : text;
    if (source.isEmpty())
        return nullptr;
    auto names = Array::create();
    auto parts = splitRecipients(source);
    for (const Value& part : *parts) {
        String name = extractRecipientName(part.string()).trimmed();
        if (!name.isEmpty())
            names->append(Value(name));
    }
    return names;
}

String KPTask_Messaging::description() const
{
    if (descriptionSet())
        return KPTask::description();
    // The list is null when there are no recipients; the join accepts that, leaving just "To: ".
    auto names = recipientNames(m_to, false);
    return format("To: %@", { joinRecipientTexts(names.get(), u", ") });
}

bool KPTask_Messaging::takesInput() const
{
    // An empty recipients or message text counts as taking input, as does one whose macros refer
    // to the input.
    return KPTask::takesInput() || m_to.isEmpty() || takesInputInText(m_to) || m_text.isEmpty() || takesInputInText(m_text);
}

String KPTask_Messaging::descriptionMarkup() const
{
    std::vector<String> parts;
    String title = shortDisplayTitle();
    if (!title.isEmpty())
        parts.push_back(title);
    bool hasText = !m_text.isEmpty();
    if (hasText)
        parts.push_back(taggedText(encodeExpression(m_text)));
    auto names = recipientNames(m_to, false);
    bool hasTo = names && names->count();
    if (hasTo) {
        StringBuilder list;
        bool first = true;
        for (const Value& name : *names) {
            if (!first)
                list.append(u", ");
            first = false;
            list.append(taggedText(encodeExpression(name.string())));
        }
        parts.push_back(format("to %@", { list.toString() }));
    }
    // Only a variable set on this task itself counts as attachments here, while attachmentList can
    // also fall back to the inherited input.
    bool hasAttachments = !localInVariable().isEmpty();
    if (hasAttachments)
        parts.push_back(format("with %@ attachments", { taggedVariable(Value(inVariableTitle())) }));
    String typeName = messagingTypeName();
    if (!typeName.isEmpty())
        parts.push_back(format("using %@", { typeName }));
    StringBuilder joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            joined.append(u' ');
        joined.append(parts[i]);
    }
    // The closing note lists what the task leaves unset. With all three missing it reads "either
    // TO, text or attachments"; with one missing there is neither "either" nor a separator.
    std::vector<const char*> missing;
    if (!hasTo)
        missing.push_back("TO");
    if (!hasText)
        missing.push_back("text");
    if (!hasAttachments)
        missing.push_back("attachments");
    if (!missing.empty()) {
        StringBuilder labels;
        for (size_t i = 0; i < missing.size(); ++i) {
            if (i)
                labels.append(i + 1 == missing.size() ? u" or " : u", ");
            labels.append(String(missing[i]).view());
        }
        joined.append(taggedNote(Value(format(". Note: %@ may compose %@%@, depending on actual input data",
            { taggedVariable(Value(String("input"))), String(missing.size() >= 2 ? "either " : ""), labels.toString() }))));
    }
    return joined.toString();
}

String KPTask_Messaging::attachmentList() const
{
    if (!localInVariable().isEmpty())
        return localInVariable();
    // The input becomes the attachment only when the message text does not use it already;
    // otherwise the same value would go out both as text and as attachment.
    if (m_text.isEmpty() || !textNamesInput(m_text))
        return inVariable();
    return {};
}

void KPTask_Messaging::addAttachments(const String& defaultAttachmentName, bool loadFiles, const AttachmentCompletion& completion)
{
    String list = attachmentList();
    auto context = actionContext();
    if (list.isEmpty() || !context)
        return;
    String fallback = FileNameSanitizer::sanitize(defaultAttachmentName, "attachment");
    // One naming object serves the whole call, so names stay distinct across all variables in the
    // list, not just within one of them.
    KPIncrementalFileNaming naming;
    // A name from outside data becomes one safe file name, numbered when an earlier attachment of this
    // call has it already.
    auto fileNameFor = [&](const KPResourceValueHolder& holder, const String& given) {
        String extension = TypeDatabase::shared().preferredFilenameExtension(holder.uti());
        // A name given in the list wins over the holder's own name, and the fallback serves when
        // both are empty.
        String name = !given.isEmpty() ? given : holder.name();
        String base = name.isEmpty() ? fallback : FileNameSanitizer::sanitize(name, fallback);
        String ownExtension;
        int32_t dot = base.reverseFind(".");
        // "report.pdf" splits into "report" and "pdf", and its own extension is kept whatever the
        // data type says. A dot at position 0 starts no extension, so such a name, like one
        // without a dot, gets the extension preferred for the holder's type.
        if (dot > 0) {
            ownExtension = base.substring(static_cast<size_t>(dot) + 1);
            base = base.substring(0, static_cast<size_t>(dot));
        } else {
            ownExtension = extension;
        }
        return naming.nextFileName(base, ownExtension.isEmpty() ? String() : ownExtension);
    };
    for (const String& rawItem : list.split(",")) {
        String item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        String variable = item;
        String given;
        int32_t equals = item.find(u'=');
        // For `pic="Trip.jpg"` the variable is "pic" and the given name "Trip.jpg". Without "="
        // the whole item is the variable and the given name stays empty.
        if (equals >= 0) {
            variable = item.substring(0, static_cast<size_t>(equals)).trimmed();
            given = unquotedDisplayName(item.substring(static_cast<size_t>(equals) + 1).trimmed()).trimmed();
            if (given.startsWith("'") && given.endsWith("'") && given.length() >= 2)
                given = given.substring(1, given.length() - 2);
        }
        Value value = context->valueForVariable(variable, Value(), true, nullptr);
        if (!value)
            continue;
        // A single value is treated as a list of one. All elements of a list share the name given
        // for the variable, and the naming object tells them apart.
        std::vector<Value> values;
        if (auto* array = value.as<Array>())
            values.assign(array->begin(), array->end());
        else
            values.push_back(value);
        for (const Value& element : values) {
            // Elements that give no holder are skipped before a file name is requested, so they
            // use up no number.
            auto holder = KPDataValueHolder::holderWithValue(element, loadFiles);
            if (!holder)
                continue;
            if (!completion(holder, fileNameFor(*holder, given)))
                break;
        }
    }
}
