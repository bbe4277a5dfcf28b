/*
 * Checks which property names are offered for a variable's type and how a partly typed path such
 * as "$(contact.phones[0]." is followed to the type before the caret. The first group reads the
 * property table directly, class by class and on typed values. The fixture group sends text
 * through an action, which asks a resolver, the substitution registry or its own input arguments
 * for the type of the first component, then moves from property to property. The row classes must
 * be registered before types are built from them, and the registry is shared, so the fixture
 * clears it after each test.
 */
#include "ActionTestSupport.h"
#include "ModelTestClasses.h"
#include "engine/KPVariableTypeResolver.h"
#include "model/KPActionIcon.h"
#include "model/KPCollectionElementClass.h"
#include "model/KPVariableClass.h"
#include "model/KPVariableClassSubstitutionRegistry.h"
#include "model/KPVariableProperties.h"
#include "runtime/Dictionary.h"
#include <gtest/gtest.h>
#include <map>

using namespace Orvex;
using ModelTest::classNamed;
using Strings = std::vector<String>;

namespace {

// Every row of the table with its number of names.
const std::pair<const char*, size_t> rowSizes[] = {
    { "KPObjectFactory", 2 },
    { "KPChatConversation", 8 },
    { "KPChatMessage", 8 },
    { "KPLocation", 10 },
    { "KPAddress", 7 },
    { "KPContact", 21 },
    { "KPContactPhone", 2 },
    { "KPContactEmail", 2 },
    { "KPContactInstantMessage", 3 },
    { "KPContactURL", 2 },
    { "UIImage", 3 },
    { "NSString", 37 },
    { "NSURL", 9 },
    { "KPPasteboardWrapper", 11 },
    { "UIColor", 2 },
    { "KPDataValueHolder", 8 },
    { "KPGroup", 6 },
    { "EKEvent", 9 },
    { "EKReminder", 11 },
    { "EKCalendar", 1 },
    { "KPCalendarImpl", 4 },
    { "HTMLElement", 9 },
    { "NSDate", 25 },
    { "KPDate", 25 },
    { "KPCustomAccount", 5 },
    { "KPBarCode", 2 },
    { "NSNumber", 7 },
    { "NSArray", 7 },
    { "NSDictionary", 3 },
    { "DeviceInformation", 60 },
    { "MPMediaItem", 17 },
    { "MPMediaItemCollection", 2 },
    { "MPMediaQuery", 2 },
    { "KPMediaQuery", 3 },
    { "FeedItem", 9 },
    { "NSTimeZone", 5 },
    { "KPNFCPayload", 5 },
    { "KPPhotoClassificationResult", 4 },
    { "NSObject", 31 },
};

// Alphabetical, because the walks return their names in that order and whole vectors are compared.
// The number of names equals the KPContact entry in rowSizes, 21.
const Strings contactNames { "addressByLabel", "addresses", "asString", "birthday", "contactID", "department",
    "emailByLabel", "emails", "firstName", "fullName", "image", "instantMessageByLabel", "instantMessages", "jobTitle",
    "lastName", "note", "organization", "phoneByLabel", "phones", "urlByLabel", "urls" };
// These names come from the collection itself, whatever its elements are.
const Strings listNames { "@anyObject", "@asJSON", "@asString", "@count", "@firstObject", "@lastObject",
    "@reverseArray" };
const Strings numberNames { "absoluteValue", "days", "formattedTimeInterval", "hours", "minutes", "roundedValue",
    "shortFormattedTimeInterval" };

void registerRowClasses()
{
    // KPDate is asked for with NSDate first, since the loop below reaches the same name without
    // giving a second class.
    classNamed("KPDate", &Classes::NSDate());
    for (const auto& [name, size] : rowSizes)
        classNamed(name);
}

using ActionTest::typeName;

// Passes a null collection explicitly, so the type is a single value whatever class is named. The
// expected texts write a type as collection/element with "-" for no class, so single("NSString")
// reads "-/NSString"; "none" means there is no type object.
RefPtr<KPVariableClass> single(const char* name)
{
    return KPVariableClass::variableClass(nullptr, classNamed(name));
}

// A list with a chosen element class: listOf("KPContact") reads "NSArray/KPContact".
RefPtr<KPVariableClass> listOf(const char* name)
{
    return KPVariableClass::variableClass(classNamed("NSArray"), classNamed(name));
}

// Types some variables, as an editor's resolver does.
class TestResolver final : public KPVariableTypeResolver {
public:
    // A null answer means that this resolver does not know the name; the walk may still find a
    // type in the substitution registry.
    RefPtr<KPVariableClass> variableType(const String& name) const override
    {
        auto found = types.find(name);
        return found == types.end() ? nullptr : found->second;
    }
    // Keyed by the name as written in the path, including a scope prefix such as "s:x". It is
    // public so that a test can add a type between two walks.
    std::map<String, RefPtr<KPVariableClass>> types;
};

// Gathers the three results of one call: the returned names, the part of the text that was walked,
// and the type reached. The type stays null when nothing types the variable.
struct Walk {
    Strings names;
    String expression;
    RefPtr<KPVariableClass> type;
};

class VariableProperties : public ActionTest::ActionTestBase {
protected:
    void SetUp() override
    {
        // The base set-up runs first, and the row classes are registered before the resolver's
        // types, because single() and listOf() look their classes up by name.
        ActionTestBase::SetUp();
        registerRowClasses();
        resolver.types = {
            { "contact", single("KPContact") },
            { "list", listOf("KPContact") },
            { "texts", listOf("NSString") },
            { "mutable", KPVariableClass::variableClass(classNamed("NSMutableArray"), classNamed("KPContact")) },
            { "zone", single("NSTimeZone") },
            { "acct", single("KPCustomAccount") },
            { "key", single("NSString") },
            { "b", single("NSNumber") },
            { "map", KPVariableClass::variableClass(classNamed("NSDictionary"), classNamed("KPContactPhone")) },
        };
        // A fresh action for each test, so input arguments set in one do not carry over to
        // another.
        action = KPAction::actionWithUid(ActionTest::actionUID, "Paths", nullptr, 0);
        action->setFamily("FAM");
    }
    void TearDown() override
    {
        // The registry outlives the fixture; without this, a type learnt for "s:x" in one test
        // could answer a walk in the next. The action is then released before the base class tears
        // down.
        KPVariableClassSubstitutionRegistry::registry().clear();
        action = nullptr;
        ActionTestBase::TearDown();
    }

