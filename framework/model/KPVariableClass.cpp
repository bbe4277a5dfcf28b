/*
 * Turns a variable's type, held as an optional collection class and an element class, into titles,
 * description texts and a stored record. One table of rows feeds two caches built on first use: a
 * map from runtime name to display name, and the pickable names in display order. Both caches hold
 * names only; classes are resolved through ClassInfo::named at each call, so a row may name a
 * class that is not registered yet.
 */
#include "model/KPVariableClass.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include <algorithm>
#include <unordered_map>

using namespace Orvex;

// The two property names are also the keys that store writes, so a rename has to be made in both
// places.
ORVEX_DEFINE_CLASS(
    KPVariableClass,
    b.property<&KPVariableClass::collectionClassName, &KPVariableClass::setCollectionClassName>("collectionClassName");
    b.property<&KPVariableClass::elementClassName, &KPVariableClass::setElementClassName>("elementClassName");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

// A row that is not pickable still gives its class a title but is left out of listVariableClasses.
// NSDate and KPDate are both titled "Date", for example, and only NSDate is offered.
struct DisplayRow {
    const char* className;
    const char* displayName;
    bool pickable;
};

// Rows name classes by their runtime names: several of these classes belong to parts of the system that
// register them later (or only in some executables).
constexpr DisplayRow displayRows[] = {
    { "KPLocation", "Location", true },
    { "KPAddress", "Address", true },
    { "KPContact", "Contact", true },
    { "KPContactPhone", "Contact Phone", true },
    { "KPContactEmail", "Contact Email", true },
    { "KPContactInstantMessage", "Contact Instant Message", true },
    { "KPContactURL", "Contact URL", true },
    { "UIImage", "Image", true },
    { "NSString", "String", true },
    { "NSURL", "URL", true },
    { "KPPasteboardWrapper", "Clipboard", true },
    { "UIColor", "Color", true },
    { "KPDataValueHolder", "Data", true },
    { "KPGroup", "Group", true },
    { "EKEvent", "Event", true },
    { "EKReminder", "Reminder", true },
    { "EKCalendar", "Calendar", true },
    { "HTMLElement", "HTML Element", true },
    { "NSDate", "Date", true },
    { "KPDate", "Date", false },
    { "KPCustomAccount", "Account", true },
    { "KPBarCode", "Bar Code", true },
    { "NSNumber", "Number", true },
    { "NSArray", "Array", false },
    { "NSDictionary", "Map", false },
    { "DeviceInformation", "System Services", true },
    { "MPMediaItem", "Media Item", true },
    { "MPMediaItemCollection", "Media Item Collection", true },
    { "MPMediaQuery", "Media Query", true },
    { "KPMediaQuery", "Media Query", false },
    { "FeedItem", "Feed Item", true },
    { "KPNFCPayload", "NFC Payload", true },
    { "KPChatMessage", "Chat Message", true },
    { "KPChatConversation", "Chat Conversation", true },
    { "NSObject", "Unknown", false },
};

const std::unordered_map<String, String>& displayNames()
{
    // Built on the first call and shared by reference afterwards. emplace keeps the first row for
    // a class name, so a second row for the same name would have no effect.
    static const auto table = [] {
        std::unordered_map<String, String> names;
        for (const auto& row : displayRows)
            names.emplace(String(row.className), String(row.displayName));
        return names;
    }();
    return table;
}

// Runtime names of the pickable classes, ordered once by display name (plain code-point order).
const std::vector<String>& pickableClassNames()
{
    static const auto names = [] {
        std::vector<const DisplayRow*> rows;
        for (const auto& row : displayRows) {
            if (row.pickable)
                rows.push_back(&row);
        }
        // The sort is stable, so rows with equal display names would keep their table order.
        std::stable_sort(rows.begin(), rows.end(),
            [](const DisplayRow* a, const DisplayRow* b) { return String(a->displayName) < String(b->displayName); });
        std::vector<String> result;
        for (const DisplayRow* row : rows)
            result.emplace_back(row->className);
        return result;
    }();
    return names;
}

// A null class answers false here and in isMapClass, so callers may pass a type's class without
// testing it first.
bool isListClass(const ClassInfo* info)
{
    return info && info->isSubclassOf(Array::staticClass());
}
bool isMapClass(const ClassInfo* info)
{
    return info && info->isSubclassOf(Dictionary::staticClass());
}

String withoutBlanks(const String& text)
{
    return text.replaceAll(" ", "");
}

} // namespace

