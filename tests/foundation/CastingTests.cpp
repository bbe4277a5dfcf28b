/*
 * Checks the cast operations of NSObjectCasting, which answer the value itself when it is of the
 * wanted kind and nil otherwise. They are called directly and also read as properties through keys
 * and key paths, where both routes must agree. One table of names and functions feeds the loops
 * over the operations. The class registry is shared by the whole process: the first test expects
 * the scalar classes to be there before other code has used them, and the last one adds a class
 * that stays registered.
 */
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "utilities/NSObjectCasting.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

using Cast = Value (*)(const Value&);

// The name is used as the property key as well as the failure label, so it must match the
// registered property exactly.
struct NamedCast {
    const char* name;
    Cast operation;
};

// An operation left out of this table is skipped by the loops for nil and for property
// registration.
const NamedCast allCasts[] = {
    { "asString", NSObjectCasting::asString },
    { "asNumber", NSObjectCasting::asNumber },
    { "asDate", NSObjectCasting::asDate },
    { "asURL", NSObjectCasting::asURL },
    { "asMap", NSObjectCasting::asMap },
    { "asArray", NSObjectCasting::asArray },
    { "asData", NSObjectCasting::asData },
    { "asImage", NSObjectCasting::asImage },
    { "asColor", NSObjectCasting::asColor },
    { "asTimeZone", NSObjectCasting::asTimeZone },
    { "asLocation", NSObjectCasting::asLocation },
    { "asAddress", NSObjectCasting::asAddress },
    { "asContact", NSObjectCasting::asContact },
    { "asContactPhone", NSObjectCasting::asContactPhone },
    { "asContactEmail", NSObjectCasting::asContactEmail },
    { "asContactInstantMessage", NSObjectCasting::asContactInstantMessage },
    { "asContactURL", NSObjectCasting::asContactURL },
    { "asGroup", NSObjectCasting::asGroup },
    { "asBarCode", NSObjectCasting::asBarCode },
    { "asNFCPayload", NSObjectCasting::asNFCPayload },
    { "asPhotoClassificationResult", NSObjectCasting::asPhotoClassificationResult },
    { "asMediaQuery", NSObjectCasting::asMediaQuery },
    { "asMediaItem", NSObjectCasting::asMediaItem },
    { "asMediaItemCollection", NSObjectCasting::asMediaItemCollection },
    { "asEvent", NSObjectCasting::asEvent },
    { "asReminder", NSObjectCasting::asReminder },
    { "asCalendar", NSObjectCasting::asCalendar },
    { "asAccount", NSObjectCasting::asAccount },
    { "asFeedItem", NSObjectCasting::asFeedItem },
    { "asHtmlElement", NSObjectCasting::asHtmlElement },
    { "asDeviceInformation", NSObjectCasting::asDeviceInformation },
};

// Its item can be a value of any kind, another holder included, which lets a test build key paths
// of several steps.
class CastingHolder final : public Object {
    ORVEX_OBJECT(CastingHolder, Object)
public:
    Value item() const { return m_item; }
    void setItem(Value item) { m_item = std::move(item); }

private:
    Value m_item;
};

// Stands for a class that its module registers only later in the life of the process.
class LateRegisteredThing final : public Object {
public:
    // The local static is built on the first call, and building it does not register it: the name
    // stays unknown to lookups until registerClass is called.
    static ClassInfo& lateClass()
    {
        // The name matters here, because asDeviceInformation finds its class by this text.
        static ClassInfo info("DeviceInformation", &Object::staticClass());
        return info;
    }
    const ClassInfo& classInfo() const override { return lateClass(); }
    LateRegisteredThing() = default;
};

} // namespace

// Registers item under the key "item", which the key paths below depend on.
ORVEX_DEFINE_CLASS(CastingHolder, b.property<&CastingHolder::item, &CastingHolder::setItem>("item"))

// Runs before anything in this program has touched the classes of scalar values.
TEST(Casting, ClassesOfScalarValuesAreFoundByNameFromTheStart)
{
    for (const char* name : { "NSString", "NSNumber", "NSDate", "NSNull", "NSObject" })
        EXPECT_TRUE(ClassInfo::named(name)) << name;
}

TEST(Casting, OnlyTheKindIsTestedNeverConverted)
{
    // Both the dictionary and its copy are tried, since asMap has to accept either.
    auto mutableMap = Dictionary::create({ { "k", "v" } });
    auto map = mutableMap->copy();
    auto list = Array::create({ "a" });
    auto color = Color::create(1, 0, 0);
    auto data = Data::create("bytes");
    // Where answersValue is true the operation must give back its input; where it is false it must
    // give nil. A boolean passes as a number, but the text "12" does not, and neither does 10.0
    // pass as a date.
    struct Case {
        const char* what;
        Cast operation;
        Value value;
        bool answersValue;
    } cases[] = {
        { "text as text", NSObjectCasting::asString, "12", true },
        { "empty text as text", NSObjectCasting::asString, String::empty(), true },
        { "number as text", NSObjectCasting::asString, int32_t(12), false },
        { "digits as number", NSObjectCasting::asNumber, "12", false },
        { "boolean as number", NSObjectCasting::asNumber, true, true },
        { "double as number", NSObjectCasting::asNumber, 2.5, true },
        { "date as date", NSObjectCasting::asDate, Date(10), true },
        { "number as date", NSObjectCasting::asDate, 10.0, false },
        { "mutable map as map", NSObjectCasting::asMap, mutableMap, true },
        { "map as map", NSObjectCasting::asMap, map, true },
        { "list as map", NSObjectCasting::asMap, list, false },
        { "list as list", NSObjectCasting::asArray, list, true },
        { "map as list", NSObjectCasting::asArray, map, false },
        { "colour as colour", NSObjectCasting::asColor, color, true },
        { "link text as link", NSObjectCasting::asURL, "https://example.com", false },
        { "plain data as data holder", NSObjectCasting::asData, data, false },
        { "null object as text", NSObjectCasting::asString, Value::null(), false },
        { "null object as map", NSObjectCasting::asMap, Value::null(), false },
    };
    for (const auto& c : cases) {
        Value result = c.operation(c.value);
        if (c.answersValue) {
            EXPECT_TRUE(result.isEqual(c.value)) << c.what;
            // Equality alone would let an equal copy through, so objects are also compared by
            // address.
            if (c.value.isObject()) {
                EXPECT_EQ(result.object(), c.value.object()) << c.what << ": the same object, not a copy";
            }
        } else {
            EXPECT_TRUE(result.isNil()) << c.what;
        }
    }
}