    // A null resolver is allowed and leaves the typing to the action and the registry. The
    // one-argument form below passes the fixture's resolver.
    Walk walk(const char* text, const KPVariableTypeResolver* typing)
    {
        Walk result;
        result.names = action->variableProperties(text, &result.expression, &result.type, typing);
        return result;
    }
    Walk walk(const char* text) { return walk(text, &resolver); }

    TestResolver resolver;
    RefPtr<KPAction> action;
};

} // namespace

TEST(VariablePropertyTable, RowsOfEveryClass)
{
    registerRowClasses();
    size_t total = 0;
    for (const auto& [name, size] : rowSizes) {
        auto row = KPVariableProperties::variableProperties(classNamed(name));
        EXPECT_EQ(row.size(), size) << name;
        total += row.size();
        // Being listed is not enough: each property must also carry a type object, or a path could
        // not continue through it.
        for (const auto& property : row)
            EXPECT_TRUE(property.type) << name << "." << property.name.utf8();
    }
    // The total and the number of rows guard the expectation table itself. Deleting a row from
    // rowSizes would leave the loop above passing, but not these two sums.
    EXPECT_EQ(total, 387u);
    EXPECT_EQ(std::size(rowSizes), 39u);

    // Rows belong to classes exactly: no row for mutable collections, other classes or a class that only
    // carries a row's name.
    static ClassInfo impostor("KPContact", &Object::staticClass());
    // The impostor has a row's name at a different address, and this class is derived from one
    // that has a row. Neither gets names, so rows are found by class identity, without comparing
    // names or climbing to a superclass.
    static ClassInfo zoneSubclass("VariablePropertiesTestZone", classNamed("NSTimeZone"));
    // The casts give the elements of the braced list one common type, which the range loop needs
    // to deduce it.
    for (const ClassInfo* info : { classNamed("NSMutableArray"), classNamed("NSMutableDictionary"),
             classNamed("NSNull"), static_cast<const ClassInfo*>(&impostor),
             static_cast<const ClassInfo*>(&zoneSubclass), static_cast<const ClassInfo*>(nullptr) })
        EXPECT_TRUE(KPVariableProperties::variableProperties(info).empty()) << (info ? info->name().utf8() : "none");
    // The class overload on KPAction must answer with the same row as the table.
    EXPECT_EQ(KPAction::variableProperties(classNamed("KPDate")).size(), 25u);
}

