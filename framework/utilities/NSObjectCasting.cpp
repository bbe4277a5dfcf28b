/*
 * Answers whether a value belongs to a given class by handing back the same value or nil. Each
 * public function passes its CastKind to castTo, which finds the class through classFor and tests
 * the value against it. The casts table ties a kind to its property name, class name and function,
 * and a category on the root class turns each row into a property. Resolved classes are cached in
 * atomics shared by all callers, so a lookup by name stops once it has succeeded.
 */
#include "utilities/NSObjectCasting.h"

#include <array>
#include <atomic>

using namespace Orvex;

namespace NSObjectCasting {

namespace {

// The values index both casts and resolvedClasses, so the order here must match the rows of casts
// exactly. A new kind goes before KindCount, with its row at the same position; a missing row
// would still compile and leave a null name at the end of the table.
enum CastKind {
    StringKind,
    NumberKind,
    DateKind,
    URLKind,
    MapKind,
    ArrayKind,
    DataHolderKind,
    ImageKind,
    ColorKind,
    TimeZoneKind,
    LocationKind,
    AddressKind,
    ContactKind,
    ContactPhoneKind,
    ContactEmailKind,
    ContactInstantMessageKind,
    ContactURLKind,
    GroupKind,
    BarCodeKind,
    NFCPayloadKind,
    PhotoClassificationResultKind,
    MediaQueryKind,
    MediaItemKind,
    MediaItemCollectionKind,
    EventKind,
    ReminderKind,
    CalendarKind,
    AccountKind,
    FeedItemKind,
    HtmlElementKind,
    DeviceInformationKind,
    KindCount
};

// One row of the table: what expressions call the cast, which class it tests and which function
// performs it.
struct Cast {
    const char* property;
    // The runtime name of the class tested for. Many of these classes are registered by the modules
    // that own them (value holders, contacts, media, calendars, parsers...); a class that is not
    // registered in this process matches nothing. Modules must register their classes under exactly
    // these names.
    const char* className;
    // Serves as the property's getter, so it must test the same kind as the row it stands in.
    Value (*operation)(const Value&);
};

// clang-format off
constexpr std::array<Cast, KindCount> casts { {
    { "asString",                    "NSString",                    asString },
    { "asNumber",                    "NSNumber",                    asNumber },
    { "asDate",                      "NSDate",                      asDate },
    { "asURL",                       "NSURL",                       asURL },
    { "asMap",                       "NSDictionary",                asMap },
    { "asArray",                     "NSArray",                     asArray },
    { "asData",                      "KPDataValueHolder",           asData },
    { "asImage",                     "UIImage",                     asImage },
    { "asColor",                     "UIColor",                     asColor },
    { "asTimeZone",                  "NSTimeZone",                  asTimeZone },
    { "asLocation",                  "KPLocation",                  asLocation },
    { "asAddress",                   "KPAddress",                   asAddress },
    { "asContact",                   "KPContact",                   asContact },
    { "asContactPhone",              "KPContactPhone",              asContactPhone },
    { "asContactEmail",              "KPContactEmail",              asContactEmail },
    { "asContactInstantMessage",     "KPContactInstantMessage",     asContactInstantMessage },
    { "asContactURL",                "KPContactURL",                asContactURL },
    { "asGroup",                     "KPGroup",                     asGroup },
    { "asBarCode",                   "KPBarCode",                   asBarCode },
    { "asNFCPayload",                "KPNFCPayload",                asNFCPayload },
    { "asPhotoClassificationResult", "KPPhotoClassificationResult", asPhotoClassificationResult },
    { "asMediaQuery",                "KPMediaQuery",                asMediaQuery },
    { "asMediaItem",                 "MPMediaItem",                 asMediaItem },
    { "asMediaItemCollection",       "MPMediaItemCollection",       asMediaItemCollection },
    { "asEvent",                     "EKEvent",                     asEvent },
    { "asReminder",                  "EKReminder",                  asReminder },
    { "asCalendar",                  "EKCalendar",                  asCalendar },
    { "asAccount",                   "KPCustomAccount",             asAccount },
    { "asFeedItem",                  "FeedItem",                    asFeedItem },
    { "asHtmlElement",               "HTMLElement",                 asHtmlElement },
    { "asDeviceInformation",         "DeviceInformation",           asDeviceInformation },
} };
// clang-format on

// Classes are never unregistered, so a class once found stays valid; one not yet found is looked up
// again at the next call, in case its module registers it later.
std::array<std::atomic<const ClassInfo*>, KindCount> resolvedClasses {};

// Returns the cached class, or looks it up by the name in the table. A failed lookup is not
// stored: asContact answers nil until KPContact is registered and starts matching on the next call
// after that. The release store pairs with the acquire load, so a thread that sees the pointer
// also sees what was written before it was stored. Threads that miss together may each do the
// lookup.
const ClassInfo* classFor(CastKind kind)
{
    const ClassInfo* info = resolvedClasses[kind].load(std::memory_order_acquire);
    if (!info) {
        info = ClassInfo::named(casts[kind].className);
        if (info)
            resolvedClasses[kind].store(info, std::memory_order_release);
    }
    return info;
}

// The shared test behind all casts. Nil returns before any class lookup, and a class that is not
// registered gives nil just like a value of another kind.
Value castTo(const Value& value, CastKind kind)
{
    if (value.isNil())
        return {};
    const ClassInfo* info = classFor(kind);
    return info && value.isKindOf(*info) ? value : Value();
}

// Initialising this constant hands the registration to the runtime, so no code has to call it. The
// properties go on the root class and so can be read on a value of any class, with nil for one
// that does not fit.
const bool s_registeredNSObjectCasting = ClassInfo::addCategory(&Object::staticClass, [](ClassInfo& root) {
    for (const auto& cast : casts) {
        PropertyInfo property;
        property.name = cast.property;
        // The encoding of an object type with its class name, for example @"NSString" for
        // asString. It tells readers of the property which class to expect from a result that is
        // not nil.
        property.typeEncoding = std::string("@\"") + cast.className + "\"";
        // Only a getter is set.
        property.getter = cast.operation;
        root.addProperty(std::move(property));
    }
});

} // namespace

Value asString(const Value& value)
{
    return castTo(value, StringKind);
}
// A string of digits is not a number here: "12" gives nil, while the number 12 comes back as it
// is.
Value asNumber(const Value& value)
{
    return castTo(value, NumberKind);
}
Value asDate(const Value& value)
{
    return castTo(value, DateKind);
}
// Tests for a URL object; a string that merely spells out a URL gives nil.
Value asURL(const Value& value)
{
    return castTo(value, URLKind);
}
Value asMap(const Value& value)
{
    return castTo(value, MapKind);
}
Value asArray(const Value& value)
{
    return castTo(value, ArrayKind);
}
// Matches the value holder class KPDataValueHolder, not NSData.
Value asData(const Value& value)
{
    return castTo(value, DataHolderKind);
}
Value asImage(const Value& value)
{
    return castTo(value, ImageKind);
}
Value asColor(const Value& value)
{
    return castTo(value, ColorKind);
}
Value asTimeZone(const Value& value)
{
    return castTo(value, TimeZoneKind);
}
Value asLocation(const Value& value)
{
    return castTo(value, LocationKind);
}
Value asAddress(const Value& value)
{
    return castTo(value, AddressKind);
}
Value asContact(const Value& value)
{
    return castTo(value, ContactKind);
}
Value asContactPhone(const Value& value)
{
    return castTo(value, ContactPhoneKind);
}
Value asContactEmail(const Value& value)
{
    return castTo(value, ContactEmailKind);
}
Value asContactInstantMessage(const Value& value)
{
    return castTo(value, ContactInstantMessageKind);
}
Value asContactURL(const Value& value)
{
    return castTo(value, ContactURLKind);
}
Value asGroup(const Value& value)
{
    return castTo(value, GroupKind);
}
Value asBarCode(const Value& value)
{
    return castTo(value, BarCodeKind);
}
Value asNFCPayload(const Value& value)
{
    return castTo(value, NFCPayloadKind);
}
Value asPhotoClassificationResult(const Value& value)
{
    return castTo(value, PhotoClassificationResultKind);
}
Value asMediaQuery(const Value& value)
{
    return castTo(value, MediaQueryKind);
}
// The item and its collection are tested against the MP classes, whereas asMediaQuery tests
// against a KP class.
Value asMediaItem(const Value& value)
{
    return castTo(value, MediaItemKind);
}
Value asMediaItemCollection(const Value& value)
{
    return castTo(value, MediaItemCollectionKind);
}
Value asEvent(const Value& value)
{
    return castTo(value, EventKind);
}
Value asReminder(const Value& value)
{
    return castTo(value, ReminderKind);
}
Value asCalendar(const Value& value)
{
    return castTo(value, CalendarKind);
}
// The class tested is KPCustomAccount, whose name differs from the property's.
Value asAccount(const Value& value)
{
    return castTo(value, AccountKind);
}
Value asFeedItem(const Value& value)
{
    return castTo(value, FeedItemKind);
}
// The class name is spelled HTMLElement, and the lookup needs that exact spelling, unlike the
// property name asHtmlElement.
Value asHtmlElement(const Value& value)
{
    return castTo(value, HtmlElementKind);
}
Value asDeviceInformation(const Value& value)
{
    return castTo(value, DeviceInformationKind);
}

} // namespace NSObjectCasting
