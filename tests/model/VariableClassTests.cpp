#include "model/KPJSONSerializer.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

const ClassInfo* named(const char* name)
{
    return ClassInfo::named(name);
}

// Every row of the display-name table, by runtime name.
const std::pair<const char*, const char*> displayTable[] = {
    { "KPLocation", "Location" },
    { "KPAddress", "Address" },
    { "KPContact", "Contact" },
    { "KPContactPhone", "Contact Phone" },
    { "KPContactEmail", "Contact Email" },
    { "KPContactInstantMessage", "Contact Instant Message" },
    { "KPContactURL", "Contact URL" },
    { "UIImage", "Image" },
    { "NSString", "String" },
    { "NSURL", "URL" },
    { "KPPasteboardWrapper", "Clipboard" },
    { "UIColor", "Color" },
    { "KPDataValueHolder", "Data" },
    { "KPGroup", "Group" },
    { "EKEvent", "Event" },
    { "EKReminder", "Reminder" },
    { "EKCalendar", "Calendar" },
    { "HTMLElement", "HTML Element" },
    { "NSDate", "Date" },
    { "KPDate", "Date" },
    { "KPCustomAccount", "Account" },
    { "KPBarCode", "Bar Code" },
    { "NSNumber", "Number" },
    { "NSArray", "Array" },
    { "NSDictionary", "Map" },
    { "DeviceInformation", "System Services" },
    { "MPMediaItem", "Media Item" },
    { "MPMediaItemCollection", "Media Item Collection" },
    { "MPMediaQuery", "Media Query" },
    { "KPMediaQuery", "Media Query" },
    { "FeedItem", "Feed Item" },
    { "KPNFCPayload", "NFC Payload" },
    { "KPChatMessage", "Chat Message" },
    { "KPChatConversation", "Chat Conversation" },
    { "NSObject", "Unknown" },
};

// The pickable classes in their fixed order.
const char* const pickableOrder[] = { "KPCustomAccount", "KPAddress", "KPBarCode", "EKCalendar", "KPChatConversation",
    "KPChatMessage", "KPPasteboardWrapper", "UIColor", "KPContact", "KPContactEmail", "KPContactInstantMessage",
    "KPContactPhone", "KPContactURL", "KPDataValueHolder", "NSDate", "EKEvent", "FeedItem", "KPGroup", "HTMLElement",
    "UIImage", "KPLocation", "MPMediaItem", "MPMediaItemCollection", "MPMediaQuery", "KPNFCPayload", "NSNumber",
    "EKReminder", "NSString", "DeviceInformation", "NSURL" };

// A stand-in for a class with a two-word display name whose module registers it later in the process.
ClassInfo& lateChatConversation()
{
    static ClassInfo info("KPChatConversation", &Object::staticClass());
    return info;
}

// Registers the stand-in for the life of the object, restoring a real class of that name afterwards.
class LateRegistration {
public:
    LateRegistration() : m_previous(ClassInfo::named("KPChatConversation"))
    {
        ClassInfo::registerClass(lateChatConversation());
    }
    ~LateRegistration()
    {
        if (m_previous)
            ClassInfo::registerClass(*m_previous);
    }

private:
    // Null when no class had the name at construction. The pointer is not owned.
    const ClassInfo* m_previous;
};

std::vector<String> namesOf(const std::vector<const ClassInfo*>& classes)
{
    // Comparing names instead of pointers makes a failed list comparison readable, and lets the
    // result be matched against expectedPickable.
    std::vector<String> names;
    for (const ClassInfo* info : classes)
        names.push_back(info->name());
    return names;
}

// Filters the fixed order by what is registered at the time of the call, so the expectation fits
// builds with different modules. Call it while the registrations under test are still in force.
// The order follows the display names: KPCustomAccount comes first as "Account" and NSURL last as
// "URL".
std::vector<String> expectedPickable()
{
    std::vector<String> names;
    for (const char* name : pickableOrder) {
        if (ClassInfo::named(name))
            names.emplace_back(name);
    }
    return names;
}

} // namespace

