/*
 * Presents values that have no presenter of their own: a title is looked up under a few common
 * keys, with the flattened description as the last resort. The preview hands the unflattened
 * description to a read-only text screen, so line breaks survive there.
 */
#include "viewers/KPDataDescriptor_Unknown.h"

#include "viewers/KPTextViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Unknown)

namespace {

// Tried in this order, so a value with both "title" and "name" is titled by "title".
constexpr const char* unknownTitleKeys[] = { "displayTitle", "title", "displayName", "name" };

Value keyedValue(const Value& value, const char* key)
{
    // Most values lack some of the keys, and the lookup may throw for those; catching here lets
    // titleForData go on to the next key.
    try {
        return value.valueForKey(key);
    } catch (const Exception&) {
        // A key the value lacks counts as none.
        return {};
    }
}

} // namespace

String KPDataDescriptor_Unknown::textOfValue(const Value& value)
{
    if (!value)
        return {};
    return value.description().replaceAll("\n", " ");
}

String KPDataDescriptor_Unknown::titleForData(const Value& value)
{
    if (auto* dictionary = value.asDictionary()) {
        for (const char* key : unknownTitleKeys) {
            if (Value found = dictionary->get(key))
                return found.description();
        }
        // A dictionary never reaches the keyed lookup below.
        return textOfValue(value);
    }
    if (value.isObject()) {
        for (const char* key : unknownTitleKeys) {
            if (Value found = keyedValue(value, key); found && !found.isNull())
                return found.description();
        }
    }
    return textOfValue(value);
}

RefPtr<Image> KPDataDescriptor_Unknown::thumbnailForData(const Value&)
{
    return KPBundleImage::named("help");
}

// A value with an empty description is refused, as the text screen would have nothing to show.
bool KPDataDescriptor_Unknown::canPreviewData(const Value& value, const Array*)
{
    return value && !value.description().isEmpty();
}

void KPDataDescriptor_Unknown::previewData(const Value& value, const String&, ViewController* parent)
{
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(true);
    screen->setDelegate(this);
    screen->setTitle("View as Text");
    screen->setText(value.description());
    presentViewController(screen, parent);
}
