/*
 * Checks that a value is compared with the declared type of a property before it is assigned by
 * key. A type encoding or text is turned into a holder, which names a class, a list of protocols
 * or both, and the checks ask whether the value fits it. The small classes declared first offer
 * the combinations of class and protocols that the tables need, and their registration gives the
 * properties their encodings. The assigning call makes the same decision and returns either a null
 * string or a message, which is compared word for word where it holds no address. The last test
 * covers casts to a class with a fallback.
 */
#include "model/KPClassHolder.h"
#include "model/KPLikeDictionary.h"
#include "model/KPSafeSetValue.h"
#include "model/NSObjectSafeCast.h"
#include "model/NSObjectSafeSetValue.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;

namespace {

// The class that the "thing" property asks for. It conforms to neither protocol, so the right
// class alone is not enough there.
class SafeSetThing : public Object {
    ORVEX_OBJECT(SafeSetThing, Object)
public:
    SafeSetThing() = default;
};

// Conforms to the first protocol only: refused where both are asked for, accepted by a property
// that names just the first.
class SafeSetThingA final : public SafeSetThing {
    ORVEX_OBJECT(SafeSetThingA, SafeSetThing)
public:
    SafeSetThingA() = default;
};

// Has the right base class and both protocols, the one combination here that "thing" accepts.
class SafeSetThingAB final : public SafeSetThing {
    ORVEX_OBJECT(SafeSetThingAB, SafeSetThing)
public:
    SafeSetThingAB() = default;
};

// Conforms to both protocols but descends from Object, which shows that protocols don't make up
// for the wrong class.
class SafeSetOtherAB final : public Object {
    ORVEX_OBJECT(SafeSetOtherAB, Object)
public:
    SafeSetOtherAB() = default;
};

// Offers a property for each kind of declared type in the tables: text, integer, boolean, floating
// point, untyped, class with protocols, protocol alone and dictionary.
class SafeSetContact : public Object {
    ORVEX_OBJECT(SafeSetContact, Object)
public:
    String firstName() const { return m_firstName; }
    void setFirstName(String value) { m_firstName = std::move(value); }
    int32_t age() const { return m_age; }
    void setAge(int32_t value) { m_age = value; }
    bool vip() const { return m_vip; }
    void setVip(bool value) { m_vip = value; }
    double score() const { return m_score; }
    void setScore(double value) { m_score = value; }
    Value anything() const { return m_anything; }
    void setAnything(Value value) { m_anything = std::move(value); }
    RefPtr<SafeSetThing> thing() const { return m_thing; }
    void setThing(RefPtr<SafeSetThing> value) { m_thing = std::move(value); }
    // Held as a plain Value because its declared type is a protocol without a class, so an object
    // of any class that conforms can go in.
    Value helper() const { return m_helper; }
    void setHelper(Value value) { m_helper = std::move(value); }
    RefPtr<Dictionary> info() const { return m_info; }
    // Not part of the registration below, which names only the getter, so "info" is read-only when
    // set by key.
    void setInfo(RefPtr<Dictionary> value) { m_info = std::move(value); }

    // The error messages quote this text, so the expected strings further down depend on its form
    // and on the current first name.
    String description() const override { return "Contact(" + m_firstName + ")"; }

private:
    String m_firstName;
    int32_t m_age { 0 };
    bool m_vip { false };
    double m_score { 0 };
    Value m_anything;
    RefPtr<SafeSetThing> m_thing;
    Value m_helper;
    RefPtr<Dictionary> m_info;
};

// Adds one property of its own, so that lookups have to find both this one and those of the
// superclass.
class SafeSetEmployee final : public SafeSetContact {
    ORVEX_OBJECT(SafeSetEmployee, SafeSetContact)
public:
    int64_t badge() const { return m_badge; }
    void setBadge(int64_t value) { m_badge = value; }

private:
    int64_t m_badge { 0 };
};

// Accepts any key, keeping the values in a dictionary.
class SafeSetAccount final : public Object {
    // The registration marks this class with the KPLikeDictionary protocol, and that is why the
    // check lets unknown keys through. The two overrides below then take such keys in place of
    // declared properties.
    ORVEX_OBJECT(SafeSetAccount, Object)
public:
    Value valueForUndefinedKey(const String& key) const override { return m_values->get(key); }
    void setValueForUndefinedKey(const Value& value, const String& key) override { m_values->set(key, value); }
    String description() const override { return "Account"; }

private:
    RefPtr<Dictionary> m_values { Dictionary::create() };
};

} // namespace