TEST(VariableClass, DisplayNamesMatchRegisteredClassesExactly)
{
    // A class that this build does not register is passed over, so a row is checked just where its
    // class exists.
    for (const auto& [className, displayName] : displayTable) {
        if (const ClassInfo* info = ClassInfo::named(className)) {
            EXPECT_EQ(KPVariableClass::variableClassName(info), String(displayName)) << className;
        }
    }
    // Subclasses and classes without a row show their runtime names; none has no name.
    EXPECT_EQ(KPVariableClass::variableClassName(named("NSMutableArray")), "NSMutableArray");
    // The mutable collections keep their runtime names although NSArray and NSDictionary have
    // rows: the name lookup does not fall back to a superclass.
    EXPECT_EQ(KPVariableClass::variableClassName(named("NSMutableDictionary")), "NSMutableDictionary");
    EXPECT_EQ(KPVariableClass::variableClassName(named("NSNull")), "NSNull");
    // No class gives a null string, which callers can tell apart from a name.
    EXPECT_TRUE(KPVariableClass::variableClassName(nullptr).isNull());

    // A class that carries a row's name but is not the class registered under it has no row; once it is
    // registered, it has.
    if (ClassInfo::named("KPChatConversation") != &lateChatConversation()) {
        EXPECT_EQ(KPVariableClass::variableClassName(&lateChatConversation()), "KPChatConversation");
    }
    LateRegistration registration;
    EXPECT_EQ(KPVariableClass::variableClassName(&lateChatConversation()), "Chat Conversation");
}

TEST(VariableClass, DescriptionAndTypeText)
{
    LateRegistration registration;
    const ClassInfo* list = named("NSArray");
    const ClassInfo* map = named("NSDictionary");
    // The two texts differ in two ways. The description of a map spells out its keys, "Map of
    // String->String", while the type text is "Map of String"; and the type text drops the space
    // inside a display name, so "Chat Conversation" becomes "ChatConversation". A null pointer
    // stands for a null string.
    struct Case {
        RefPtr<KPVariableClass> type;
        const char* description;
        const char* typeString;
    } cases[] = {
        { KPVariableClass::variableClass(named("NSMutableArray")), "NSMutableArray of String",
            "NSMutableArray of String" },
        { KPVariableClass::variableClass(list), "Array of String", "Array of String" },
        { KPVariableClass::variableClass(map), "Map of String->String", "Map of String" },
        { KPVariableClass::variableClass(named("NSMutableDictionary")), "NSMutableDictionary of String->String",
            "NSMutableDictionary of String" },
        { KPVariableClass::variableClass(list, &lateChatConversation()), "Array of Chat Conversation",
            "Array of ChatConversation" },
        { KPVariableClass::variableClass(map, &lateChatConversation()), "Map of String->Chat Conversation",
            "Map of ChatConversation" },
        { KPVariableClass::variableClass(&lateChatConversation()), "Chat Conversation", "ChatConversation" },
        { KPVariableClass::variableClass(named("NSURL")), "URL", "URL" },
        { KPVariableClass::variableClass(named("NSObject")), "Unknown", "Unknown" },
        { KPVariableClass::variableClass(named("NSNull")), "NSNull", "NSNull" },
        { KPVariableClass::variableClass(list, nullptr), nullptr, nullptr },
        { KPVariableClass::variableClass(nullptr), nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description ? c.description : "(none)");
        // The conditional turns a null entry into a null String instead of passing a null pointer
        // to the constructor.
        EXPECT_EQ(c.type->description(), c.description ? String(c.description) : String());
        EXPECT_EQ(c.type->typeString(), c.typeString ? String(c.typeString) : String());
    }

    // A bare list class is a list of texts; any other class a single value.
    auto single = KPVariableClass::variableClass(named("NSString"));
    EXPECT_EQ(single->collectionClass(), nullptr);
    // variableClass() answers with the element class when there is no collection, and with the
    // collection class otherwise, as the list below shows.
    EXPECT_EQ(single->variableClass(), named("NSString"));
    auto strings = KPVariableClass::variableClass(list);
    EXPECT_EQ(strings->collectionClass(), list);
    EXPECT_EQ(strings->elementClass(), named("NSString"));
    EXPECT_EQ(strings->variableClass(), list);
    EXPECT_EQ(strings->collectionClassTitle(), "Array");
    EXPECT_EQ(strings->elementClassTitle(), "String");
}

