/*
 * Shows a name and its value as two lines of text and hands making and editing to the current
 * named-value editor. createData and editData both go through editNamedValue, where a null pair
 * selects the "New" title, and the editor's result comes back through namedValueEditorFinished.
 * editData keeps the index in m_dataIndex until then, so one descriptor tracks one edit at a time.
 * Plain titles come from the title format and the default name; styled ones are null unless a
 * block has been set.
 */
#include "viewers/KPDataDescriptor_NamedValue.h"

#include "viewers/KPTextViewController.h"
#include "viewers/KPValueEditorScreens.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "text/AttributedString.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringAttributed.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_NamedValue)

String KPDataDescriptor_NamedValue::formatTitleMarkup(const KPNamedValue& namedValue, const String& defaultName, const String& defaultType)
{
    String type = KPAction::variableTypeForString(namedValue.name());
    if (type.isEmpty())
        type = defaultType;
    String name = KPAction::variableNameForString(namedValue.name());
    if (name.isEmpty())
        name = defaultName;
    // Tested after the default type was filled in, so the short form appears only when neither the
    // name nor the default gives a type. Apart from the tags, a variable count of type int reads
    // "count:: int =".
    if (!type.isEmpty())
        return format("%@%@ %@ =", { NSStringAttributed::taggedVariable(Value(name)), String("::"), NSStringAttributed::taggedType(Value(type)) });
    return format("%@ =", { NSStringAttributed::taggedVariable(Value(name)) });
}

KPDataDescriptor_NamedValue::FormatBlock KPDataDescriptor_NamedValue::createFormatAttributedTitleForVariable(
    const String& defaultName, const String& defaultType)
{
    // Both defaults are captured by value, because the block is run after this call has returned
    // and its arguments may be gone.
    return [defaultName, defaultType](const KPNamedValue& namedValue) {
        return NSStringAttributed::attributedStringForString(formatTitleMarkup(namedValue, defaultName, defaultType));
    };
}

String KPDataDescriptor_NamedValue::titleFormat() const
{
    return m_titleFormat.isEmpty() ? String("%@ = ") : m_titleFormat;
}

const ClassInfo& KPDataDescriptor_NamedValue::dataClass() const
{
    return KPNamedValue::staticClass();
}

String KPDataDescriptor_NamedValue::titleForData(const Value& value)
{
    auto* namedValue = value.as<KPNamedValue>();
    String name = namedValue ? namedValue->name() : String();
    // An unset default name is null and becomes an empty string before it reaches format. With the
    // default name Key and no title format set, a pair without a name reads "Key = ".
    if (name.isEmpty())
        name = m_defaultName.isNull() ? String::empty() : m_defaultName;
    return format(titleFormat(), { name });
}

String KPDataDescriptor_NamedValue::subTitleForData(const Value& value)
{
    auto* namedValue = value.as<KPNamedValue>();
    return namedValue ? namedValue->value() : String();
}

RefPtr<AttributedString> KPDataDescriptor_NamedValue::attributedTitleForData(const Value& value)
{
    auto* namedValue = value.as<KPNamedValue>();
    return namedValue && m_formatAttributedTitle ? m_formatAttributedTitle(*namedValue) : nullptr;
}

RefPtr<AttributedString> KPDataDescriptor_NamedValue::attributedSubTitleForData(const Value& value)
{
    auto* namedValue = value.as<KPNamedValue>();
    return namedValue && m_formatAttributedSubTitle ? m_formatAttributedSubTitle(*namedValue) : nullptr;
}

void KPDataDescriptor_NamedValue::editNamedValue(KPNamedValue* namedValue, ViewController* parent)
{
    String typeName = dataDescriptorTypeName();
    String verb = namedValue ? "Edit" : "New";
    String title = typeName.isEmpty() ? verb : format("%@ %@", { verb, typeName });
    KPValueEditorScreens::current()->editNamedValue(*this, namedValue, title, parent);
}

void KPDataDescriptor_NamedValue::createData(ViewController* parent)
{
    editNamedValue(nullptr, parent);
}

void KPDataDescriptor_NamedValue::editData(const Value& value, uint64_t index, ViewController* parent)
{
    // Must be stored before the editor opens, since namedValueEditorFinished reads it to say which
    // entry was edited.
    m_dataIndex = index;
    editNamedValue(value.as<KPNamedValue>(), parent);
}

void KPDataDescriptor_NamedValue::namedValueEditorFinished(KPNamedValue* namedValue, bool isNew, bool success)
{
    if (!success)
        return;
    // A new pair has no index, and m_dataIndex may still hold the one of an earlier edit, so only
    // the other branch uses it.
    if (isNew)
        reportCreated(Value(namedValue));
    else
        reportEdited(Value(namedValue), m_dataIndex, true);
}

void KPDataDescriptor_NamedValue::previewData(const Value& value, const String&, ViewController* parent)
{
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(true);
    screen->setDelegate(this);
    // The text is the pair's value alone. The screen is read-only, and this class does nothing
    // when it finishes.
    screen->setText(subTitleForData(value));
    String typeName = dataDescriptorTypeName();
    screen->setTitle(typeName.isEmpty() ? String("View") : format("View %@", { typeName }));
    presentViewController(screen, parent);
}