// Conformance and properties are registered here, and the checks work from these declarations. An
// encoding given as text replaces what the accessors would say: "thing" asks for two protocols
// that its C++ type doesn't mention, and "helper" names a protocol alone.
ORVEX_DEFINE_CLASS(SafeSetThing)
ORVEX_DEFINE_CLASS(SafeSetThingA, b.conforms("SafeSetProtocolA"))
ORVEX_DEFINE_CLASS(SafeSetThingAB, b.conforms("SafeSetProtocolA"); b.conforms("SafeSetProtocolB"))
ORVEX_DEFINE_CLASS(SafeSetOtherAB, b.conforms("SafeSetProtocolA"); b.conforms("SafeSetProtocolB"))
ORVEX_DEFINE_CLASS(SafeSetContact, b.property<&SafeSetContact::firstName, &SafeSetContact::setFirstName>("firstName");
                   b.property<&SafeSetContact::age, &SafeSetContact::setAge>("age");
                   b.property<&SafeSetContact::vip, &SafeSetContact::setVip>("vip");
                   b.property<&SafeSetContact::score, &SafeSetContact::setScore>("score");
                   b.property<&SafeSetContact::anything, &SafeSetContact::setAnything>("anything");
                   b.property<&SafeSetContact::thing, &SafeSetContact::setThing>(
                       "thing", "@\"SafeSetThing<SafeSetProtocolA><SafeSetProtocolB>\"");
                   b.property<&SafeSetContact::helper, &SafeSetContact::setHelper>("helper", "@\"<SafeSetProtocolA>\"");
                   b.property<&SafeSetContact::info>("info"))
ORVEX_DEFINE_CLASS(SafeSetEmployee, b.property<&SafeSetEmployee::badge, &SafeSetEmployee::setBadge>("badge"))
ORVEX_DEFINE_CLASS(SafeSetAccount, b.conforms(KPLikeDictionary::protocolName))

TEST(ClassHolder, ParsesClassAndProtocolTexts)
{
    // The list of protocols has three states. It is absent when the text has no angle bracket,
    // empty when there is a bracket but no known protocol, and otherwise holds the known names in
    // order. Unknown names are left out, so "NSObject<NoSuchProtocol><KPLikeDictionary>" keeps
    // just the last one. An unknown class gives no class but doesn't discard the protocols after
    // it, and "NSString>" yields no class and an empty list.
    struct Case {
        const char* text;
        const char* className; // nullptr: no class
        std::optional<std::vector<String>> protocols;
    } cases[] = {
        { "NSString", "NSString", std::nullopt },
        { "NoSuchClass", nullptr, std::nullopt },
        { "SafeSetThing<SafeSetProtocolA><SafeSetProtocolB>", "SafeSetThing",
            std::vector<String> { "SafeSetProtocolA", "SafeSetProtocolB" } },
        { "NSObject<NoSuchProtocol><KPLikeDictionary>", "NSObject", std::vector<String> { "KPLikeDictionary" } },
        { "NSObject<NoSuchProtocol>", "NSObject", std::vector<String> {} },
        { "<SafeSetProtocolB>", nullptr, std::vector<String> { "SafeSetProtocolB" } },
        { "NoSuchClass<SafeSetProtocolA>", nullptr, std::vector<String> { "SafeSetProtocolA" } },
        { "NSString>", nullptr, std::vector<String> {} },
        { "", nullptr, std::nullopt },
    };
    for (const auto& c : cases) {
        auto holder = KPClassHolder::holderWithString(c.text);
        // The text is kept as it was given, even where none of it could be resolved.
        EXPECT_EQ(holder->string(), String(c.text));
        if (c.className) {
            // Stops the test here if there is no class, because the next line dereferences it.
            ASSERT_TRUE(holder->holdingClass()) << c.text;
            EXPECT_EQ(holder->holdingClass()->name(), String(c.className)) << c.text;
        } else {
            EXPECT_FALSE(holder->holdingClass()) << c.text;
        }
        EXPECT_EQ(holder->holdingProtocols(), c.protocols) << c.text;
    }

    // Two holders made from the same text must be equal and have the same hash, so they can stand
    // in for each other as keys. A holder is still not equal to the bare text it was made from.
    auto a = KPClassHolder::holderWithString("NSString");
    auto b = KPClassHolder::holderWithString("NSString");
    EXPECT_TRUE(Value(a).isEqual(Value(b)));
    EXPECT_EQ(Value(a).hash(), Value(b).hash());
    EXPECT_FALSE(Value(a).isEqual(Value(KPClassHolder::holderWithString("NSNumber"))));
    EXPECT_FALSE(Value(a).isEqual(Value("NSString")));
}

