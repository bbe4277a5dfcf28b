/*
 * Presents a dictionary by its entry count and previews it by converting it to a list of entries
 * for the shared list editor, opened read-only.
 */
#include "viewers/KPDataDescriptor_Dictionary.h"

#include "viewers/KPValueEditorScreens.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/KPDictionaryEntry.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Dictionary)

const ClassInfo& KPDataDescriptor_Dictionary::dataClass() const
{
    return Dictionary::staticClass();
}

String KPDataDescriptor_Dictionary::subTitleForData(const Value& value)
{
    // A value that is no dictionary counts as empty and reads "0 entry(s)".
    auto* dictionary = value.asDictionary();
    return format("%d entry(s)", { static_cast<int64_t>(dictionary ? dictionary->count() : 0) });
}

RefPtr<Image> KPDataDescriptor_Dictionary::thumbnailForData(const Value&)
{
    return KPBundleImage::named("stack-2");
}

void KPDataDescriptor_Dictionary::previewData(const Value& value, const String& dataName, ViewController* parent)
{
    auto* dictionary = value.asDictionary();
    if (!dictionary)
        return;
    KPListEditorRequest request;
    request.list = Value(KPDictionaryEntry::entries(*dictionary));
    // A data name is put before the type, so "Settings" gives "Settings|Map"; without one the
    // title is just "Map".
    request.title = dataName.isEmpty() ? String("Map") : format("%@|Map", { dataName });
    request.parent = parent;
    request.doneButtonTitle = "Resume";
    // The list is built from the dictionary's entries for display, so the editor is opened without
    // editing.
    request.readOnly = true;
    request.accessGranted = KPAction::accessAll();
    KPValueEditorScreens::current()->editList(request);
}