TEST(Casting, NilAnswersNilForEveryOperation)
{
    for (const auto& cast : allCasts) {
        EXPECT_TRUE(cast.operation(Value()).isNil()) << cast.name;
        // The same question through the property: reading a key of nil gives nil too and does not
        // raise.
        EXPECT_TRUE(Value().valueForKey(cast.name).isNil()) << cast.name;
    }
}

TEST(Casting, EveryOperationIsAReadOnlyPropertyOfEveryValue)
{
    const ClassInfo& root = Object::staticClass();
    for (const auto& cast : allCasts) {
        // Looked up on the root class, from which other classes inherit the property.
        const PropertyInfo* property = root.findProperty(cast.name);
        ASSERT_TRUE(property) << cast.name;
        EXPECT_TRUE(property->isReadOnly()) << cast.name;
        // An object encoding followed by a quote names a class, so each property declares a
        // specific result type and not just any object.
        EXPECT_TRUE(property->typeEncoding.starts_with("@\"")) << cast.name;
        // The getter is the very function in the table, so reading the property and calling the
        // operation cannot give different answers.
        EXPECT_EQ(property->getter, cast.operation) << cast.name;
    }
    // The classes of scalar values hang below the root, so their values reach the properties too.
    for (const ClassInfo* builtin :
        { &Classes::NSString(), &Classes::NSNumber(), &Classes::NSDate(), &Classes::NSNull() })
        EXPECT_EQ(builtin->superclass(), &root) << builtin->name().utf8();

    EXPECT_EQ(Value("x").valueForKey("asString"), Value("x"));
    // An inherited property can be read on a value of the wrong kind; the answer is nil, not an
    // error.
    EXPECT_TRUE(Value(int32_t(5)).valueForKey("asString").isNil());
    EXPECT_EQ(Value(int32_t(5)).valueForKey("asNumber"), Value(int32_t(5)));
    EXPECT_TRUE(Value::null().valueForKey("asNumber").isNil());
    EXPECT_EQ(Value(Date(3)).valueForKey("asDate"), Value(Date(3)));
}

TEST(Casting, KeyPathsNarrowBeforeReadingFurther)
{
    auto inner = make<CastingHolder>();
    inner->setItem("deep");
    auto outer = make<CastingHolder>();
    outer->setItem(inner);
    Value target(outer);

    // The path goes from outer to inner, then to "deep", which is text and so passes through
    // asString unchanged.
    EXPECT_EQ(target.valueForKeyPath("item.item.asString"), Value("deep"));
    // One step shorter, the path stops at inner, which is a holder and not text.
    EXPECT_TRUE(target.valueForKeyPath("item.asString").isNil());
    // A failed narrowing ends the path with nil instead of raising on the next key.
    EXPECT_TRUE(target.valueForKeyPath("item.asMap.anything").isNil());

    // Containers read their entries by key; "@" reaches the container's own properties.
    auto map = Dictionary::create({ { "asMap", "entry" } });
    // An entry wins over the property of the same name, so a plain key yields "entry" and not the
    // dictionary.
    EXPECT_EQ(Value(map).valueForKey("asMap"), Value("entry"));
    EXPECT_EQ(Value(map).valueForKey("@asMap").object(), map.get());
    auto list = Array::create({ "a", int32_t(1) });
    EXPECT_EQ(Value(list).valueForKey("@asArray").object(), list.get());
    // Without "@" the list reads the key from its elements and collects the answers. "a" stays
    // "a", while the number's nil is stored as null, so the positions still match the source list.
    Value narrowed = Value(list).valueForKey("asString");
    ASSERT_TRUE(narrowed.isArray());
    EXPECT_EQ(narrowed.asArray()->at(0), Value("a"));
    EXPECT_TRUE(narrowed.asArray()->at(1).isNull());
}

TEST(Casting, ClassesOfLaterModulesAreFoundWhenTheyRegister)
{
    // This has to come before the registration below, which would claim the same name. It also
    // skips the test when it is repeated in one process, as the class is registered by then.
    if (ClassInfo::named("DeviceInformation"))
        GTEST_SKIP() << "the real class is registered in this process";
    auto thing = make<LateRegisteredThing>();
    // While the name is unknown, even an object whose class carries it is answered with nil.
    EXPECT_TRUE(NSObjectCasting::asDeviceInformation(thing).isNil());
    ClassInfo::registerClass(LateRegisteredThing::lateClass());
    // The same object passes now, so the failed lookup above must not have been remembered.
    EXPECT_EQ(NSObjectCasting::asDeviceInformation(thing).object(), thing.get());
    EXPECT_EQ(Value(thing).valueForKey("asDeviceInformation").object(), thing.get());
    // With the class registered, a value of another kind is still refused.
    EXPECT_TRUE(NSObjectCasting::asDeviceInformation("text").isNil());
}
