/*
 * Models one entry of a choice list, whose shown texts are derived on demand from its name or,
 * failing that, its value. The constructor sends the name through prepareName(), which splits off
 * an icon prefix, while setName() in the header stores the text untouched. Title, subtitle and
 * sort order all start from displayName(), so a change of name or value shows in them at once.
 * Equality follows the value first and the name second.
 */
#include "utilities/KPChoice.h"

#include "model/KPCustomActionIcon.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPChoice,
    b.property<&KPChoice::name, &KPChoice::setName>("name");
    b.property<&KPChoice::value, &KPChoice::setValue>("value");
    b.property<&KPChoice::dataSourceValue, &KPChoice::setDataSourceValue>("dataSourceValue");
    b.property<&KPChoice::displayName>("displayName");
    b.property<&KPChoice::displayTitle>("displayTitle");
    b.property<&KPChoice::displaySubTitle>("displaySubTitle");
    b.property<&KPChoice::dataDescriptorType, &KPChoice::setDataDescriptorType>("dataDescriptorType");
    b.property<&KPChoice::isFolder, &KPChoice::setIsFolder>("isFolder");
    b.property<&KPChoice::isDefault, &KPChoice::setIsDefault>("isDefault");
    b.property<&KPChoice::actionIcon, &KPChoice::setActionIcon>("actionIcon");
    b.property<&KPChoice::isNew, &KPChoice::setIsNew>("isNew");
    b.property<&KPChoice::name>("$choiceName");
    b.property<&KPChoice::value>("$choiceValue");
    b.conforms(KPSerializableProtocols::serializable);
    b.conforms(KPActionIconHolder::protocolName))
// clang-format on

namespace {

// Tells whether a value is too empty to compare by; isEqualToChoice() then falls back to the
// names.
bool isEmptyValue(const Value& value)
{
    return value.isNil() || (value.isString() && value.string().isEmpty());
}

// The platform's copy of a value: containers become unchanging copies, other values are shared.
Value copyOf(const Value& value)
{
    if (auto* array = value.asArray())
        return array->copy();
    if (auto* dictionary = value.asDictionary())
        return dictionary->copy();
    return value;
}

} // namespace

KPChoice::KPChoice(const String& name, Value value)
{
    prepareName(name);
    m_value = std::move(value);
}

RefPtr<KPChoice> KPChoice::choiceWithName(const String& name, Value value)
{
    return make<KPChoice>(name, std::move(value));
}

void KPChoice::prepareName(const String& text)
{
    // The whole text is stored first, so a text without "[" or without a closing "]" stays the
    // complete name, and an icon set earlier is kept.
    m_name = text;
    if (!text.startsWith("["))
        return;
    int32_t close = text.find(u']');
    if (close < 0)
        return;
    // "[star.png] Buy milk" has its "]" at 9: the name becomes "Buy milk" and the 8 characters
    // between the brackets, "star.png", name the icon. "[star.png]" alone leaves an empty name,
    // and displayName() then turns to the value.
    m_name = NSStringExtended::trim(text.substring(close + 1));
    m_actionIcon = KPCustomActionIcon::iconWithFileName(text.substring(1, close - 1), nullptr, nullptr);
}

RefPtr<KPActionIcon> KPChoice::actionIcon() const
{
    return m_actionIcon;
}

void KPChoice::setActionIcon(RefPtr<KPActionIcon> icon)
{
    m_actionIcon = std::move(icon);
}

String KPChoice::displayName() const
{
    if (!m_name.isEmpty())
        return m_name;
    // A value can be absent or hold an explicit null; neither has a text worth showing.
    if (m_value && !m_value.isNull()) {
        String text = m_value.description();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Empty parts are skipped, so "|Red|Large" has the title "Red". A name made of nothing but "|"
// gives null.
String KPChoice::displayTitle() const
{
    for (const auto& part : displayName().split("|")) {
        if (!part.isEmpty())
            return part;
    }
    return {};
}

// Collects the non-empty parts before dropping the first, so that the part left out is the one
// displayTitle() shows: "Tea|Green||Hot" gives "Green Hot".
String KPChoice::displaySubTitle() const
{
    std::vector<String> parts;
    for (const auto& part : displayName().split("|")) {
        if (!part.isEmpty())
            parts.push_back(part);
    }
    if (parts.size() < 2)
        return {};
    StringBuilder text;
    for (size_t index = 1; index < parts.size(); ++index) {
        if (index > 1)
            text.append(u' ');
        text.append(parts[index]);
    }
    return text.toString();
}

// Compares the whole display names, subtitles included, by character code and without regard to
// language: "Zoo" sorts before "apple".
int32_t KPChoice::compare(const Value& other) const
{
    auto* choice = other.as<KPChoice>();
    if (!choice)
        return -1;
    // A choice without a display name sorts as the empty text.
    auto order = displayName().view() <=> choice->displayName().view();
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool KPChoice::isEqualToChoice(const KPChoice* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    // With values 1 and 1, choices named "A" and "B" are equal. If one of the values is an empty
    // text, the names decide and they differ.
    if (!isEmptyValue(m_value) && !isEmptyValue(other->m_value))
        return m_value.isEqual(other->m_value);
    return m_name == other->m_name;
}

bool KPChoice::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToChoice(static_cast<const KPChoice*>(&other));
}

// Equality links choices by value or, where a value is missing, by name: two choices with different
// names and values can each equal a third. No hash finer than a constant agrees with that, so all
// choices hash alike; choice lists are short.
size_t KPChoice::hash() const
{
    return 0x43686f69;
}

// The value goes into the record unserialized, while the icon passes through the serializer with
// the caller's context. The folder and new flags and the descriptor type are not stored.
RefPtr<Dictionary> KPChoice::store(const Value& context) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("name", ValueTraits<String>::toValue(m_name));
    record->set("value", m_value);
    record->set("actionIcon", KPSerializer().serialize(m_actionIcon, context));
    record->set("isDefault", KPSerializer::objectForBoolValue(m_isDefault));
    return record;
}

RefPtr<Object> KPChoice::clone() const
{
    auto copy = make<KPChoice>();
    // Set directly and not through the constructor, which would run prepareName() and strip a
    // bracketed prefix that setName() had left in the name.
    copy->m_name = m_name;
    if (m_value)
        copy->m_value = copyOf(m_value);
    // clone() answers a plain Object, so the result goes through a Value to come back typed as an
    // icon.
    if (m_actionIcon)
        copy->m_actionIcon = Orvex::Value(m_actionIcon->clone()).asRef<KPActionIcon>();
    copy->m_isFolder = m_isFolder;
    copy->m_isNew = m_isNew;
    copy->m_isDefault = m_isDefault;
    copy->m_dataDescriptorType = m_dataDescriptorType;
    return copy;
}