TEST(SafeSetValue, HoldersComeFromPropertyTypeEncodings)
{
    auto& safeSet = KPSafeSetValue::instance();
    EXPECT_EQ(&safeSet, &KPSafeSetValue::instance());
    // An object type gives the text between the quotes, protocols included, and the listed number
    // encodings and the boolean one all give NSNumber. An object type without a name, "c", a
    // structure and a selector have no holder.
    struct Case {
        const char* encoding;
        const char* holderText; // nullptr: no holder
    } cases[] = {
        { "@\"NSString\"", "NSString" },
        { "@\"NSObject<KPLikeDictionary>\"", "NSObject<KPLikeDictionary>" },
        { "@\"X\"", "X" },
        { "@\"\"", nullptr },
        { "@", nullptr },
        { "B", "NSNumber" },
        { "i", "NSNumber" },
        { "I", "NSNumber" },
        { "q", "NSNumber" },
        { "Q", "NSNumber" },
        { "f", "NSNumber" },
        { "d", "NSNumber" },
        { "c", nullptr },
        { "{CGPoint=dd}", nullptr },
        { ":", nullptr },
    };
    for (const auto& c : cases) {
        auto holder = safeSet.classHolderForClassName(c.encoding);
        if (c.holderText) {
            ASSERT_TRUE(holder) << c.encoding;
            EXPECT_EQ(holder->string(), String(c.holderText)) << c.encoding;
        } else {
            EXPECT_FALSE(holder) << c.encoding;
        }
    }

    auto employee = make<SafeSetEmployee>();
    // The list includes inherited properties: "badge" belongs to the employee and "firstName" to
    // its superclass.
    auto properties = safeSet.propertiesForClass(SafeSetEmployee::staticClass());
    auto named = [&](const char* name) {
        return std::any_of(properties.begin(), properties.end(), [&](auto* p) { return p->name == String(name); });
    };
    EXPECT_TRUE(named("badge"));
    EXPECT_TRUE(named("firstName"));
    EXPECT_EQ(safeSet.propertyClass("firstName", Value(employee))->string(), "NSString");
    EXPECT_EQ(safeSet.propertyClass("badge", Value(employee))->string(), "NSNumber");
    // No holder comes back for an untyped property, an unknown key or a null object. The caller
    // can't tell the three apart by this result alone.
    EXPECT_FALSE(safeSet.propertyClass("anything", Value(employee)));
    EXPECT_FALSE(safeSet.propertyClass("missing", Value(employee)));
    EXPECT_FALSE(safeSet.propertyClass("firstName", Value()));
}

