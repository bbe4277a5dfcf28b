/*
 * Gives the image tasks their common path from input variable to output variable. performReading
 * and performChanging each take the raw input, hand it element by element to a function of the
 * caller, and write what comes back to the task's output variable. Before a change, valueToChange
 * swaps a holder for a deep copy, so that the values in the input variable stay as they were.
 * iterateImages instead walks several named variables and leaves the output to its visitor, which
 * can build it with resultForSource. No state is kept between calls; everything travels in the
 * arguments.
 */
#include "tasks/media/KPImageTaskSupport.h"
#include "forms/KPPropertyEditor_Stepper.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "utilities/KPDataValueHolder.h"
#include "image/Image.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <fstream>

using namespace Orvex;

RefPtr<KPPropertyEditor> KPImageTaskSupport::loopCountStepper(Object&)
{
    auto stepper = KPPropertyEditor_Stepper::stepperWithMinValue(0, 10, 1);
    stepper->setStepValueNamesMap(Dictionary::create({ { Value(0), Value(String("\u27F3")) } }));
    return stepper;
}

RefPtr<Array> KPImageTaskSupport::listOfValue(const Value& value)
{
    // The caller gets the very same array, not a copy, so it must only read it; appending would
    // alter the variable's own value.
    if (auto* list = value.as<Array>())
        return list;
    auto items = Array::create();
    // An unset value and the null object both give an empty list, so a loop over the result simply
    // does nothing.
    if (value && !value.isNull())
        items->append(value);
    return items;
}

Value KPImageTaskSupport::deepMutableCopy(const Value& value)
{
    // Order and keys are kept, and each nested container is copied by a further call. What is
    // neither list nor map, such as a block of bytes, is shared by both copies.
    if (auto* list = value.as<Array>()) {
        auto copy = Array::create();
        for (const Value& item : list->items())
            copy->append(deepMutableCopy(item));
        return Value(copy);
    }
    if (auto* map = value.as<Dictionary>()) {
        auto copy = Dictionary::create();
        for (const auto& [key, item] : map->entries())
            copy->set(key, deepMutableCopy(item));
        return Value(copy);
    }
    return value;
}

RefPtr<KPImageValueHolder> KPImageTaskSupport::copyOfHolder(const KPImageValueHolder& holder)
{
    int64_t storeType = holder.imageStoreType();
    RefPtr<KPImageValueHolder> copy;
    // The encoded bytes come first, so that the copy keeps them together with their type. The
    // image is used only when the holder has no bytes.
    if (RefPtr<Data> bytes = holder.imageData())
        copy = KPImageValueHolder::holderWithImageData(bytes, holder.uti(), storeType);
    else if (RefPtr<Image> image = holder.image())
        copy = KPImageValueHolder::holderWithImage(image, storeType);
    if (!copy)
        return nullptr;
    copy->setImageStoreType(storeType);
    copy->setName(holder.name());
    // These maps are copied at every depth because a change may edit a nested map in place. With a
    // shallow copy, that edit would show in the original holder too.
    if (RefPtr<Dictionary> metadata = holder.metadata())
        copy->setMetadata(deepMutableCopy(Value(metadata)).asRef<Dictionary>());
    if (RefPtr<Dictionary> disparity = holder.disparityData())
        copy->setDisparityData(deepMutableCopy(Value(disparity)).asRef<Dictionary>());
    if (RefPtr<Dictionary> matte = holder.matteData())
        copy->setMatteData(deepMutableCopy(Value(matte)).asRef<Dictionary>());
    return copy;
}

Value KPImageTaskSupport::valueToChange(const Value& value)
{
    if (auto* holder = value.as<KPImageValueHolder>()) {
        // A holder with neither bytes nor image cannot be copied and is passed on as itself.
        if (auto copy = copyOfHolder(*holder))
            return Value(copy);
    }
    return value;
}

bool KPImageTaskSupport::isNonEmptyDictionary(const Value& value)
{
    auto* map = value.as<Dictionary>();
    return map && map->count() > 0;
}

