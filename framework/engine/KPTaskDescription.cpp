// KPTask: how a task shows itself: its editor form, its titles and its plain and styled descriptions.

#include "engine/KPTask.h"

#include "engine/KPActionContext.h"
#include "engine/KPPasteboardWrapper.h"
#include "forms/KPFormTable.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPFieldTable.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "text/AttributedString.h"
#include "utilities/NSStringAttributed.h"
#include <cmath>

using namespace Orvex;

namespace {

// Only these four units part words, so a hyphen or apostrophe stays inside a word and the letter
// after it is lower-cased: "X-RAY film" becomes "X-ray Film".
bool isTitleWordSeparator(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// The platform's capitalized form: each word's first character upper-cased and the rest lower-cased.
String capitalizedTitleWords(const String& text)
{
    StringBuilder result;
    auto units = text.view();
    size_t i = 0;
    while (i < units.size()) {
        // Separators are copied one at a time, so double spaces and line breaks in the text stay
        // as they were.
        if (isTitleWordSeparator(units[i])) {
            result.append(units[i++]);
            continue;
        }
        size_t end = i;
        while (end < units.size() && !isTitleWordSeparator(units[end]))
            ++end;
        String word = text.substring(i, end - i);
        result.append(word.substring(0, 1).uppercased());
        result.append(word.substring(1).lowercased());
        i = end;
    }
    return result.toString();
}

// A unit counts as lower case when upper-casing changes it. Digits, punctuation and letters
// without case change in neither direction, so they are neither lower nor upper here.
bool isLowerCaseLetter(char16_t unit)
{
    return String(std::u16string_view(&unit, 1)).uppercased() != String(std::u16string_view(&unit, 1));
}

bool isUpperCaseLetter(char16_t unit)
{
    return String(std::u16string_view(&unit, 1)).lowercased() != String(std::u16string_view(&unit, 1));
}

// The text form of an input value in a description.
String describeInputValue(const Value& value)
{
    // The wrapper is shown by a fixed word, so that the description does not spell out what was
    // copied.
    if (value.as<KPPasteboardWrapper>())
        return "Clipboard";
    if (auto* image = value.as<Image>()) {
        Size size = image->size();
        // Sides are rounded to whole numbers: 99.6 by 50.2 reads "Image<100x50>". The "<" in this
        // text is the reason attributedDescription() encodes plain descriptions before styling
        // them.
        return format("Image<%dx%d>", { int32_t(std::lround(size.width)), int32_t(std::lround(size.height)) });
    }
    if (auto* array = value.asArray())
        return format("[%d]", { int32_t(array->count()) });
    if (auto* dictionary = value.asDictionary())
        return format("{%d}", { int32_t(dictionary->count()) });
    return value.description();
}

} // namespace

// Builds the one-line text once and keeps it in m_description until the cache is cleared. Markup
// from descriptionMarkup() comes first; without it the text reads like a call. A function "f" that
// reads "a", holding an array of three, and writes "r" gives "r = f(a=[3])", or "f(a=[3])" when it
// is void.
String KPTask::description() const
{
    // Null, not empty, marks a missing cache, so an empty description is kept as well and not
    // built again.
    if (!m_description.isNull())
        return m_description;
    // While m_descriptionSet is false, attributedDescription() styles the markup itself and does
    // not call back into this method.
    if (String markup = descriptionMarkup(); !markup.isNull()) {
        auto styled = const_cast<KPTask*>(this)->attributedDescription();
        // The plain form is the styled text without its attributes. When styling gives nothing,
        // the raw markup is used, tags included.
        m_description = styled ? styled->string() : markup;
        return m_description;
    }
    Value input = const_cast<KPTask*>(this)->rawValueForInVariable();
    // A null value means there is no input to show. The branches below then name the variable
    // alone, as in "f(a)".
    String value = input ? describeInputValue(input) : String();
    String function = taskFunctionName();
    String text;
    bool takes = !isParameterLessTaskFunction();
    if (isVoidTaskFunction()) {
        if (!takes)
            text = format("%@()", { function });
        else if (!value.isNull())
            text = format("%@(%@=%@)", { function, inVariable(), value });
        else
            text = format("%@(%@)", { function, inVariable() });
    } else {
        if (!takes)
            text = format("%@ = %@()", { outVariable(), function });
        else if (!value.isNull())
            text = format("%@ = %@(%@=%@)", { outVariable(), function, inVariable(), value });
        else
            text = format("%@ = %@(%@)", { outVariable(), function, inVariable() });
    }
    m_description = text;
    return text;
}

// Returns the styled form, from the cache when it is filled. Only the markup result is stored
// here; the form made from the plain description is built again on each call.
RefPtr<AttributedString> KPTask::attributedDescription()
{
    if (m_attributedDescription)
        return m_attributedDescription;
    if (!m_descriptionSet) {
        if (String markup = descriptionMarkup(); !markup.isNull()) {
            // "&lt;" keeps a "<" of the user's text from being read as a tag.
            auto styled = attributedDescriptionForString(markup);
            // Decoding has to come after styling: done before, a "<" from the user's text would be
            // in the markup when the tags are read.
            m_attributedDescription = styled ? decodeExpression(*styled) : nullptr;
            return m_attributedDescription;
        }
    }
    // The plain text holds no tags of its own, so its "<" signs are encoded for the styling step
    // and put back afterwards. "Image<100x50>" passes through as "Image&lt;100x50>".
    auto styled = attributedDescriptionForString(encodeExpression(description()));
    return styled ? decodeExpression(*styled) : nullptr;
}

// A text stored here is what attributedDescription() returns until it is reset or a field changes;
// storing null makes the next call build it again. The plain m_description is not touched.
void KPTask::setAttributedDescription(RefPtr<AttributedString> description)
{
    m_attributedDescription = std::move(description);
}

void KPTask::resetAttributedDescription()
{
    m_attributedDescription = nullptr;
}

// Descriptions can show field values, so both the plain and the styled cache go on any change.
// They must go together, since each can be built from the other.
void KPTask::fieldDidChange(uint16_t flags)
{
    clearCachedDescription();
    resetAttributedDescription();
    // The compiled forms are dropped only for a change that carries this flag; other edits keep
    // them.
    if (flags & KPField::Expanded)
        dropCompiledForms();
}

RefPtr<AttributedString> KPTask::attributedDescriptionForString(const String& markup)
{
    return NSStringAttributed::attributedStringForString(markup);
}

String KPTask::taggedVariable(const Value& name)
{
    return NSStringAttributed::taggedVariable(name);
}

String KPTask::taggedVariable(const String& name, const Value& defaultValue)
{
    return NSStringAttributed::taggedVariable(name, defaultValue);
}

String KPTask::taggedDateVariable(const String& name, Date defaultValue)
{
    return NSStringAttributed::taggedDateVariable(name, defaultValue);
}

String KPTask::taggedText(const String& text)
{
    return NSStringAttributed::taggedText(text);
}

String KPTask::taggedExpression(const String& text)
{
    return NSStringAttributed::taggedExpression(text);
}

String KPTask::taggedNumber(const Value& value)
{
    return NSStringAttributed::taggedNumber(value);
}

String KPTask::taggedProp(const Value& value)
{
    return NSStringAttributed::taggedProp(value);
}

String KPTask::taggedType(const Value& value)
{
    return NSStringAttributed::taggedType(value);
}

String KPTask::taggedError(const Value& value)
{
    return NSStringAttributed::taggedError(value);
}

String KPTask::taggedNote(const Value& value)
{
    return NSStringAttributed::taggedNote(value);
}

String KPTask::taggedFormatExpression(const String& text)
{
    return NSStringAttributed::taggedFormatExpression(text);
}

// Only "<" is replaced, as it is what opens a tag; decodeExpression() is the counterpart and must
// use the same replacement.
String KPTask::encodeExpression(const String& text)
{
    return text.replaceAll("<", "&lt;");
}

// Works run by run because decoding shortens the text: "a&lt;b" has six units and "a<b" three, so
// the old run positions would no longer fit. The builder places the pieces one after another, each
// with its run's attributes.
RefPtr<AttributedString> KPTask::decodeExpression(const AttributedString& styled)
{
    AttributedString::Builder builder;
    const String& text = styled.string();
    for (const auto& run : styled.runs())
        builder.append(text.substring(run.location, run.length).replaceAll("&lt;", "<").view(), run.attributes);
    return builder.build();
}

// "a" with "1" gives "a=1"; with one part empty the other is returned alone.
String KPTask::formatVariableDescription(const String& name, const String& defaultValue)
{
    if (!name.isEmpty() && !defaultValue.isEmpty())
        return format("%@=%@", { name, defaultValue });
    return name.isEmpty() ? defaultValue : name;
}

// The name goes in a variable tag and the default in brackets behind it: "n" with the number 5
// gives "<var>n</var> (<num>5</num>)". Text defaults are also put in quotes. The arguments are
// inserted as they are, so a "<" in them must be encoded by the caller.
String KPTask::taggedFormatVariableDescription(const String& name, const String& defaultValue, bool isNumber)
{
    String taggedDefault;
    if (!defaultValue.isEmpty())
        taggedDefault = isNumber ? format("<num>%@</num>", { defaultValue }) : format("<text>\"%@\"</text>", { defaultValue });
    // A name of "-" counts as no name, which leaves the default alone, without brackets.
    if (!name.isEmpty() && name != "-") {
        String variable = format("<var>%@</var>", { name });
        return taggedDefault.isNull() ? variable : format("%@ (%@)", { variable, taggedDefault });
    }
    return taggedDefault.isNull() ? String::empty() : taggedDefault;
}

// A title set on the task wins, with its macros expanded when there is an action context. Without
// one the title is made from the output variable, if useDisplayTitleFromVariable() allows it.
String KPTask::displayTitle() const
{
    String title;
    if (m_title.isEmpty()) {
        String variable = KPAction::variableNameForString(cleanLocalOutVariable());
        if (!variable.isEmpty() && useDisplayTitleFromVariable())
            title = displayTitleFromVariable(variable);
    } else if (auto context = actionContext()) {
        title = context->expandMacro(m_title, true);
    } else {
        title = m_title;
    }
    // This catches both a task with no usable title and a title whose macros expand to nothing.
    return title.isEmpty() ? defaultTitle() : title;
}

// Turns a variable name into a title. For "x:myFileName" the part after the colon is split into
// "my File Name" and capitalized to "My File Name".
String KPTask::displayTitleFromVariable(const String& variable)
{
    String name = KPAction::variableNameForString(variable);
    if (name.isNull())
        return {};
    int32_t colon = name.find(u':');
    if (colon >= 0)
        name = name.substring(colon + 1);
    StringBuilder spaced;
    auto units = name.view();
    for (size_t i = 0; i < units.size(); ++i) {
        // A space goes in only where an upper-case letter follows a lower-case one. "pdfURL" is
        // split once and ends as "Pdf Url", while "page2Text" is not split, since a digit is not
        // lower case, and ends as "Page2text".
        if (i && isUpperCaseLetter(units[i]) && isLowerCaseLetter(units[i - 1]))
            spaced.append(u' ');
        spaced.append(units[i]);
    }
    return capitalizedTitleWords(spaced.toString());
}

// The way back from a title to a name: "My File Name" is joined to "MyFileName" and its first
// letter lowered, giving "myFileName". Capitals inside words are lost on the way, so "PDF File"
// gives "pdfFile".
String KPTask::variableFromDisplayTitle(const String& title)
{
    if (title.isEmpty())
        return String::empty();
    String joined = capitalizedTitleWords(title).replaceAll(" ", "");
    // A title of spaces alone leaves nothing after joining, so there is no first letter to put
    // back.
    if (joined.isEmpty())
        return joined;
    return title.substring(0, 1).lowercased() + joined.substring(1);
}

// Builds the form's groups on first use. The result is never null, which the methods below rely on
// when they dereference it unchecked.
const RefPtr<Array>& KPTask::propertyDescriptors()
{
    if (!m_propertyDescriptors)
        obtainPropertyDescriptors();
    // An empty array takes the place of groups that were not obtained, so the next call does not
    // try again.
    if (!m_propertyDescriptors)
        m_propertyDescriptors = Array::create();
    return m_propertyDescriptors;
}

void KPTask::setPropertyDescriptors(RefPtr<Array> groups)
{
    m_propertyDescriptors = std::move(groups);
    // The index by name is derived from the groups, so it must not outlive them; the next lookup
    // builds it from the new ones.
    m_propertyDescriptorsByName = nullptr;
}

void KPTask::obtainPropertyDescriptors()
{
    auto groups = Array::create();
    for (auto& group : KPFormTable::build(*this))
        groups->append(std::move(group));
    setPropertyDescriptors(std::move(groups));
}

// The first lookup walks the groups and fills an index that later lookups share. Whatever adds,
// moves or removes descriptors must clear m_propertyDescriptorsByName, as the methods below do, or
// lookups go on answering from the old form.
RefPtr<KPPropertyDescriptor> KPTask::propertyDescriptorByName(const String& name)
{
    if (!m_propertyDescriptorsByName) {
        auto index = Dictionary::create();
        for (const auto& element : *propertyDescriptors()) {
            auto* group = element.as<KPPropertyDescriptorGroup>();
            if (!group)
                continue;
            for (const auto& item : *group->propertyDescriptors()) {
                if (auto* descriptor = item.as<KPPropertyDescriptor>())
                    index->set(descriptor->name(), item);
            }
        }
        m_propertyDescriptorsByName = std::move(index);
    }
    return m_propertyDescriptorsByName->get(name).as<KPPropertyDescriptor>();
}

void KPTask::appendPropertyDescriptors(const Array& groups)
{
    propertyDescriptors()->appendAll(groups);
    m_propertyDescriptorsByName = nullptr;
}

void KPTask::insertPropertyDescriptors(const Array& groups, size_t index)
{
    auto& list = *propertyDescriptors();
    // An index past the end is cut to the count, so it appends. Counting up keeps the given order:
    // x and y inserted at 1 into a, b give a, x, y, b.
    size_t at = std::min(index, list.count());
    for (const auto& group : groups)
        list.insert(group, at++);
    m_propertyDescriptorsByName = nullptr;
}

void KPTask::appendPropertyDescriptors(const Array& descriptors, KPPropertyDescriptorGroup& group)
{
    insertPropertyDescriptors(descriptors, group, group.propertyDescriptors()->count());
}

void KPTask::insertPropertyDescriptors(const Array& descriptors, KPPropertyDescriptorGroup& group, size_t index)
{
    // The change is made on a copy and handed back through the setter, so the group's current
    // array is not altered while it may be in use.
    auto list = group.propertyDescriptors()->mutableCopy();
    size_t at = std::min(index, list->count());
    for (const auto& descriptor : descriptors)
        list->insert(descriptor, at++);
    group.setPropertyDescriptors(std::move(list));
    m_propertyDescriptorsByName = nullptr;
}

void KPTask::removePropertyDescriptor(const KPPropertyDescriptor& descriptor, KPPropertyDescriptorGroup& group)
{
    group.removePropertyDescriptor(descriptor);
    m_propertyDescriptorsByName = nullptr;
}

// The task's UID is added so that the same property name in two tasks gives two different names.
String KPTask::composeUniquePropertyName(const String& name) const
{
    return format("%@-%@", { name, taskUID() });
}
