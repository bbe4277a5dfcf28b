/*
 * Presents a key and its value together, borrowing title and subtitle from a presenter chosen for
 * the value and adding the key.
 */
#include "viewers/KPDataDescriptor_DictionaryEntry.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/KPDictionaryEntry.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_DictionaryEntry)

Value KPDataDescriptor_DictionaryEntry::data(const Value& value)
{
    if (auto* entry = value.as<KPDictionaryEntry>())
        return entry->value();
    return value;
}

void KPDataDescriptor_DictionaryEntry::obtainDataDescriptor(const Value& value)
{
    // The presenter is chosen once; later calls keep it, whatever value they bring.
    if (dataDescriptor())
        return;
    auto proxy = obtainDataDescriptorForType(dataDescriptorTypeForData(value));
    setDataDescriptor(proxy);
}

String KPDataDescriptor_DictionaryEntry::titleForData(const Value& value)
{
    auto* entry = value.as<KPDictionaryEntry>();
    String key = entry ? entry->key().description() : String();
    // The base versions are called by name, since the overrides here would add the key again. For
    // key "size", a value titled "Map" with subtitle "3 entry(s)" gives "size" = Map; without a
    // subtitle the title is the bare key.
    String title = KPDataDescriptorProxy::titleForData(value);
    String subtitle = KPDataDescriptorProxy::subTitleForData(value);
    if (!subtitle.isEmpty())
        return format("\"%@\" = %@", { key, title });
    return key;
}

String KPDataDescriptor_DictionaryEntry::subTitleForData(const Value& value)
{
    String subtitle = KPDataDescriptorProxy::subTitleForData(value);
    // The value's title moves down here when it has no subtitle, as titleForData then shows only
    // the key.
    return subtitle.isEmpty() ? KPDataDescriptorProxy::titleForData(value) : subtitle;
}

RefPtr<Image> KPDataDescriptor_DictionaryEntry::thumbnailForData(const Value&)
{
    return KPBundleImage::named("photos");
}