TEST(VariablePropertyTable, ResultsOfSomeRows)
{
    registerRowClasses();
    // Turns a row into a map from property name to type text. Reading an absent name through []
    // yields an empty string, so a missing property fails the comparison instead of crashing the
    // test.
    auto typesOf = [](const char* className) {
        std::map<std::string, std::string> types;
        for (const auto& property : KPVariableProperties::variableProperties(classNamed(className)))
            types[property.name.utf8()] = typeName(property.type);
        return types;
    };
    auto contact = typesOf("KPContact");
    EXPECT_EQ(contact["firstName"], "-/NSString");
    EXPECT_EQ(contact["birthday"], "-/NSDate");
    EXPECT_EQ(contact["phones"], "NSArray/KPContactPhone");
    // The ByLabel form has the same element class as the plain list, but in a dictionary.
    EXPECT_EQ(contact["phoneByLabel"], "NSDictionary/KPContactPhone");
    EXPECT_EQ(contact["image"], "-/UIImage");
    EXPECT_EQ(contact["contactID"], "-/NSNumber");

    auto list = typesOf("NSArray");
    EXPECT_EQ(list["@count"], "-/NSNumber");
    // KPCollectionElementClass is a marker in the table for whatever the list holds. It is
    // replaced by the real element class once the property is looked up on a typed list, as the
    // next test shows.
    EXPECT_EQ(list["@reverseArray"], "NSArray/KPCollectionElementClass");
    EXPECT_EQ(list["@firstObject"], "-/KPCollectionElementClass");
    EXPECT_EQ(list["@anyObject"], "-/KPCollectionElementClass");
    // The keys are strings whatever class the dictionary's values have.
    EXPECT_EQ(typesOf("NSDictionary")["@allKeys"], "NSArray/NSString");

    auto text = typesOf("NSString");
    EXPECT_EQ(text["lines"], "NSArray/NSString");
    EXPECT_EQ(text["parseTaskPaper"], "NSArray/NSString");
    EXPECT_EQ(text["asJSON"], "NSDictionary/NSString");
    EXPECT_EQ(text["base64DecodedData"], "-/KPDataValueHolder");
    EXPECT_EQ(typesOf("NSObject")["asMap"], "NSDictionary/NSObject");
    EXPECT_EQ(typesOf("NSObject")["asHtmlElement"], "-/HTMLElement");
    EXPECT_EQ(typesOf("HTMLElement")["children"], "NSArray/HTMLElement");
    EXPECT_EQ(typesOf("KPLocation")["timeZone"], "-/NSTimeZone");
    EXPECT_EQ(typesOf("EKEvent")["calendar"], "-/EKCalendar");
    EXPECT_EQ(typesOf("KPMediaQuery")["collections"], "NSArray/MPMediaItemCollection");
    auto device = typesOf("DeviceInformation");
    EXPECT_EQ(device["batteryLevel"], "-/NSNumber");
    EXPECT_EQ(device["carrierName"], "-/NSString");
}