TEST(SafeSetValue, ChecksValuesAgainstDeclaredTypes)
{
    auto contact = make<SafeSetContact>();
    contact->setFirstName("Ada");
    auto employee = make<SafeSetEmployee>();
    employee->setFirstName("Bob");
    auto account = make<SafeSetAccount>();
    auto map = Dictionary::create();
    auto thingA = make<SafeSetThingA>();
    auto thingAB = make<SafeSetThingAB>();
    auto otherAB = make<SafeSetOtherAB>();
    auto plainThing = make<SafeSetThing>();

    // Only the class of a value is compared and not whether it converts without loss, so 2.5
    // passes for an integer and 1 for a boolean, while the text "41" does not pass for a number.
    // Null is accepted for any key, even an unknown one. A non-null value needs a declared type to
    // be compared with, so the untyped "anything" refuses text, and an unknown key is refused
    // unless the target is a dictionary or is marked as being like one.
    struct Case {
        const char* what;
        Value object;
        Value value;
        const char* key;
        bool allowed;
    } cases[] = {
        { "text into text", contact, "Grace", "firstName", true },
        { "number into text", contact, int32_t(5), "firstName", false },
        { "number into integer", contact, int32_t(41), "age", true },
        { "double into integer", contact, 2.5, "age", true },
        { "boolean into boolean", contact, true, "vip", true },
        { "integer into boolean", contact, int32_t(1), "vip", true },
        { "float into double", contact, 1.5f, "score", true },
        { "text into integer", contact, "41", "age", false },
        { "text into boolean", contact, "YES", "vip", false },
        { "nil into anything", contact, Value(), "age", true },
        { "nil into unknown key", contact, Value(), "missing", true },
        { "text into unknown key", contact, "x", "missing", false },
        { "text into untyped property", contact, "x", "anything", false },
        { "dictionary into dictionary property", contact, map, "info", true },
        { "superclass property", employee, int32_t(5), "firstName", false },
        { "superclass property accepts", employee, "Carl", "firstName", true },
        { "own property of subclass", employee, int64_t(7), "badge", true },
        { "class with both protocols", contact, thingAB, "thing", true },
        { "class with only the first protocol", contact, thingA, "thing", false },
        { "class without the protocols", contact, plainThing, "thing", false },
        { "other class with both protocols", contact, otherAB, "thing", false },
        { "protocol-only type conforming", contact, thingA, "helper", true },
        { "protocol-only type not conforming", contact, plainThing, "helper", false },
        { "unknown key of a dictionary", map, int32_t(1), "anyKey", true },
        { "unknown key of a dictionary-like object", account, "v", "anyKey", true },
        { "text onto a text value", Value("text"), "x", "missing", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSObjectSafeSetValue::canSafeSetValue(c.object, c.value, c.key), c.allowed) << c.what;
}

TEST(SafeSetValue, AssignsOrExplains)
{
    auto contact = make<SafeSetContact>();
    contact->setFirstName("Ada");
    Value target(contact);

    // A null string means that the value was assigned. Otherwise the result is the explanation,
    // and the target keeps what it had.
    EXPECT_TRUE(NSObjectSafeSetValue::safeSetValue(target, "Grace", "firstName").isNull());
    EXPECT_EQ(contact->firstName(), "Grace");
    // The fraction is lost in the assignment and not in the check: 2.9 is accepted as a number and
    // stored as 2.
    EXPECT_TRUE(NSObjectSafeSetValue::safeSetValue(target, 2.9, "age").isNull());
    EXPECT_EQ(contact->age(), 2);
    EXPECT_TRUE(NSObjectSafeSetValue::safeSetValue(target, Value(), "firstName").isNull());
    EXPECT_TRUE(contact->firstName().isNull());
    // Puts the name back, because the messages below quote the contact's description.
    contact->setFirstName("Ada");

    EXPECT_EQ(NSObjectSafeSetValue::safeSetValue(target, int32_t(5), "firstName"),
        "Invalid type cast while setting VALUE: 5 for KEY: \"firstName\" for OBJECT: Contact(Ada). "
        "Expecting: NSString; got: NSNumber");
    // Spaces and tabs are trimmed from the ends of a quoted text, but a newline is not. From "
    // \t41 \n" the leading space and tab go, while the newline at the end stays and shields the
    // space before it. In the "nickname" case below, "  x  " has nothing to shield its spaces and
    // becomes "x".
    EXPECT_EQ(NSObjectSafeSetValue::safeSetValue(target, " \t41 \n", "age"),
        "Invalid type cast while setting VALUE: \"41 \n\" for KEY: \"age\" for OBJECT: Contact(Ada). "
        "Expecting: NSNumber; got: NSString");
    // The description of this object contains its address, which differs from run to run, so only
    // the start and the end of the message are compared.
    String wrongThing = NSObjectSafeSetValue::safeSetValue(target, make<SafeSetThingA>(), "thing");
    EXPECT_TRUE(wrongThing.startsWith("Invalid type cast while setting VALUE: <SafeSetThingA: 0x"))
        << wrongThing.utf8();
    EXPECT_TRUE(wrongThing.endsWith("Expecting: SafeSetThing<SafeSetProtocolA><SafeSetProtocolB>; got: SafeSetThingA"))
        << wrongThing.utf8();
    // The refused object was not stored.
    EXPECT_FALSE(contact->thing());
    // An unknown key has a message of its own, without expected and actual types, since there is
    // no declared type to name.
    EXPECT_EQ(NSObjectSafeSetValue::safeSetValue(target, "  x  ", "nickname"),
        "Invalid key name while setting VALUE: \"x\" for KEY: \"nickname\" for OBJECT: Contact(Ada)");
    // The refusals above left both properties as the last accepted assignments and the reset had
    // set them.
    EXPECT_EQ(contact->firstName(), "Ada");
    EXPECT_EQ(contact->age(), 2);

    auto map = Dictionary::create();
    // A dictionary takes a key it has never held, and one with a space in it.
    EXPECT_TRUE(NSObjectSafeSetValue::safeSetValue(map, "v", "new key").isNull());
    EXPECT_EQ(map->get("new key"), Value("v"));
    auto account = make<SafeSetAccount>();
    EXPECT_TRUE(NSObjectSafeSetValue::safeSetValue(account, "secret", "token").isNull());
    // Reading by key goes through the account's fallback for undefined keys, so this shows that
    // the value reached its inner dictionary.
    EXPECT_EQ(Value(account).valueForKey("token"), Value("secret"));

    // Passing the check does not oblige the object to accept: read-only properties and immutable
    // dictionaries still raise, for the caller to handle.
    EXPECT_THROW(NSObjectSafeSetValue::safeSetValue(target, Dictionary::create(), "info"), Exception);
    EXPECT_THROW(NSObjectSafeSetValue::safeSetValue(Dictionary::create(false), "v", "k"), Exception);
}

// The threads share the one checking instance, so its lookups have to stand being made at the same
// time.
TEST(SafeSetValue, ChecksFromSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Atomic because the threads add to it at once. It is compared a single time, after the joins.
    std::atomic<int> failures { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 500; ++i) {
                // The class alternates with the pass and the thread number. In pass 0 the threads
                // 0 and 2 start with a contact and 1 and 3 with an employee, so both classes are
                // looked up from the beginning.
                Value object = (i + t) % 2 ? Value(make<SafeSetEmployee>()) : Value(make<SafeSetContact>());
                // Each pass asks for one answer of each kind: text fits the name and doesn't fit
                // the age. A wrong answer to either counts as a failure.
                if (!NSObjectSafeSetValue::canSafeSetValue(object, "x", "firstName")
                    || NSObjectSafeSetValue::canSafeSetValue(object, "x", "age"))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(SafeCast, CastsWithDefaultsAndArrayLookup)
{
    auto thing = make<SafeSetThingA>();
    // Only the first element matters for a lookup. This list starts with a match, while the next
    // one starts with a text and so falls back to the default.
    auto list = Array::create({ Value(thing), "second" });
    auto texts = Array::create({ "first" });
    auto empty = Array::create();
    const ClassInfo& thingClass = SafeSetThing::staticClass();
    const Value fallback("fallback");

    // A value of the class or of a subclass comes back itself; a null or a value of another class
    // gives the default, or null if none was passed. With the lookup flag, an array is replaced by
    // its first element before the class is compared, and an empty array counts as having no
    // match. A value that isn't an array is compared directly. The last row follows from this: the
    // array is an NSArray, but its first element is not, so the result is null.
    struct Case {
        const char* what;
        Value result;
        Value expected;
    } cases[] = {
        { "subclass", NSObjectSafeCast::castTo(thing, thingClass), thing },
        { "other class", NSObjectSafeCast::castTo("text", thingClass), Value() },
        { "other class with default", NSObjectSafeCast::castTo("text", thingClass, fallback), fallback },
        { "nil with default", NSObjectSafeCast::castTo(Value(), thingClass, fallback), fallback },
        { "text as text", NSObjectSafeCast::castTo("text", Classes::NSString()), "text" },
        { "array without lookup", NSObjectSafeCast::castTo(list, thingClass, false, fallback), fallback },
        { "array with lookup", NSObjectSafeCast::castTo(list, thingClass, true, fallback), thing },
        { "first element of wrong class", NSObjectSafeCast::castTo(texts, thingClass, true, fallback), fallback },
        { "empty array", NSObjectSafeCast::castTo(empty, thingClass, true, fallback), fallback },
        { "empty array without default", NSObjectSafeCast::castTo(empty, thingClass, true), Value() },
        { "lookup on a non-array", NSObjectSafeCast::castTo(thing, thingClass, true), thing },
        { "array as array with lookup", NSObjectSafeCast::castTo(list, *ClassInfo::named("NSArray"), true), Value() },
    };
    // The casts have already run while the table was built, so this loop only compares. In the
    // rows that expect null, a null result has to be equal to a null value.
    for (const auto& c : cases)
        EXPECT_TRUE(c.result.isEqual(c.expected)) << c.what;
}
