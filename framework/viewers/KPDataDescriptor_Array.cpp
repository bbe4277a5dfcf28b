/*
 * Presents a list by its element count and previews it by filling a request for the list editor
 * screen, which is opened read-only.
 */
#include "viewers/KPDataDescriptor_Array.h"

#include "viewers/KPValueEditorScreens.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Array)

const ClassInfo& KPDataDescriptor_Array::dataClass() const
{
    return Array::staticClass();
}

String KPDataDescriptor_Array::subTitleForData(const Value& value)
{
    auto* list = value.asArray();
    // A value that is not a list counts as 0 elements.
    return format("%d element(s)", { static_cast<int64_t>(list ? list->count() : 0) });
}

RefPtr<Image> KPDataDescriptor_Array::thumbnailForData(const Value&)
{
    return KPBundleImage::named("list");
}

void KPDataDescriptor_Array::previewData(const Value& value, const String& dataName, ViewController* parent)
{
    KPListEditorRequest request;
    request.list = value;
    // A list named "Stops" is titled "Stops|Array"; without a name the title is just "Array".
    request.title = dataName.isEmpty() ? String("Array") : format("%@|Array", { dataName });
    // No delegate is set, since a read-only preview has no result to bring back.
    request.delegate = nullptr;
    request.parent = parent;
    request.doneButtonTitle = "Resume";
    request.readOnly = true;
    request.accessGranted = KPAction::accessAll();
    KPValueEditorScreens::current()->editList(request);
}