RefPtr<KPVariableClass> KPVariableClass::variableClass(const ClassInfo* collectionClass, const ClassInfo* elementClass)
{
    return make<KPVariableClass>(collectionClass, elementClass);
}

RefPtr<KPVariableClass> KPVariableClass::variableClass(const ClassInfo* valueClass)
{
    // The class of a collection does not tell what it holds, so its elements are taken to be
    // texts: a list titled "Array" is described as "Array of String".
    if (isListClass(valueClass) || isMapClass(valueClass))
        return make<KPVariableClass>(valueClass, &Classes::NSString());
    return make<KPVariableClass>(nullptr, valueClass);
}

String KPVariableClass::variableClassName(const ClassInfo* info)
{
    if (!info)
        return {};
    const auto& names = displayNames();
    auto found = names.find(info->name());
    // A matching name is not enough: the row counts only when the class registered under that name
    // is this very object. Another class that merely carries the name falls through to its runtime
    // name.
    if (found != names.end() && ClassInfo::named(info->name()) == info)
        return found->second;
    return info->name();
}

std::vector<const ClassInfo*> KPVariableClass::listVariableClasses()
{
    std::vector<const ClassInfo*> classes;
    // Names without a registered class are skipped, so a later call can return more classes; the
    // order stays that of the cached names.
    for (const auto& name : pickableClassNames()) {
        if (const ClassInfo* info = ClassInfo::named(name))
            classes.push_back(info);
    }
    return classes;
}

String KPVariableClass::collectionClassTitle() const
{
    return variableClassName(m_collectionClass);
}

String KPVariableClass::elementClassTitle() const
{
    return variableClassName(m_elementClass);
}

String KPVariableClass::collectionClassName() const
{
    return m_collectionClass ? m_collectionClass->name() : String();
}

// The name itself is not kept. A class registered after this call is not picked up, and store then
// writes no entry for it.
void KPVariableClass::setCollectionClassName(String name)
{
    m_collectionClass = name.isNull() ? nullptr : ClassInfo::named(name);
}

String KPVariableClass::elementClassName() const
{
    return m_elementClass ? m_elementClass->name() : String();
}

void KPVariableClass::setElementClassName(String name)
{
    m_elementClass = name.isNull() ? nullptr : ClassInfo::named(name);
}

String KPVariableClass::description() const
{
    if (!m_elementClass)
        return {};
    if (!m_collectionClass)
        return elementClassTitle();
    if (isMapClass(m_collectionClass)) {
        // The type holds no key class for a map, so the key part is filled with the title of
        // NSString.
        return format(
            "%@ of %@->%@", { collectionClassTitle(), variableClassName(&Classes::NSString()), elementClassTitle() });
    }
    return format("%@ of %@", { collectionClassTitle(), elementClassTitle() });
}

// Unlike description, a map's key part is left out: "Map of String->Contact Phone" there is "Map
// of ContactPhone" here.
String KPVariableClass::typeString() const
{
    if (!m_elementClass)
        return {};
    String element = withoutBlanks(elementClassTitle());
    if (!m_collectionClass)
        return element;
    return format("%@ of %@", { withoutBlanks(collectionClassTitle()), element });
}

RefPtr<Dictionary> KPVariableClass::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    // A missing class gets no entry at all rather than a null one.
    if (m_collectionClass)
        record->set("collectionClassName", m_collectionClass->name());
    if (m_elementClass)
        record->set("elementClassName", m_elementClass->name());
    return record;
}

// The clone points to the same ClassInfo objects; setting its classes later leaves this type
// unchanged.
RefPtr<Object> KPVariableClass::clone() const
{
    return make<KPVariableClass>(m_collectionClass, m_elementClass);
}