RefPtr<Array> KPImageTaskSupport::dictionariesOf(const Value& value)
{
    auto maps = Array::create();
    if (value.as<Dictionary>()) {
        maps->append(value);
    } else if (auto* list = value.as<Array>()) {
        // Items that are not maps are dropped and later maps move up: from map A, a text and map
        // B, index 1 gives B. performChangingFromMaps pairs by that new index, so the second image
        // gets B.
        for (const Value& item : list->items()) {
            if (item.as<Dictionary>())
                maps->append(item);
        }
    }
    return maps;
}

KPTaskResult KPImageTaskSupport::performReading(KPTask& task, KPRuntimeActionContext& run, const Reader& reader)
{
    // Success is set before reading, and the last line returns what run holds by then. A read or
    // finish function can therefore still report another result through run.
    run.setTaskResult(KPTaskResult::Success);
    Value input = task.rawValueForInVariable();
    Value output;
    bool anything = false;
    // Whatever is not a list is read as one item, an unset value included, so read must cope with
    // that.
    bool single = !input.as<Array>();
    if (!single) {
        auto entries = Array::create();
        for (const Value& item : input.as<Array>()->items()) {
            Value answer = reader.read(item);
            anything = anything || (answer && reader.found(answer));
            // The null object holds the place of an image without an answer, so positions match
            // the input: if only the second of three images answers, the list is null, answer,
            // null.
            entries->append(answer ? answer : Value::null());
        }
        output = Value(entries);
    } else {
        output = reader.read(input);
        anything = output && reader.found(output);
    }
    // An empty list also counts as nothing found. The task fails here before the output variable
    // is written, so that variable keeps its earlier value.
    if (task.mandatory() && !anything) {
        task.showMandatoryMessageAndWait();
        run.setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    // With nothing found, finish is skipped and the output is written as read.
    if (reader.finish && anything)
        output = reader.finish(output, single);
    task.setValueForOutVariable(output);
    return run.taskResult();
}

KPTaskResult KPImageTaskSupport::performChanging(
    KPTask& task, KPRuntimeActionContext& run, const std::function<Value(size_t)>& dataAt, const Change& change)
{
    auto changed = Array::create();
    size_t index = 0;
    RefPtr<Array> items = listOfValue(task.rawValueForInVariable());
    for (const Value& item : items->items()) {
        // The index advances for each item, with or without data, so image 2 is paired with data 2
        // even when image 1 had none.
        Value entry = dataAt(index++);
        // Without data the item itself goes to the output, uncopied. If change returns an empty
        // value the image is left out, and the output is then shorter than the input.
        Value result = entry ? change(valueToChange(item), entry) : item;
        if (result)
            changed->append(result);
    }

    task.setValueForOutVariable(Value(changed));
    run.setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}

KPTaskResult KPImageTaskSupport::performChangingFromMaps(
    KPTask& task, KPRuntimeActionContext& run, const String& variable, const Change& change)
{
    // The maps are gathered once, before any image is changed, and the lambda holds a reference
    // that keeps the list alive while performChanging asks for its entries.
    auto maps = dictionariesOf(variable.isEmpty() ? Value() : task.valueForVariable(variable));
    return performChanging(task, run, [maps](size_t index) { return maps->at(index); }, change);
}

RefPtr<KPVariableClass> KPImageTaskSupport::imageListType()
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Image::staticClass());
}

String KPImageTaskSupport::taggedVariableOrNone(const String& variable)
{
    return variable.isEmpty() ? KPTask::taggedError(Value(String("NONE"))) : KPTask::taggedVariable(Value(variable));
}