TEST(VariableClass, PickableClassesInFixedOrder)
{
    auto first = namesOf(KPVariableClass::listVariableClasses());
    EXPECT_EQ(first, expectedPickable());
    // A second call with nothing registered in between must give the same sequence.
    EXPECT_EQ(namesOf(KPVariableClass::listVariableClasses()), first);
    // These five have display names but are not offered. Together with the thirty pickable classes
    // they make up the thirty-five rows of the display table.
    for (const char* excluded : { "NSArray", "NSDictionary", "NSObject", "KPDate", "KPMediaQuery" })
        EXPECT_EQ(std::count(first.begin(), first.end(), String(excluded)), 0) << excluded;
    // The classes of this build's values are always there.
    for (const char* present : { "UIColor", "NSDate", "NSNumber", "NSString", "NSURL" })
        EXPECT_EQ(std::count(first.begin(), first.end(), String(present)), 1) << present;

    // A class registered later takes its place in the order.
    LateRegistration registration;
    // The list has to reflect the registry at each call; a result cached by the calls above would
    // miss a class registered since.
    auto later = namesOf(KPVariableClass::listVariableClasses());
    EXPECT_EQ(later, expectedPickable());
    // Exactly one entry, even if the name was already registered when this test began.
    EXPECT_EQ(std::count(later.begin(), later.end(), String("KPChatConversation")), 1);
}

TEST(VariableClass, StoredFormsRoundTrip)
{
    KPJSONSerializer serializer;
    struct Case {
        // The stored text is compared character for character, so key order and spacing count. A
        // class that is none has its key left out, and the bare mutable dictionary is stored with
        // the NSString element it was given by default.
        RefPtr<KPVariableClass> type;
        const char* json;
    } cases[] = {
        { KPVariableClass::variableClass(named("NSString")),
            R"({"$class$":"KPVariableClass","elementClassName":"NSString"})" },
        { KPVariableClass::variableClass(named("NSArray"), named("UIColor")),
            R"({"$class$":"KPVariableClass","collectionClassName":"NSArray","elementClassName":"UIColor"})" },
        { KPVariableClass::variableClass(named("NSMutableDictionary")),
            R"({"$class$":"KPVariableClass","collectionClassName":"NSMutableDictionary","elementClassName":"NSString"})" },
        { KPVariableClass::variableClass(nullptr, nullptr), R"({"$class$":"KPVariableClass"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        String text = serializer.serializeToString(c.type, false);
        EXPECT_EQ(text, String(c.json));
        auto loaded = serializer.deSerializeFromString(text).asRef<KPVariableClass>();
        ASSERT_TRUE(loaded);
        // These are pointer comparisons: the stored names must resolve to the very same registered
        // classes.
        EXPECT_EQ(loaded->collectionClass(), c.type->collectionClass());
        EXPECT_EQ(loaded->elementClass(), c.type->elementClass());

        auto copy = c.type->clone();
        // clone() hands back a more general type, so the cast also proves that the copy is a
        // KPVariableClass.
        auto* cloned = dynamic_cast<KPVariableClass*>(copy.get());
        ASSERT_TRUE(cloned);
        EXPECT_NE(cloned, c.type.get());
        EXPECT_EQ(cloned->collectionClass(), c.type->collectionClass());
        EXPECT_EQ(cloned->elementClass(), c.type->elementClass());
        // Types have no equality of their own.
        EXPECT_FALSE(Value(copy) == Value(c.type));
    }

    // Names that resolve to no class leave that class none.
    auto unknown
        = serializer
              .deSerializeFromString(
                  R"({"$class$":"KPVariableClass","collectionClassName":"NoSuchList","elementClassName":"UIColor"})")
              .asRef<KPVariableClass>();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->collectionClass(), nullptr);
    // The unknown collection name does not stop the element class from loading.
    EXPECT_EQ(unknown->elementClass(), named("UIColor"));
    // Setting an unresolvable name replaces the class held so far with none. With both classes
    // gone, the description is null as well.
    unknown->setElementClassName("AlsoMissing");
    EXPECT_EQ(unknown->elementClass(), nullptr);
    EXPECT_TRUE(unknown->description().isNull());
}
