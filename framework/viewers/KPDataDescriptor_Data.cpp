/*
 * Presents binary values, which are either raw data or a holder that adds a name, a MIME type and
 * metadata. The virtual nsData and uti hide that difference, so a subclass can accept further
 * kinds of value. The subtitle joins type and size, while previewing breaks the value into parts
 * and hands them to previewList.
 */
#include "viewers/KPDataDescriptor_Data.h"

#include "image/ImageCodec.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/NSDataExtended.h"
#include <cstdio>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Data)

String KPDataDescriptor_Data::formatDataSize(int64_t bytes)
{
    if (!bytes)
        return {};
    float size = static_cast<float>(bytes);
    const char* unit = "B";
    // Each unit takes over at 500 of the one below, not at 1024, so values under one appear. For
    // example, 600 bytes is below 512000 but not below 500, is divided by 1024 and reads "0.59
    // KB".
    if (bytes >= 524288000) {
        size /= 1073741824.0f;
        unit = "GB";
    } else if (bytes >= 512000) {
        size /= 1048576.0f;
        unit = "MB";
    } else if (bytes >= 500) {
        size /= 1024.0f;
        unit = "KB";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(size), unit);
    return String::fromUTF8(text);
}

RefPtr<Data> KPDataDescriptor_Data::nsData(const Value& value)
{
    if (auto* data = value.as<Data>())
        return data;
    if (auto* holder = value.as<KPDataValueHolder>())
        return holder->data();
    return nullptr;
}

String KPDataDescriptor_Data::uti(const Value& value)
{
    if (auto* holder = value.as<KPDataValueHolder>())
        return holder->uti();
    return {};
}

const ClassInfo& KPDataDescriptor_Data::dataClass() const
{
    return KPDataValueHolder::staticClass();
}

String KPDataDescriptor_Data::titleForData(const Value& value)
{
    if (auto* holder = value.as<KPDataValueHolder>(); holder && !holder->name().isEmpty())
        return holder->name();
    return "Data";
}

String KPDataDescriptor_Data::subTitleForData(const Value& value)
{
    int64_t size = 0;
    String type;
    if (auto* holder = value.as<KPDataValueHolder>()) {
        RefPtr<Data> data = holder->data();
        size = data ? static_cast<int64_t>(data->length()) : 0;
        type = holder->mimeType();
    } else if (auto* data = value.as<Data>()) {
        size = static_cast<int64_t>(data->length());
    }
    String sizeText = formatDataSize(size);
    // Raw data has no MIME type and shows its size alone; a holder of 2048 bytes typed image/png
    // reads "image/png, 2.00 KB".
    if (type.isEmpty())
        return sizeText;
    return format("%@, %@", { type, sizeText });
}

RefPtr<Image> KPDataDescriptor_Data::thumbnailForData(const Value&)
{
    return KPBundleImage::named("box");
}

RefPtr<Array> KPDataDescriptor_Data::previewParts(const Value& value)
{
    auto parts = Array::create();
    RefPtr<Data> data = nsData(value);
    if (auto* holder = value.as<KPDataValueHolder>()) {
        // The quick look flag is set on a clone, so the caller's holder keeps its own setting.
        auto preview = Value(holder->clone()).asRef<KPDataValueHolder>();
        if (preview) {
            preview->setQuickLook(true);
            parts->append(Value(preview));
        }
        if (auto metadata = holder->metadata(); metadata && metadata->count())
            parts->append(Value(KPDictionaryEntry::entryWithKey("Metadata", Value(metadata))));
    } else if (data) {
        // Only raw data is tried as an image here; bytes that do not decode add no part.
        if (RefPtr<Image> image = ImageCodec::decode(std::span<const uint8_t>(data->bytes(), data->length())))
            parts->append(Value(image));
    }
    if (data) {
        String text = NSDataExtended::asString(*data);
        // JSON is tried only when the bytes gave some text, so a JSON part always follows a text
        // part.
        if (!text.isEmpty()) {
            parts->append(Value(KPDictionaryEntry::entryWithKey("As Text", Value(text))));
            if (Value json = NSDataExtended::asJSON(*data))
                parts->append(Value(KPDictionaryEntry::entryWithKey("As JSON", json)));
        }
    }
    return parts;
}

void KPDataDescriptor_Data::previewData(const Value& value, const String&, ViewController* parent)
{
    // An exception raised while building or showing the parts is logged and goes no further; the
    // caller is not told.
    try {
        previewList(*previewParts(value), parent, titleForData(value));
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}
