/*
 * Presents an HTML element as a row and, on preview, as a list of its parts. The preview takes its
 * heading from titleForData and its rows from previewParts, where each row is a key paired with a
 * value.
 */
#include "viewers/KPDataDescriptor_HTMLElement.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/KPHTMLElement.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_HTMLElement)

RefPtr<Array> KPDataDescriptor_HTMLElement::previewParts(const KPHTMLElement& element)
{
    // Rows appear in the order of the add calls, with no sorting afterwards, so a new key has to
    // be inserted at its alphabetical place. Empty texts, empty collections and a null first text
    // child get no row; an element with only a tag name gives the single row "Tag Name".
    auto parts = Array::create();
    auto add = [&](const char* key, const Value& value) {
        parts->append(Value(KPDictionaryEntry::entryWithKey(key, value)));
    };
    // Already in the order of their keys.
    if (auto attributes = element.attributes(); attributes && attributes->count())
        add("Attributes", Value(attributes));
    if (auto children = element.children(); children && children->count())
        add("Children", Value(children));
    if (auto firstText = element.firstTextChild())
        add("First Text Child", Value(firstText));
    if (String inner = element.innerHTML(); !inner.isEmpty())
        add("Inner HTML", inner);
    if (!element.raw().isEmpty())
        add("Raw", element.raw());
    if (!element.tagName().isEmpty())
        add("Tag Name", element.tagName());
    if (String text = element.text(); !text.isEmpty())
        add("Text", text);
    return parts;
}

const ClassInfo& KPDataDescriptor_HTMLElement::dataClass() const
{
    return KPHTMLElement::staticClass();
}

String KPDataDescriptor_HTMLElement::titleForData(const Value& value)
{
    auto* element = value.as<KPHTMLElement>();
    if (!element)
        return {};
    // Raw HTML made only of spaces and tabs counts as empty, so the tag name is used; "  <br> " is
    // titled "<br>".
    String raw = NSStringExtended::trimSpacesAndTabs(element->raw());
    return raw.isEmpty() ? element->tagName() : raw;
}

RefPtr<Image> KPDataDescriptor_HTMLElement::thumbnailForData(const Value&)
{
    return KPBundleImage::named("globe");
}

void KPDataDescriptor_HTMLElement::previewData(const Value& value, const String&, ViewController* parent)
{
    auto* element = value.as<KPHTMLElement>();
    if (!element)
        return;
    // An exception of this type raised while the parts are gathered or shown is logged and goes no
    // further, so the caller carries on as if the preview had returned normally.
    try {
        previewList(*previewParts(*element), parent, titleForData(value));
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}
