/*
 * Answers which properties a dotted path can take after a value of a given class, and what type
 * each property has. Constant tables pair property names with runtime class names, and one index
 * ties a class name to its table. The lookups by class or by type read a single table, while the
 * lookup by text cuts out the path being typed, finds a type for its first name from the resolver
 * or else the substitution registry, and then steps from table to table, one component at a time.
 * Class names become class objects when a lookup runs, so the tables hold only plain strings.
 */
#include "model/KPVariableProperties.h"

#include "engine/KPActionContext.h"
#include "engine/KPVariableTypeResolver.h"
#include "model/KPCollectionElementClass.h"
#include "model/KPVariableClass.h"
#include "model/KPVariableClassSubstitutionRegistry.h"
#include "runtime/ClassInfo.h"
#include <algorithm>
#include <span>

using namespace Orvex;

namespace {

// A result by runtime names: a single value of a class, or a list or map of a class.
struct Entry {
    const char* name;
    // Null marks a single value; typeOf picks the form of KPVariableClass to build by this field.
    const char* collectionClass;
    // For a single value this is the value's own class; for a list or map it is the class of what
    // it holds. A map's key type is not recorded.
    const char* elementClass;
};

// Stands for whatever the owning collection holds. On a list of KPContact, "@firstObject" declared
// with this class resolves to KPContact, and "@reverseArray" to an NSArray of KPContact. The swap
// is made by propertyClass and by the walk over a typed path, not by typeOf.
constexpr const char* element = "KPCollectionElementClass";

// These helpers are constexpr because the tables built from them are.
constexpr Entry one(const char* name, const char* className)
{
    return { name, nullptr, className };
}
constexpr Entry list(const char* name, const char* className)
{
    return { name, "NSArray", className };
}
// The class given here is that of the values, so phoneByLabel is a dictionary whose items are
// KPContactPhone.
constexpr Entry map(const char* name, const char* className)
{
    return { name, "NSDictionary", className };
}
constexpr Entry text(const char* name)
{
    return one(name, "NSString");
}
constexpr Entry number(const char* name)
{
    return one(name, "NSNumber");
}

constexpr Entry objectFactory[] = {
    one("newChatMessage", "KPChatMessage"),
    one("newChatConversation", "KPChatConversation"),
};

constexpr Entry chatConversation[] = {
    text("draftMessage"),
    text("asString"),
    text("asJSON"),
    one("bestQuestion", "KPChatMessage"),
    one("bestAnswer", "KPChatMessage"),
    list("messages", "KPChatMessage"),
    map("customData", "NSString"),
    one("lastImageMessage", "UIImage"),
};

constexpr Entry chatMessage[] = {
    text("contact"),
    text("message"),
    one("image", "UIImage"),
    text("imageAsBase64EncodedString"),
    one("date", "NSDate"),
    number("draft"),
    number("type"),
    map("customData", "NSString"),
};

constexpr Entry location[] = {
    number("longitude"),
    number("latitude"),
    number("speed"),
    one("address", "KPAddress"),
    one("timestamp", "NSDate"),
    text("name"),
    text("phone"),
    one("url", "NSURL"),
    map("customData", "NSString"),
    one("timeZone", "NSTimeZone"),
};

constexpr Entry address[] = {
    text("street"),
    text("label"),
    text("city"),
    text("state"),
    text("zip"),
    text("country"),
    text("address"),
};

constexpr Entry contact[] = {
    text("firstName"),
    text("lastName"),
    text("fullName"),
    text("organization"),
    text("jobTitle"),
    text("department"),
    one("birthday", "NSDate"),
    text("note"),
    text("asString"),
    list("phones", "KPContactPhone"),
    map("phoneByLabel", "KPContactPhone"),
    list("emails", "KPContactEmail"),
    map("emailByLabel", "KPContactEmail"),
    list("addresses", "KPAddress"),
    map("addressByLabel", "KPAddress"),
    list("urls", "KPContactURL"),
    map("urlByLabel", "KPContactURL"),
    list("instantMessages", "KPContactInstantMessage"),
    map("instantMessageByLabel", "KPContactInstantMessage"),
    one("image", "UIImage"),
    number("contactID"),
};

constexpr Entry contactPhone[] = {
    text("label"),
    text("phone"),
};

constexpr Entry contactEmail[] = {
    text("label"),
    text("email"),
};

constexpr Entry contactInstantMessage[] = {
    text("label"),
    text("serviceType"),
    text("userName"),
};

constexpr Entry contactURL[] = {
    text("label"),
    text("url"),
};

constexpr Entry image[] = {
    number("width"),
    number("height"),
    text("asBase64EncodedString"),
};

// Also the table offered after an opening quote, since the typed-path lookup treats a lone quote
// mark as an NSString.
constexpr Entry string[] = {
    text("uppercaseString"),
    text("lowercaseString"),
    text("capitalizedString"),
    number("length"),
    text("lastPathComponent"),
    text("stringByDeletingLastPathComponent"),
    text("pathExtension"),
    text("stringByDeletingPathExtension"),
    text("domain"),
    text("remoteFolder"),
    text("tokenName"),
    text("tokenValue"),
    text("urlDecode"),
    text("urlEncode"),
    text("jsonEscapedString"),
    number("intValue"),
    number("floatValue"),
    number("doubleValue"),
    list("lines", "NSString"),
    map("asMap", "NSString"),
    map("asJSON", "NSString"),
    one("asURL", "NSURL"),
    text("base64Encode"),
    text("base64Decode"),
    one("base64DecodedData", "KPDataValueHolder"),
    // A bare list class: read as a list of texts.
    one("parseTaskPaper", "NSArray"),
    text("trimmedString"),
    number("evaluate"),
    one("asDate", "NSDate"),
    text("clippedString4kTokens"),
    text("clippedString8kTokens"),
    text("clippedString16kTokens"),
    text("clippedString32kTokens"),
    text("clippedString4kSafeTokens"),
    text("clippedString8kSafeTokens"),
    text("clippedString16kSafeTokens"),
    text("clippedString32kSafeTokens"),
};

constexpr Entry url[] = {
    text("absoluteString"),
    text("scheme"),
    text("host"),
    text("port"),
    text("path"),
    text("query"),
    text("domain"),
    one("asImage", "UIImage"),
    one("asData", "KPDataValueHolder"),
};

constexpr Entry pasteboardWrapper[] = {
    text("string"),
    list("strings", "NSString"),
    one("URL", "NSURL"),
    list("URLs", "NSURL"),
    one("image", "UIImage"),
    one("pngImage", "UIImage"),
    list("images", "UIImage"),
    list("pngImages", "UIImage"),
    one("color", "UIColor"),
    list("colors", "UIColor"),
    list("items", "NSObject"),
};

constexpr Entry color[] = {
    text("hexString"),
    text("rgbString"),
};

constexpr Entry dataValueHolder[] = {
    text("asString"),
    text("asPDFString"),
    text("asBase64EncodedString"),
    map("asJSON", "NSString"),
    text("uti"),
    text("mimeType"),
    text("name"),
    map("metadata", "NSString"),
};

constexpr Entry group[] = {
    text("name"),
    list("items", "NSString"),
    text("recipients"),
    text("recipientNames"),
    list("recipientsArray", "NSString"),
    list("recipientNamesArray", "NSString"),
};

constexpr Entry event[] = {
    text("title"),
    text("location"),
    text("notes"),
    one("URL", "NSURL"),
    text("calendarItemIdentifier"),
    number("allDay"),
    one("startDate", "NSDate"),
    one("endDate", "NSDate"),
    one("calendar", "EKCalendar"),
};

constexpr Entry reminder[] = {
    text("title"),
    text("location"),
    text("notes"),
    one("URL", "NSURL"),
    text("calendarItemIdentifier"),
    one("startDate", "NSDate"),
    one("dueDate", "NSDate"),
    number("completed"),
    one("completionDate", "NSDate"),
    number("priority"),
    one("calendar", "EKCalendar"),
};

constexpr Entry calendar[] = {
    text("title"),
};

// No entry in these tables has KPCalendarImpl as its type: event.calendar is an EKCalendar and
// offers only the title. These names appear when the first name of the path already has this
// class.
constexpr Entry calendarImpl[] = {
    text("title"),
    text("calendarIdentifier"),
    one("color", "UIColor"),
    one("icon", "UIImage"),
};

// Children and parent lead back to this same table, so a path can go as deep as it is written; the
// walk is bounded by the typed components, not by the tables.
constexpr Entry htmlElement[] = {
    text("raw"),
    text("innerHTML"),
    text("tagName"),
    map("attributes", "NSString"),
    list("children", "HTMLElement"),
    one("parent", "HTMLElement"),
    number("hasChildren"),
    number("isTextNode"),
    one("firstTextChild", "HTMLElement"),
};

// Shared by the platform date and the date object, its subclass.
constexpr Entry date[] = {
    number("isToday"),
    number("isTomorrow"),
    number("isThisDay"),
    number("isNextDay"),
    number("isThisWeek"),
    number("isNextWeek"),
    number("isThisMonth"),
    number("isNextMonth"),
    number("isThisYear"),
    number("isNextYear"),
    number("year"),
    number("month"),
    number("day"),
    number("weekday"),
    number("weekdayOrdinal"),
    number("weekOfMonth"),
    number("hour"),
    number("minute"),
    number("second"),
    one("incOneDay", "NSDate"),
    one("incOneMonth", "NSDate"),
    one("incOneYear", "NSDate"),
    text("localizedDescription"),
    text("timeStampString"),
    number("timeIntervalSince1970"),
};

// A placeholder rather than a real name. Typed paths do not match it and offered names leave it
// out, but variableProperties(info) still returns it with the rest, so its callers must expect it.
constexpr const char* anyAccountProperty = "*";

constexpr Entry customAccount[] = {
    number("authenticated"),
    text("displayName"),
    text("displayDescription"),
    text("id"),
    text(anyAccountProperty),
};

constexpr Entry barCode[] = {
    text("type"),
    text("code"),
};

// The plain name number is taken by the helper that these entries call.
constexpr Entry numberRow[] = {
    text("shortFormattedTimeInterval"),
    text("formattedTimeInterval"),
    number("hours"),
    number("minutes"),
    number("days"),
    number("absoluteValue"),
    number("roundedValue"),
};

// Entries of class element take their type from the list they are read on, so adding one here
// needs no other change as long as it is a single value or a collection of that class.
constexpr Entry array[] = {
    number("@count"),
    list("@reverseArray", element),
    text("@asString"),
    text("@asJSON"),
    one("@firstObject", element),
    one("@lastObject", element),
    one("@anyObject", element),
};

// Nothing here uses the element placeholder, so the type of a map's values is reached through an
// index on the map, not through one of its properties.
constexpr Entry dictionary[] = {
    number("@count"),
    text("@asJSON"),
    list("@allKeys", "NSString"),
};

// The device-information object's own property names, in the order of what they report.
constexpr Entry deviceInformation[] = {
    text("systemUptime"),
    text("deviceModel"),
    text("deviceName"),
    text("systemName"),
    text("systemVersion"),
    text("systemDeviceTypeNotFormatted"),
    text("systemDeviceTypeFormatted"),
    number("screenWidth"),
    number("screenHeight"),
    number("screenBrightness"),
    number("multitaskingEnabled"),
    number("proximitySensorEnabled"),
    number("pluggedIn"),
    number("numberProcessors"),
    number("numberActiveProcessors"),
    number("processorSpeed"),
    number("processorBusSpeed"),
    number("accessoriesAttached"),
    number("headphonesAttached"),
    number("numberAttachedAccessories"),
    text("nameAttachedAccessories"),
    text("carrierName"),
    text("carrierCountry"),
    text("carrierMobileCountryCode"),
    text("carrierISOCountryCode"),
    text("carrierMobileNetworkCode"),
    number("carrierAllowsVOIP"),
    number("batteryLevel"),
    number("charging"),
    number("fullyCharged"),
    text("currentIPAddress"),
    text("currentMACAddress"),
    text("externalIPAddress"),
    text("cellIPAddress"),
    text("cellMACAddress"),
    text("cellNetmaskAddress"),
    text("cellBroadcastAddress"),
    text("wiFiIPAddress"),
    text("wiFiMACAddress"),
    text("wiFiBroadcastAddress"),
    text("wiFiRouterAddress"),
    number("connectedToWiFi"),
    number("connectedToCellNetwork"),
    text("diskSpace"),
    text("freeDiskSpaceNotFormatted"),
    text("freeDiskSpacePercent"),
    text("usedDiskSpaceNotFormatted"),
    text("usedDiskSpacePercent"),
    number("longDiskSpace"),
    number("longFreeDiskSpace"),
    number("totalMemory"),
    number("freeMemoryNotFormatted"),
    number("freeMemoryPercent"),
    number("usedMemoryNotFormatted"),
    number("usedMemoryPercent"),
    number("deviceOrientation"),
    text("country"),
    text("language"),
    text("timeZone"),
    text("currency"),
};

constexpr Entry mediaItem[] = {
    text("title"),
    text("mediaDescription"),
    text("albumTitle"),
    text("albumArtist"),
    text("artist"),
    text("podcastTitle"),
    text("composer"),
    text("genre"),
    text("comments"),
    number("compilation"),
    text("lyrics"),
    number("rating"),
    number("mediaType"),
    one("releaseDate", "NSDate"),
    one("lastPlayedDate", "NSDate"),
    one("artworkThumbnailImage", "UIImage"),
    one("artworkImage", "UIImage"),
};

constexpr Entry mediaItemCollection[] = {
    one("representativeItem", "MPMediaItem"),
    list("items", "MPMediaItem"),
};

// Rows are matched by exact class name and superclasses are not consulted, so the next table has
// to repeat these two entries to offer them.
constexpr Entry platformMediaQuery[] = {
    list("items", "MPMediaItem"),
    list("collections", "MPMediaItemCollection"),
};

constexpr Entry mediaQuery[] = {
    list("items", "MPMediaItem"),
    list("collections", "MPMediaItemCollection"),
    list("collectionTitles", "NSString"),
};

constexpr Entry feedItem[] = {
    text("identifier"),
    text("title"),
    text("link"),
    one("date", "NSDate"),
    one("updated", "NSDate"),
    text("summary"),
    text("plainTextSummary"),
    text("content"),
    text("author"),
};

constexpr Entry timeZone[] = {
    number("secondsFromGMT"),
    text("abbreviation"),
    number("daylightSavingTime"),
    text("name"),
    text("gmtName"),
};

constexpr Entry nfcPayload[] = {
    text("text"),
    one("value", "NSObject"),
    number("type"),
    one("asURL", "NSURL"),
    map("asMap", "NSString"),
};

constexpr Entry photoClassificationResult[] = {
    list("labels", "NSString"),
    list("confidences", "NSNumber"),
    text("topLabel"),
    number("topConfidence"),
};

// Offered only for a value typed as plain NSObject, such as items[0] of a pasteboard; a KPContact
// does not gain these conversions, because its own row is the only one read.
constexpr Entry object[] = {
    one("asPhotoClassificationResult", "KPPhotoClassificationResult"),
    one("asNFCPayload", "KPNFCPayload"),
    one("asTimeZone", "NSTimeZone"),
    one("asFeedItem", "FeedItem"),
    one("asMediaQuery", "KPMediaQuery"),
    one("asMediaItemCollection", "MPMediaItemCollection"),
    one("asMediaItem", "MPMediaItem"),
    one("asDeviceInformation", "DeviceInformation"),
    map("asMap", "NSObject"),
    list("asArray", "NSObject"),
    number("asNumber"),
    one("asBarCode", "KPBarCode"),
    one("asAccount", "KPCustomAccount"),
    one("asDate", "NSDate"),
    one("asHtmlElement", "HTMLElement"),
    one("asCalendar", "EKCalendar"),
    one("asReminder", "EKReminder"),
    one("asEvent", "EKEvent"),
    one("asGroup", "KPGroup"),
    one("asData", "KPDataValueHolder"),
    one("asColor", "UIColor"),
    one("asURL", "NSURL"),
    text("asString"),
    one("asImage", "UIImage"),
    one("asLocation", "KPLocation"),
    one("asAddress", "KPAddress"),
    one("asContact", "KPContact"),
    one("asContactPhone", "KPContactPhone"),
    one("asContactEmail", "KPContactEmail"),
    one("asContactInstantMessage", "KPContactInstantMessage"),
    one("asContactURL", "KPContactURL"),
};

struct PropertyRow {
    const char* className;
    // A view, not a copy: it must point at an array with static storage, as the tables above have.
    std::span<const Entry> entries;
};

// The search stops at the first row with a matching name, so a class needs a single row with all
// its entries; a second row for it would not be reached. Two classes may share a table, as NSDate
// and KPDate do.
constexpr PropertyRow propertyRows[] = {
    { "KPObjectFactory", objectFactory },
    { "KPChatConversation", chatConversation },
    { "KPChatMessage", chatMessage },
    { "KPLocation", location },
    { "KPAddress", address },
    { "KPContact", contact },
    { "KPContactPhone", contactPhone },
    { "KPContactEmail", contactEmail },
    { "KPContactInstantMessage", contactInstantMessage },
    { "KPContactURL", contactURL },
    { "UIImage", image },
    { "NSString", string },
    { "NSURL", url },
    { "KPPasteboardWrapper", pasteboardWrapper },
    { "UIColor", color },
    { "KPDataValueHolder", dataValueHolder },
    { "KPGroup", group },
    { "EKEvent", event },
    { "EKReminder", reminder },
    { "EKCalendar", calendar },
    { "KPCalendarImpl", calendarImpl },
    { "HTMLElement", htmlElement },
    { "NSDate", date },
    { "KPDate", date },
    { "KPCustomAccount", customAccount },
    { "KPBarCode", barCode },
    { "NSNumber", numberRow },
    { "NSArray", array },
    { "NSDictionary", dictionary },
    { "DeviceInformation", deviceInformation },
    { "MPMediaItem", mediaItem },
    { "MPMediaItemCollection", mediaItemCollection },
    { "MPMediaQuery", platformMediaQuery },
    { "KPMediaQuery", mediaQuery },
    { "FeedItem", feedItem },
    { "NSTimeZone", timeZone },
    { "KPNFCPayload", nfcPayload },
    { "KPPhotoClassificationResult", photoClassificationResult },
    { "NSObject", object },
};

// Gives null for a null class and for a class without a row of its own, even if a class it derives
// from has one.
const PropertyRow* rowOf(const ClassInfo* info)
{
    if (!info)
        return nullptr;
    for (const auto& row : propertyRows) {
        // Only the class registered under the row's name now: another class of that name is not it.
        if (info->name() == row.className)
            return ClassInfo::named(info->name()) == info ? &row : nullptr;
    }
    return nullptr;
}

const ClassInfo* classNamed(const char* name)
{
    return name ? ClassInfo::named(name) : nullptr;
}

// Placeholder classes come out as they are; callers that know the owning collection replace them.
RefPtr<KPVariableClass> typeOf(const Entry& entry)
{
    const ClassInfo* elementClass = classNamed(entry.elementClass);
    if (!entry.collectionClass)
        return KPVariableClass::variableClass(elementClass);
    return KPVariableClass::variableClass(classNamed(entry.collectionClass), elementClass);
}

// The property's type in the row; null when the row has no property of that name.
RefPtr<KPVariableClass> lookUp(const PropertyRow* row, const String& property)
{
    // Without the second test, a property typed literally as "*" would match the account
    // placeholder and come back as text.
    if (!row || property == anyAccountProperty)
        return nullptr;
    for (const auto& entry : row->entries) {
        if (property == entry.name)
            return typeOf(entry);
    }
    return nullptr;
}

const ClassInfo* elementMarker()
{
    // Markers are recognised by the identity of this class object, so the name held in element
    // must resolve to the same one; if it did not, the placeholder would pass through as an
    // ordinary type.
    return &KPCollectionElementClass::staticClass();
}

// Relies on a type built from one class reporting that class as its element class with no
// collection class. This test and the next never both hold, as they differ on the collection
// class.
bool isElementMarker(const KPVariableClass& type)
{
    return !type.collectionClass() && type.elementClass() == elementMarker();
}

bool isCollectionOfElementMarker(const KPVariableClass& type)
{
    return type.collectionClass() && type.elementClass() == elementMarker();
}

// An absent type or element class gives a type made from no class. Callers dereference the result,
// so variableClass(nullptr) has to return an object and not null.
RefPtr<KPVariableClass> elementTypeOf(const KPVariableClass* type)
{
    return KPVariableClass::variableClass(type ? type->elementClass() : nullptr);
}

// The text of the path being typed: after the last ",", and after the last "[" that is still open.
String expressionAtCaret(const String& text)
{
    // The text is expected to end at the caret, as nothing after the path is cut off. For
    // "f(a,list[item.na" this leaves "list[item.na", and the scan below leaves "item.na".
    int32_t comma = text.reverseFind(",");
    String piece = comma < 0 ? text : text.substring(comma + 1);
    // The view borrows from piece, which must stay alive and unchanged during the scan.
    auto units = piece.view();
    int32_t depth = 0;
    // The position is one past the unit examined: the unsigned counter can stop at zero without
    // wrapping, and at an open bracket it is already the start of the text inside.
    for (size_t position = units.size(); position > 0; --position) {
        char16_t unit = units[position - 1];
        if (unit == ']') {
            // Going backwards, a closing bracket comes first and its opening partner cancels it.
            // In "list[0].na" the depth goes to 1 and back to 0, so the whole text is kept.
            ++depth;
        } else if (unit == '[') {
            if (!depth)
                return piece.substring(position);
            --depth;
        }
    }
    return piece;
}

// One step of a path, with its index (written) and without it (variable). Tables and variables are
// looked up without the index; the difference between the two tells that an item of a collection
// is meant.
struct Component {
    String written;
    String variable;
    bool hasIndex() const { return written != variable; }
};

Component componentOf(const String& text)
{
    // The macro form is resolved first and the index is removed from that result, so macro marks
    // alone do not make hasIndex true.
    String written = KPActionContext::variableForMacro(text);
    return { written, KPActionContext::variableForIndexedVariable(written) };
}

std::vector<String> offeredNames(const PropertyRow& row)
{
    std::vector<String> names;
    for (const auto& entry : row.entries) {
        // Converting to String compares the characters; comparing the two raw pointers would
        // compare addresses.
        if (String(entry.name) != anyAccountProperty)
            names.emplace_back(entry.name);
    }
    // Names are sorted for display, unlike the lookup by class, which keeps the order of the
    // table.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A class without a row gives an empty list. With only a class to go on, the element type is
// unknown, so "@firstObject" of NSArray is returned with the placeholder class; propertyClass is
// the call that resolves it.
std::vector<KPVariableProperty> KPVariableProperties::variableProperties(const ClassInfo* info)
{
    std::vector<KPVariableProperty> properties;
    if (const PropertyRow* row = rowOf(info)) {
        for (const auto& entry : row->entries)
            properties.push_back({ entry.name, typeOf(entry) });
    }
    return properties;
}

std::vector<KPVariableProperty> KPVariableProperties::variablePropertiesForVariableClass(const KPVariableClass* type)
{
    return variableProperties(type ? type->variableClass() : nullptr);
}

// An unknown property or a null type yields a type made from no class, so callers get the same
// kind of answer in each case.
RefPtr<KPVariableClass> KPVariableProperties::propertyClass(const String& property, const KPVariableClass* type)
{
    auto result = lookUp(rowOf(type ? type->variableClass() : nullptr), property);
    if (!result)
        return KPVariableClass::variableClass(nullptr);
    // A null type has no row and has already left through the return above, so type can be
    // dereferenced from here on.
    const ClassInfo* typeElement = type->elementClass();
    // For a list of KPContact, "@reverseArray" keeps its NSArray and takes KPContact as element,
    // while "@lastObject" becomes a single KPContact. A property such as "@count" is neither and
    // is returned as found.
    if (isCollectionOfElementMarker(*result))
        return KPVariableClass::variableClass(result->collectionClass(), typeElement);
    if (isElementMarker(*result))
        return KPVariableClass::variableClass(typeElement);
    return result;
}

// Offers the names that could stand at the last component, sorted but not narrowed by what is
// already typed of it. If the variable contact is a KPContact, "contact.phones[0].la" gives both
// label and phone; a first name without a dot gives nothing.
std::vector<String> KPVariableProperties::variableProperties(const String& text, String* returnVariable,
    RefPtr<KPVariableClass>* returnVariableType, const KPVariableTypeResolver* resolver, Object* action)
{
    String expression = expressionAtCaret(text);
    // Filled before any lookup, with the spaces as typed, so the caller has the expression even
    // when no type is found.
    if (returnVariable)
        *returnVariable = expression;
    // Cleared first, so that the early return below leaves null and not the caller's old value.
    if (returnVariableType)
        *returnVariableType = nullptr;

    // Spaces are dropped only from the copy that is walked. The next line relies on the split
    // giving at least one piece, even for an empty expression.
    auto components = expression.replaceAll(" ", "").split(".");
    Component root = componentOf(components[0]);
    RefPtr<KPVariableClass> type = resolver ? resolver->variableType(root.variable) : nullptr;
    if (!type) {
        // Asked only when the resolver is missing or has no answer, so a type the resolver knows
        // wins over a learnt one. The cast selects the overload that takes a workflow object,
        // since a bare nullptr could also convert to the uid overload. With no workflow and no
        // task, system, family and action entries are what can answer.
        type = KPVariableClassSubstitutionRegistry::registry().substituteVariableClass(
            root.variable, action, static_cast<Object*>(nullptr), -1);
    }
    // An unknown variable with an index becomes a type made from no class here, not null, so it
    // passes the check below and goes on to the walk.
    if (root.hasIndex())
        type = elementTypeOf(type.get());
    if (!type) {
        // The start of a quoted literal.
        if (root.written != "\"" && root.written != "'")
            return {};
        // With the text ". the components are a quote and an empty one, so the walk lists the
        // NSString names.
        type = KPVariableClass::variableClass(&Classes::NSString());
    }

    // The table of the value that the last component is read on, not of the component itself. It
    // stays null when the path is a first name alone.
    const PropertyRow* listing = nullptr;
    for (size_t index = 1; index < components.size(); ++index) {
        // With contact as a KPContact, "contact.phones." reads the KPContact row for phones, moves
        // to an NSArray of KPContactPhone, then reads the NSArray row for the empty last component
        // and offers its "@" names.
        const PropertyRow* row = rowOf(type->variableClass());
        if (!row) {
            // A class without a table ends the path. Clearing the listing keeps the names of an
            // earlier component from being offered at this one; the type reached so far is still
            // returned.
            listing = nullptr;
            break;
        }
        listing = row;
        // The type is left alone, so a path ending in a dot reports the type of the value before
        // the dot, and a doubled dot counts as one.
        if (components[index].isEmpty())
            continue;
        Component component = componentOf(components[index]);
        auto result = lookUp(row, component.variable);
        // Gives the tests below an object to dereference and lets an unfinished or unknown name
        // continue as a type made from no class.
        if (!result)
            result = KPVariableClass::variableClass(nullptr);
        // An index takes one item of the property's collection: phones[0] on a KPContact moves on
        // to KPContactPhone, where phones alone would move on to the list.
        if (component.hasIndex())
            result = elementTypeOf(result.get());
        else if (isElementMarker(*result))
            result = elementTypeOf(type.get());
        else if (isCollectionOfElementMarker(*result))
            result = KPVariableClass::variableClass(result->collectionClass(), type->elementClass());
        // Replaced only now, because the placeholder branches above still read the element class
        // of the value the property belongs to.
        type = std::move(result);
    }

    // This is the type of the last component where it is known, which may differ from the class
    // whose names are listed: for "contact.birthday" the type is NSDate and the names are those of
    // KPContact.
    if (returnVariableType)
        *returnVariableType = type;
    return listing ? offeredNames(*listing) : std::vector<String>();
}
