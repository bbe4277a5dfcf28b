/*
 * Reads the place recorded in each input image's metadata and can add a postal address to each
 * place found. perform() packs the work into three callbacks and hands them to
 * KPImageTaskSupport::performReading: one reads an image, one tells whether the answer counts, and
 * an optional one finishes the output. The address step blocks the run thread on each lookup in
 * turn and changes the location objects in place, so the list it received is also the list it
 * answers with.
 */
#include "tasks/media/KPTask_GetImageLocation.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "location/ReverseGeocoder.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_GetImageLocation,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Photos Location", .taskFunctionName = "getPhotosLocation" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_GetImageLocation::m_obtainAddress>("obtainAddress").form("Obtain Address", KPEditors::boolean()))

RefPtr<KPVariableClass> KPTask_GetImageLocation::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &KPLocation::staticClass());
}

String KPTask_GetImageLocation::descriptionMarkup() const
{
    return format("Get photos(s) location for <var>%@</var> and assign result to <var>%@</var>",
        { Value(inVariableTitle()), Value(outVariableTitle()) });
}

RefPtr<KPLocation> KPTask_GetImageLocation::getLocation(const Value& value) const
{
    RefPtr<Dictionary> metadata = UIImageExtended::imageMetadata(value);
    return KPLocation::locationForMetadata(metadata.get());
}

Value KPTask_GetImageLocation::obtainAddressForLocations(const Value& locations, bool singleLocation)
{
    auto list = KPImageTaskSupport::listOfValue(locations);
    KPShownProgress shown(*this, "Getting Address(s)");
    RefPtr<KPTaskProgress> display = progress();
    size_t index = 0;
    for (const Value& entry : list->items()) {
        ++index;
        RefPtr<KPLocation> location = entry.asRef<KPLocation>();
        // An entry without a location is skipped after the index has moved on, so the progress
        // stays in step: with four entries and the second one empty it shows 0.25, 0.75 and 1.
        if (!location)
            continue;
        // The callback holds its own references to the task and the location, so both stay alive
        // until the lookup has answered.
        RefPtr<KPTask_GetImageLocation> protectedThis(this);
        ReverseGeocoder::reverseGeocode(location->CLLocation(), [protectedThis, location](const ReverseGeocodeResult& result) {
            if (!result.error && !result.placemarks.empty()) {
                if (auto dictionary = result.placemarks.front()->addressDictionary())
                    location->setAddress(KPAddress::addressWithDictionary(*dictionary));
            }
            // Must run on failure too, because wait() below depends on it; a failed or empty
            // lookup just leaves the location without a new address.
            protectedThis->resume();
        });
        wait();
        if (display)
            display->setProgress(float(index) / float(list->count()));
    }
    return singleLocation ? list->first() : Value(list);
}

KPTaskResult KPTask_GetImageLocation::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    KPImageTaskSupport::Reader reader {
        .read = [this](const Value& item) { return Value(getLocation(item)); },
        .found = [](const Value& answer) { return bool(answer.as<KPLocation>()); },
        .finish = {},
    };
    // With the option off, finish stays empty and no geocoding takes place.
    if (m_obtainAddress)
        reader.finish = [this](const Value& output, bool single) { return obtainAddressForLocations(output, single); };
    return KPImageTaskSupport::performReading(*this, *run, reader);
}
