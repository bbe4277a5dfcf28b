/*
 * Reads variable declarations of the form "name::Type" and sorts variable names for display.
 * variableTypeForString cuts out the type text, and variableTypeForTypeString splits that at
 * blanks and looks the words up in a fixed table to build a KPVariableClass. Classes are resolved
 * by name at each lookup, so the same text can give a type in one process and null in another. The
 * only shared state is the table index, which does not change once it is built.
 */
#include "model/KPActionVariables.h"

#include "engine/KPActionContext.h"
#include "model/KPVariableClass.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <optional>
#include <unordered_map>

using namespace Orvex;

namespace {

// The index keeps pointers to these rows, which works because the array has static storage.
struct TypeRow {
    const char* key;
    // Null for a single value.
    const char* collectionClassName;
    const char* elementClassName;
};

// Classes by runtime name: most belong to parts of the system that register them later, or only in some
// executables. The keys are the texts the type chooser writes (display names without blanks); the rows
// after "ChatConversation" are the chooser's texts that the older keys above do not cover, so that every
// chosen type reads back as the class that was chosen.
constexpr TypeRow typeRows[] = {
    { "NFCPayload", nullptr, "KPNFCPayload" },
    { "TimeZone", nullptr, "NSTimeZone" },
    { "FeedItem", nullptr, "FeedItem" },
    { "MediaQuery", nullptr, "MPMediaQuery" },
    { "MediaItemCollection", nullptr, "MPMediaItemCollection" },
    { "MediaItem", nullptr, "MPMediaItem" },
    { "DeviceInformation", nullptr, "DeviceInformation" },
    { "Map", "NSDictionary", "NSObject" },
    { "Array", "NSArray", "NSObject" },
    { "Number", nullptr, "NSNumber" },
    { "BarCode", nullptr, "KPBarCode" },
    { "Account", nullptr, "KPCustomAccount" },
    { "Date", nullptr, "NSDate" },
    { "HtmlElement", nullptr, "HTMLElement" },
    { "Calendar", nullptr, "EKCalendar" },
    { "Reminder", nullptr, "EKReminder" },
    { "Event", nullptr, "EKEvent" },
    { "Group", nullptr, "KPGroup" },
    { "Data", nullptr, "KPDataValueHolder" },
    { "Color", nullptr, "UIColor" },
    { "URL", nullptr, "NSURL" },
    { "String", nullptr, "NSString" },
    { "Image", nullptr, "UIImage" },
    { "Location", nullptr, "KPLocation" },
    { "Address", nullptr, "KPAddress" },
    { "Contact", nullptr, "KPContact" },
    { "ContactPhone", nullptr, "KPContactPhone" },
    { "ContactEmail", nullptr, "KPContactEmail" },
    { "ContactInstantMessage", nullptr, "KPContactInstantMessage" },
    { "ContactURL", nullptr, "KPContactURL" },
    { "ObjectFactory", nullptr, "KPObjectFactory" },
    { "ChatMessage", nullptr, "KPChatMessage" },
    { "ChatConversation", nullptr, "KPChatConversation" },
    { "HTMLElement", nullptr, "HTMLElement" },
    { "Clipboard", nullptr, "KPPasteboardWrapper" },
    { "SystemServices", nullptr, "DeviceInformation" },
};

const std::unordered_map<String, const TypeRow*>& typeTable()
{
    // Built once, on the first parse from any thread.
    static const auto table = [] {
        std::unordered_map<String, const TypeRow*> rows;
        // emplace keeps the first row of a key, so a later duplicate would have no effect.
        // "HtmlElement" and "HTMLElement" are separate keys for one class.
        for (const auto& row : typeRows)
            rows.emplace(String(row.key), &row);
        return rows;
    }();
    return table;
}

struct TypeLookup {
    const ClassInfo* collectionClass { nullptr };
    const ClassInfo* elementClass { nullptr };
};

// Gives a complete answer or none. "Map" needs both NSDictionary and NSObject to be registered; if
// either is missing the result is nullopt, so a collection is never mistaken for a single value.
std::optional<TypeLookup> lookUpType(const String& key)
{
    const auto& table = typeTable();
    auto found = table.find(key);
    if (found == table.end())
        return std::nullopt;
    const TypeRow& row = *found->second;
    TypeLookup type;
    type.elementClass = ClassInfo::named(row.elementClassName);
    if (!type.elementClass)
        return std::nullopt;
    if (row.collectionClassName) {
        type.collectionClass = ClassInfo::named(row.collectionClassName);
        if (!type.collectionClass)
            return std::nullopt;
    }
    return type;
}

} // namespace

String KPActionVariables::variableNameForString(const String& declaration)
{
    if (declaration.isNull())
        return {};
    // In "count :: Number" the separator is at 6, so "count " is cut off and trimmed to "count".
    // Without a separator the whole text is the name.
    int32_t separator = declaration.find(String("::"));
    return NSStringExtended::trimSpacesAndTabs(separator < 0 ? declaration : declaration.substring(0, separator));
}

String KPActionVariables::variableTypeForString(const String& declaration)
{
    if (declaration.isNull())
        return {};
    auto pieces = declaration.split("::");
    // No separator means a single piece and so no type. Only the second piece is used: "a::b::c"
    // has the type text "b".
    if (pieces.size() < 2)
        return {};
    return NSStringExtended::trimSpacesAndTabs(pieces[1]);
}

RefPtr<KPVariableClass> KPActionVariables::variableTypeForTypeString(const String& typeText)
{
    if (typeText.isEmpty())
        return nullptr;
    auto pieces = typeText.split(" ");
    for (auto& piece : pieces)
        piece = piece.trimmed();
    // The first word must be known by itself, even in a longer text; otherwise there is no type at
    // all.
    auto first = lookUpType(pieces[0]);
    if (!first)
        return nullptr;
    // "Array of Number" becomes NSArray with NSNumber elements. If the element word is unknown, or
    // the text does not have this form, the first word's own classes are used: "Array of" plus an
    // unknown word is an NSArray of NSObject, and "Number of Date" is a plain NSNumber.
    if (pieces.size() == 3 && pieces[1] == "of" && first->collectionClass) {
        // The element of a collection is always a single class: "Array of Map" is a list of objects.
        if (auto element = lookUpType(pieces[2]))
            return KPVariableClass::variableClass(first->collectionClass, element->elementClass);
    }
    return KPVariableClass::variableClass(first->collectionClass, first->elementClass);
}

std::vector<String> KPActionVariables::sortVariables(std::vector<String> names)
{
    struct Keyed {
        String prefix;
        String name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    // Each prefix is worked out once here instead of in every comparison. Braced initialisers are
    // evaluated from left to right, so the prefix is read before the name is moved away.
    for (auto& name : names)
        keyed.push_back({ KPActionContext::prefixForVariable(name), std::move(name) });
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Names without a prefix come first, then groups by prefix, then names within a group: an
        // unprefixed "zip" stands before every name with prefix "a". Settling the null case first
        // means that the prefix comparison below never orders a null against a real prefix.
        if (a.prefix.isNull() != b.prefix.isNull())
            return a.prefix.isNull();
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return a.name < b.name;
    });
    std::vector<String> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed)
        sorted.push_back(std::move(entry.name));
    return sorted;
}
