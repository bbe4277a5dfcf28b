// KPTask's walk over the values of its variables, shared by the tasks that take files, links or images.

#include "engine/KPTask.h"

#include "fs/Paths.h"
#include "image/Image.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

namespace {

String typeForText(const String& text, bool returnDataType)
{
    return returnDataType ? NSStringExtended::utiForText(text) : NSStringExtended::mimeTypeForText(text);
}

} // namespace

// Walks the values of a comma-separated list of variables. The visitor returns false to stop; that
// false is passed up through all three methods, and true means that the walk reached its end, even
// if nothing was visited.
bool KPTask::iterateValues(const ValueVisitor& visitor, const String& variableNames, bool loadImages,
    const Size* thumbnailSize, bool returnDataType)
{
    if (variableNames.isEmpty())
        return true;
    for (const auto& name : variableNames.split(",")) {
        Value value = valueForVariable(name);
        // A variable without a value is passed over and does not end the walk.
        if (!value)
            continue;
        if (!iterateValuesForValue(visitor, value, loadImages, thumbnailSize, returnDataType))
            return false;
    }
    return true;
}

// Opens one level of container only: elements go to iterateValueForValue(), which does not open
// them, so an array inside an array is treated as a single value. Of a dictionary the values are
// visited and the keys are not passed on.
bool KPTask::iterateValuesForValue(const ValueVisitor& visitor, const Value& value, bool loadImages,
    const Size* thumbnailSize, bool returnDataType)
{
    if (auto* array = value.asArray()) {
        for (const auto& element : *array) {
            if (!iterateValueForValue(visitor, element, loadImages, thumbnailSize, returnDataType))
                return false;
        }
        return true;
    }
    if (auto* dictionary = value.asDictionary()) {
        for (const auto& entry : *dictionary) {
            if (!iterateValueForValue(visitor, entry.second, loadImages, thumbnailSize, returnDataType))
                return false;
        }
        return true;
    }
    return iterateValueForValue(visitor, value, loadImages, thumbnailSize, returnDataType);
}

bool KPTask::iterateValueForValue(const ValueVisitor& visitor, const Value& value, bool loadImages,
    const Size* thumbnailSize, bool returnDataType)
{
    if (loadImages) {
        RefPtr<Image> image = UIImageExtended::imageWithValue(value);
        // Only an image loaded from some other form is fitted to the thumbnail size; a value that
        // already is an Image keeps its own.
        if (image && thumbnailSize && !value.as<Image>())
            image = UIImageExtended::resizeImageToFit(image, *thumbnailSize, 2);
        // The visitor is called even when no image could be made, then with a null value, so it
        // must check for that.
        return visitor(image ? Value(image) : Value(), returnDataType ? String("public.image") : String("image"));
    }
    if (value.isString()) {
        String text = value.string();
        // The file test comes before the link test, because text that names a file might also
        // parse as a URL.
        if (Paths::isReadableNamedFile(text)) {
            String type = returnDataType ? NSStringExtended::utiForPath(text) : NSStringExtended::mimeTypeForPath(text);
            return visitor(value, type);
        }
        auto link = URL::create(text);
        // Text that is neither a readable file nor a link is skipped; returning true lets the walk
        // go on.
        if (!link)
            return true;
        return visitor(Value(link), typeForText(text, returnDataType));
    }
    if (auto* link = value.as<URL>())
        return visitor(value, typeForText(link->absoluteString(), returnDataType));
    // Other values are passed on as they are, with no type.
    return visitor(value, String());
}
