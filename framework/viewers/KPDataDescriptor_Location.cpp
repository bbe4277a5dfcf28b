/*
 * Describes places and opens the location picker to create, edit or show them. The picker reports
 * to locationViewControllerFinished, which passes a saved place on as created or edited. Apart
 * from that, an observer set up in initWithDataType forwards address notifications to the client
 * until reset clears it. Titles and subtitles share one composing method, so a newly found address
 * shows up in them the next time they are requested.
 */
#include "viewers/KPDataDescriptor_Location.h"

#include "runtime/WeakPtr.h"
#include "viewers/KPLocationViewController.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Location)

String KPDataDescriptor_Location::geoFenceTypeDescription(const KPLocation& location)
{
    if (location.notifyWhenArrive() && location.notifyWhenLeave())
        return "Arrive | Leave";
    if (location.notifyWhenArrive())
        return "Arrive";
    if (location.notifyWhenLeave())
        return "Leave";
    return String::empty();
}

RefPtr<Array> KPDataDescriptor_Location::composeTitleAndSubTitleForLocation(const KPLocation& location)
{
    // Name and address are optional, but the coordinates are added in every case, so the list has
    // at least one part. A place with neither name nor address is therefore titled by its
    // coordinates, starting with "@".
    auto parts = Array::create();
    if (NSStringExtended::notEmptyText(location.name()))
        parts->append(location.name());
    if (auto address = location.address())
        parts->append(address->description());
    parts->append(format("@%f, %f", { location.latitude(), location.longitude() }));
    return composeTitleAndSubTitle(*parts);
}

void KPDataDescriptor_Location::initWithDataType(int64_t type)
{
    // The base class is initialised first, before a notification can lead to a report.
    KPDataDescriptor::initWithDataType(type);
    // The descriptor owns the observer, and the observer owns this closure; a strong reference
    // here would form a cycle and keep the descriptor alive. Once the descriptor is gone,
    // strongRef yields null and the notification is ignored.
    WeakPtr<KPDataDescriptor_Location> weak { RefPtr<KPDataDescriptor_Location>(this) };
    m_addressObserver = NotificationCenter::defaultCenter().addObserver(KPLocation::addressNotification, [weak](const Notification& notification) {
        // The notification carries the location but no row position, hence the special index
        // instead of m_editedIndex.
        if (auto self = weak.strongRef())
            self->reportEdited(notification.object(), KPDataIndexNotFound, true);
    });
}

void KPDataDescriptor_Location::reset()
{
    m_addressObserver = {};
}

const ClassInfo& KPDataDescriptor_Location::dataClass() const
{
    return KPLocation::staticClass();
}

String KPDataDescriptor_Location::titleForData(const Value& value)
{
    auto* location = value.as<KPLocation>();
    return location ? composeTitleAndSubTitleForLocation(*location)->at(0).string() : String();
}

String KPDataDescriptor_Location::subTitleForData(const Value& value)
{
    auto* location = value.as<KPLocation>();
    return location ? composeTitleAndSubTitleForLocation(*location)->at(1).string() : String();
}

RefPtr<Image> KPDataDescriptor_Location::thumbnailForData(const Value&)
{
    return KPBundleImage::named("location-pin");
}

void KPDataDescriptor_Location::createData(ViewController* parent)
{
    // No location is handed to the picker, unlike in openPicker.
    auto picker = KPLocationViewController::newInstance();
    picker->setDelegate(this);
    picker->setTitle("New Location");
    presentViewController(picker, parent);
}

void KPDataDescriptor_Location::openPicker(const Value& value, ViewController* parent, bool readOnly)
{
    auto picker = KPLocationViewController::newInstance();
    picker->setReadOnly(readOnly);
    picker->setDelegate(this);
    // A value that is not a location gives null here: the picker still opens, but without a place
    // and without a title from this method.
    RefPtr<KPLocation> location = value.asRef<KPLocation>();
    picker->setLocation(location);
    if (location)
        picker->setTitle(composeTitleAndSubTitleForLocation(*location)->at(0).string());
    presentViewController(picker, parent);
}

void KPDataDescriptor_Location::editData(const Value& value, uint64_t index, ViewController* parent)
{
    // Remembered for locationViewControllerFinished, since the picker returns the place without
    // its position. Previewing leaves it unchanged.
    m_editedIndex = index;
    openPicker(value, parent, false);
}

void KPDataDescriptor_Location::previewData(const Value& value, const String&, ViewController* parent)
{
    openPicker(value, parent, true);
}

void KPDataDescriptor_Location::locationViewControllerFinished(KPLocationViewController& picker, bool saved)
{
    if (!saved)
        return;
    // The picker itself decides between the two reports; the stored index matters only for an
    // existing place, as a new one has no position yet.
    if (picker.isNew())
        reportCreated(Value(picker.location()));
    else
        reportEdited(Value(picker.location()), m_editedIndex, true);
}