RefPtr<Dictionary> KPImageTaskSupport::metadataWithoutGeometry(const Dictionary* metadata)
{
    if (!metadata)
        return nullptr;
    // The const is cast away only to wrap the map in a Value. The copy reads it, and all removals
    // below act on the copy.
    RefPtr<Dictionary> copy = deepMutableCopy(Value(RefPtr<Dictionary>(const_cast<Dictionary*>(metadata)))).asRef<Dictionary>();
    for (const char* key : { "PixelWidth", "PixelHeight", "Orientation" })
        copy->remove(key);
    // The nested maps are new as well, so their keys can be removed in place without touching the
    // source and without setting the map again.
    if (auto* tiff = copy->get("{TIFF}").asDictionary()) {
        for (const char* key : { "Orientation", "ImageWidth", "ImageLength" })
            tiff->remove(key);
    }
    if (auto* exif = copy->get("{Exif}").asDictionary()) {
        for (const char* key : { "PixelXDimension", "PixelYDimension", "SubjectArea" })
            exif->remove(key);
    }
    return copy;
}

int64_t KPImageTaskSupport::storeTypeOfBytes(const Value& source)
{
    RefPtr<Data> head;
    if (auto* data = source.as<Data>())
        head = RefPtr<Data>(data);
    else if (auto* holder = source.as<KPDataValueHolder>())
        head = holder->data();
    else {
        // A link that is not a file link leaves the path empty, so nothing is fetched from the
        // net.
        String path = source.isString() ? source.string() : String();
        if (auto* link = source.as<URL>(); link && link->isFileURL())
            path = link->path();
        if (!Paths::isReadableNamedFile(path))
            return 0;
        // The format shows in the first bytes.
        std::ifstream stream(path.utf8(), std::ios::binary);
        std::string bytes(64, '\0');
        stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file shorter than 64 bytes is cut to what was read: 10 bytes stay 10, and no padding
        // zeros reach the format test.
        bytes.resize(static_cast<size_t>(stream.gcount()));
        head = Data::create(std::string_view(bytes));
    }
    if (!head)
        return 0;
    switch (ImageCodec::formatOf(head->span())) {
    case ImageFormat::PNG:
        return 1;
    case ImageFormat::GIF:
        return 2;
    case ImageFormat::HEIF:
        return 3;
    // JPEG and unknown formats both end as 0, which resultForSource takes as leave to return the
    // bare image.
    default:
        return 0;
    }
}

Value KPImageTaskSupport::resultForSource(const Value& source, const RefPtr<Image>& image)
{
    if (!image)
        return {};
    auto* holder = source.as<KPImageValueHolder>();
    if (!holder) {
        // A plain image is stored as JPEG: an image read from bytes of another format keeps it in a holder.
        int64_t storeType = storeTypeOfBytes(source);
        return storeType > 0 ? Value(KPImageValueHolder::holderWithImage(image, storeType)) : Value(image);
    }
    auto made = KPImageValueHolder::holderWithImage(image, holder->imageStoreType());
    RefPtr<Dictionary> metadata = holder->metadata();
    // The stripped metadata is a deep copy, so the source holder keeps its own sizes and
    // orientation.
    if (metadata && metadata->count())
        made->setMetadata(metadataWithoutGeometry(metadata.get()));
    return Value(made);
}

void KPImageTaskSupport::iterateImages(KPTask& task, const ImageVisitor& visit, bool loadImages)
{
    // The engine's step makes each element an image; the element itself is kept here, so that a
    // holder's store type and metadata reach the result. Texts are read as files only, never fetched.
    auto element = [&](const Value& source) {
        if (!loadImages && !source.as<Image>() && !source.as<KPImageValueHolder>())
            return true;
        return KPTask::iterateValueForValue(
            [&](const Value& image, const String&) { return !image || visit(source, image.asRef<Image>()); }, source,
            true, nullptr, false);
    };
    String names = task.inVariable();
    if (names.isEmpty())
        return;
    for (const auto& name : names.split(",")) {
        Value value = task.valueForVariable(name);
        if (auto* list = value.asArray()) {
            for (const Value& item : list->items()) {
                // Returning, rather than breaking out of the loop, also leaves out the variables
                // still to come.
                if (!element(item))
                    return;
            }
        } else if (auto* map = value.asDictionary()) {
            // Only the values of a map are visited; its keys are ignored.
            for (const auto& entry : map->entries()) {
                if (!element(entry.second))
                    return;
            }
        } else if (value && !element(value)) {
            return;
        }
    }
}
