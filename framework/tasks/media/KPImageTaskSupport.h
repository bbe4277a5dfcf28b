#pragma once

#include "engine/KPTaskResult.h"
#include "runtime/Value.h"
#include <functional>

namespace Orvex {
class Array;
class Image;
class Object;
class Dictionary;
} // namespace Orvex

class KPImageValueHolder;
class KPPropertyEditor;
class KPRuntimeActionContext;
class KPTask;
class KPVariableClass;

// What the image tasks share: their input as a list, copies of holders they change, and the two
// shapes of the metadata tasks (read something of each image; change each image from a list of data).
namespace KPImageTaskSupport {

// The editor of an animated GIF's loop count: a stepper from 0 to 10 whose 0 reads "⟳" (for ever).
Orvex::RefPtr<KPPropertyEditor> loopCountStepper(Orvex::Object& owner);

// A list unchanged, any other value as a list of one, nothing as an empty list.
Orvex::RefPtr<Orvex::Array> listOfValue(const Orvex::Value&);
// A copy in which every list and map, at any depth, is a new mutable one; other values are shared.
Orvex::Value deepMutableCopy(const Orvex::Value&);
// A holder of its own identity with the same bytes, store type, metadata and auxiliary data, so that
// changing it leaves the original and its file as they were; null when the holder has no image.
Orvex::RefPtr<KPImageValueHolder> copyOfHolder(const KPImageValueHolder&);
// An image holder is copied before a change; other values are made anew by the change itself.
Orvex::Value valueToChange(const Orvex::Value&);
// The metadata without what describes the pixel geometry (sizes, orientation), which a new image of
// other pixels must not claim; null without metadata.
Orvex::RefPtr<Orvex::Dictionary> metadataWithoutGeometry(const Orvex::Dictionary*);
// The store type of the image bytes a value names or holds (a readable file, a file link, bytes, a data
// holder): 1 PNG, 2 GIF, 3 HEIF, else 0.
int64_t storeTypeOfBytes(const Orvex::Value&);
// What an image task outputs for the image it made from a value: for an image holder a new holder of
// the same store type carrying its metadata less the geometry; for bytes of a format other than JPEG
// a holder of that format; else the image.
Orvex::Value resultForSource(const Orvex::Value& source, const Orvex::RefPtr<Orvex::Image>&);
// Each value of the task's input variables that is an image or an image holder, with its image.
using ImageVisitor = std::function<bool(const Orvex::Value& source, const Orvex::RefPtr<Orvex::Image>&)>;
void iterateImages(KPTask&, const ImageVisitor&, bool loadImages);

// Whether the value is a map with entries.
bool isNonEmptyDictionary(const Orvex::Value&);
// The maps of a value: a map alone, the maps of a list in order, else none.
Orvex::RefPtr<Orvex::Array> dictionariesOf(const Orvex::Value&);

// The reading tasks: the reader's answer for each image (the null object where it gave nothing) for a
// list, the answer itself for one image. A mandatory task fails with its message when no image gave
// anything. `found` says whether an answer counts as something. `finish` sees the output before it is
// written (Get Photos Location looks up addresses there).
struct Reader {
    std::function<Orvex::Value(const Orvex::Value&)> read;
    std::function<bool(const Orvex::Value&)> found;
    std::function<Orvex::Value(const Orvex::Value& output, bool single)> finish;
};
KPTaskResult performReading(KPTask&, KPRuntimeActionContext&, const Reader&);

// The writing tasks: image number i gets `dataAt(i)`; an image without data passes as it came, the
// others are changed (holders as copies); the result is written as a list.
using Change = std::function<Orvex::Value(const Orvex::Value& image, const Orvex::Value& data)>;
KPTaskResult performChanging(
    KPTask&, KPRuntimeActionContext&, const std::function<Orvex::Value(size_t index)>& dataAt, const Change&);
// Image number i gets map number i of the variable's maps.
KPTaskResult performChangingFromMaps(KPTask&, KPRuntimeActionContext&, const Orvex::String& variable, const Change&);

// The output of the writing tasks, a list of images.
Orvex::RefPtr<KPVariableClass> imageListType();
// The variable tagged, or "NONE" tagged as an error when no variable is named.
Orvex::String taggedVariableOrNone(const Orvex::String& variable);

} // namespace KPImageTaskSupport