TEST(VariablePropertyTable, PropertyTypesOnATypedValue)
{
    registerRowClasses();
    auto contacts = listOf("KPContact");
    // On NSArray/KPContact the marker is filled in: @reverseArray keeps the collection and becomes
    // NSArray/KPContact, while @firstObject drops it and becomes -/KPContact. Properties with a
    // fixed result, such as @count, ignore the element class. A name without a match gives "-/-",
    // a type object with neither class.
    struct Case {
        const char* property;
        RefPtr<KPVariableClass> on;
        const char* type;
    } cases[] = {
        { "@reverseArray", contacts, "NSArray/KPContact" },
        { "@firstObject", contacts, "-/KPContact" },
        { "@lastObject", listOf("NSString"), "-/NSString" },
        { "@count", contacts, "-/NSNumber" },
        { "lines", single("NSString"), "NSArray/NSString" },
        { "parseTaskPaper", single("NSString"), "NSArray/NSString" },
        { "phones", single("KPContact"), "NSArray/KPContactPhone" },
        { "@allKeys", KPVariableClass::variableClass(classNamed("NSDictionary"), classNamed("KPContact")),
            "NSArray/NSString" },
        { "nothing", single("KPContact"), "-/-" },
        // "*" stands for the account's own properties and matches no lookup.
        { "*", single("KPCustomAccount"), "-/-" },
        { "@count", KPVariableClass::variableClass(classNamed("NSMutableArray"), classNamed("KPContact")), "-/-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeName(KPAction::propertyClass(c.property, c.on.get())), c.type) << c.property;
    // No type to look the property up on still gives an empty type object, not null.
    EXPECT_EQ(typeName(KPVariableProperties::propertyClass("length", nullptr)), "-/-");
    // A type with a collection offers the collection's row, here 7 names, not the 21 of its
    // element class.
    EXPECT_EQ(KPAction::variablePropertiesForVariableClass(contacts.get()).size(), 7u);
    EXPECT_EQ(KPAction::variablePropertiesForVariableClass(single("KPContact").get()).size(), 21u);
}

TEST_F(VariableProperties, WalksDottedPaths)
{
    // The names belong to the component before the last dot. For "$(contact.phones[0].", contact
    // is -/KPContact, phones leads to NSArray/KPContactPhone, and the index takes one element,
    // -/KPContactPhone, whose names are label and phone. Without the index the list's own names
    // are offered.
    struct Case {
        const char* text;
        Strings names;
        const char* type;
    } cases[] = {
        { "$(contact.", contactNames, "-/KPContact" },
        { "$(contact.phones[0].", { "label", "phone" }, "-/KPContactPhone" },
        { "$(contact.phones.", listNames, "NSArray/KPContactPhone" },
        { "$(list.@firstObject.", contactNames, "-/KPContact" },
        { "$(list[2].", contactNames, "-/KPContact" },
        { "$(list.", listNames, "NSArray/KPContact" },
        { "$(list.@reverseArray.", listNames, "NSArray/KPContact" },
        { "$(list.@reverseArray.@lastObject.phones[1].", { "label", "phone" }, "-/KPContactPhone" },
        { "$(list.@count.", numberNames, "-/NSNumber" },
        { "$(map.@allKeys.@firstObject.length.", numberNames, "-/NSNumber" },
        { "$(texts.@anyObject.lines.", listNames, "NSArray/NSString" },
        // A partly typed name offers the row; the type it reaches has no class.
        { "$(contact.ph", contactNames, "-/-" },
        { "$(contact.foo.", {}, "-/-" },
        { "$( contact . phones [0] .", { "label", "phone" }, "-/KPContactPhone" },
        // Rows match classes exactly.
        { "$(mutable.", {}, "NSMutableArray/KPContact" },
        { "$(zone.", { "abbreviation", "daylightSavingTime", "gmtName", "name", "secondsFromGMT" }, "-/NSTimeZone" },
        // The account's own properties are not offered.
        { "$(acct.", { "authenticated", "displayDescription", "displayName", "id" }, "-/KPCustomAccount" },
        // One component: no listing, but a type.
        { "$(contact", {}, "-/KPContact" },
        // Nothing types the variable.
        { "$(x.", {}, "none" },
        { "$(x", {}, "none" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = walk(c.text);
        EXPECT_EQ(result.names, c.names);
        EXPECT_EQ(typeName(result.type), c.type);
        // None of these texts contains a nested path, so the whole text is reported as the walked
        // part, spaces included.
        EXPECT_EQ(result.expression, c.text);
    }
}

TEST_F(VariableProperties, WalksOnlyThePathAtTheCaret)
{
    // A lone quote starts a text literal.
    auto quoted = walk("\".");
    // 37 is the size of the NSString row.
    EXPECT_EQ(quoted.names.size(), 37u);
    EXPECT_EQ(typeName(quoted.type), "-/NSString");
    // Text between the quote and the dot gives no names.
    EXPECT_TRUE(walk("\"a.").names.empty());

    // The resolver does not know dict, so the string names can come just from the inner path, key,
    // which is where the caret stands.
    auto inIndex = walk("$(dict[$(key.");
    EXPECT_EQ(inIndex.expression, "$(key.");
    EXPECT_EQ(inIndex.names.size(), 37u);
    EXPECT_EQ(typeName(inIndex.type), "-/NSString");

    auto afterComma = walk("$(a, $(b.");
    // The space after the comma belongs to the reported part. Code that replaces this part in the
    // text has to count it.
    EXPECT_EQ(afterComma.expression, " $(b.");
    EXPECT_EQ(afterComma.names, numberNames);

    // A closed index before the path stays part of it.
    auto closed = walk("$(list[$(b)].");
    EXPECT_EQ(closed.expression, "$(list[$(b)].");
    EXPECT_EQ(closed.names, contactNames);

    auto afterOpen = walk("$(list[");
    // Right after an opening bracket nothing has been typed yet, so both the path and the names
    // are empty.
    EXPECT_TRUE(afterOpen.expression.isEmpty());
    EXPECT_TRUE(afterOpen.names.empty());

    // Out-slots are optional.
    EXPECT_EQ(action->variableProperties("$(contact.", nullptr, nullptr, &resolver), contactNames);
}

TEST_F(VariableProperties, LearntTypesAndTheActionsOwn)
{
    // Nothing types x until the registry learns it in a scope the action reaches.
    EXPECT_TRUE(walk("$(s:x.").names.empty());
    auto& registry = KPVariableClassSubstitutionRegistry::registry();
    // The types are stored under the full scoped names and tied to this action, which is also the
    // one that later walks the paths. The three names cover the prefixes s, f and a.
    registry.registerSubstituteVariableClass(single("KPContactEmail"), "s:x", action.get(), String(), -1);
    registry.registerSubstituteVariableClass(single("KPContactURL"), "f:y", action.get(), String(), -1);
    registry.registerSubstituteVariableClass(single("KPContactPhone"), "a:z", action.get(), String(), -1);
    EXPECT_EQ(walk("$(s:x.").names, (Strings { "email", "label" }));
    EXPECT_EQ(walk("$(f:y.").names, (Strings { "label", "url" }));
    EXPECT_EQ(walk("$(a:z.").names, (Strings { "label", "phone" }));
    // The resolver's answer comes first.
    resolver.types["s:x"] = single("UIColor");
    // The registry still holds KPContactEmail for this name, which would offer email and label.
    // Getting the color's names shows that the resolver was asked first.
    EXPECT_EQ(walk("$(s:x.").names, (Strings { "hexString", "rgbString" }));

    // Without a resolver the action types its own variables.
    action->setInputArgumentList(
        Array::create({ Value(Dictionary::create({ { "name", "people::Array of Contact" } })) }));
    // The argument's name carries its type after the double colon: "Array of Contact" is read back
    // as NSArray/KPContact, and @firstObject then leads to -/KPContact. The null resolver leaves
    // the action as the source.
    auto own = walk("$(people.@firstObject.", nullptr);
    EXPECT_EQ(own.names, contactNames);
    EXPECT_EQ(typeName(own.type), "-/KPContact");
    // Types learnt earlier stay reachable without a resolver.
    EXPECT_EQ(walk("$(a:z.", nullptr).names, (Strings { "label", "phone" }));
}
