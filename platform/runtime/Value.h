#pragma once

#include "core/RefPtr.h"
#include "runtime/ClassInfo.h"
#include "runtime/Date.h"
#include "runtime/Object.h"
#include "runtime/String.h"
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace Orvex {

class Array;
class Dictionary;

// The dynamic value that the system passes around where the platform would pass an untyped object:
// nil, the null object, a number that keeps its kind (boolean, 32- or 64-bit integer, float, double),
// text, a date, or a reference to an object (containers, data, URLs, colours and every framework class).
// Scalars are held inline; objects are shared by reference, so a container changed through one Value
// is changed for every holder, as with the platform's mutable objects.
class Value {
public:
    enum class Type : uint8_t { Nil, Null, Boolean, Int32, Int64, Float, Double, String, Date, Object };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value)
        : m_type(Type::Boolean)
    {
        m_payload.boolean = value;
    }
    Value(int32_t value)
        : m_type(Type::Int32)
    {
        m_payload.int32 = value;
    }
    Value(int64_t value)
        : m_type(Type::Int64)
    {
        m_payload.int64 = value;
    }
    Value(long long value)
        : Value(static_cast<int64_t>(value))
    {
    }
    Value(uint32_t value)
        : Value(static_cast<int64_t>(value))
    {
    }
    // Beyond the 64-bit integers the value becomes the nearest double rather than wrapping negative.
    Value(uint64_t value)
        : m_type(value <= static_cast<uint64_t>(INT64_MAX) ? Type::Int64 : Type::Double)
    {
        if (m_type == Type::Int64)
            m_payload.int64 = static_cast<int64_t>(value);
        else
            m_payload.float64 = static_cast<double>(value);
    }
    Value(float value)
        : m_type(Type::Float)
    {
        m_payload.float32 = value;
    }
    Value(double value)
        : m_type(Type::Double)
    {
        m_payload.float64 = value;
    }
    Value(Date date)
        : m_type(Type::Date)
    {
        m_payload.float64 = date.timeIntervalSinceReferenceDate();
    }
    Value(const String& string)
    {
        if (StringImpl* impl = string.impl()) {
            impl->ref();
            m_type = Type::String;
            m_counted = !impl->isStatic();
            m_payload.string = impl;
        }
    }
    [[gnu::always_inline]] Value(String&& string)
    {
        if (StringImpl* impl = string.m_impl.leakRef()) {
            m_type = Type::String;
            m_counted = !impl->isStatic();
            m_payload.string = impl;
        }
    }
    Value(const char* utf8)
        : Value(String(utf8))
    {
    }
    Value(Object* object);
    // Any other pointer (a const object, a text of another width) would silently become a boolean.
    template<typename T>
        requires(!std::is_convertible_v<T*, Object*> && !std::is_same_v<std::remove_cv_t<T>, char>)
    Value(T*) = delete;
    template<typename T>
    Value(const RefPtr<T>& object)
        : Value(static_cast<Object*>(object.get()))
    {
    }
    template<typename T>
    Value(RefPtr<T>&& object)
    {
        if (Object* raw = object.leakRef()) {
            m_type = Type::Object;
            m_counted = true;
            m_payload.object = raw;
        }
    }

    // Inline: a copy of a number or a static text touches no count, and every step copies values.
    [[gnu::always_inline]] Value(const Value& other)
        : m_type(other.m_type)
        , m_counted(other.m_counted)
        , m_payload(other.m_payload)
    {
        if (m_counted)
            retain();
    }
    Value(Value&& other) noexcept
        : m_type(other.m_type)
        , m_counted(other.m_counted)
        , m_payload(other.m_payload)
    {
        other.m_type = Type::Nil;
        other.m_counted = false;
    }
    Value& operator=(const Value&);
    // Inline everywhere: readers and containers move values by the million.
    [[gnu::always_inline]] Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            releaseIfCounted();
            m_type = other.m_type;
            m_counted = other.m_counted;
            m_payload = other.m_payload;
            other.m_type = Type::Nil;
            other.m_counted = false;
        }
        return *this;
    }
    ~Value() { releaseIfCounted(); }

    static Value null();

    Type type() const { return m_type; }
    bool isNil() const { return m_type == Type::Nil; }
    bool isNull() const { return m_type == Type::Null; }
    explicit operator bool() const { return m_type != Type::Nil; }
    bool isNumber() const { return m_type >= Type::Boolean && m_type <= Type::Double; }
    bool isBoolean() const { return m_type == Type::Boolean; }
    bool isInteger() const { return m_type >= Type::Boolean && m_type <= Type::Int64; }
    bool isFloatingPoint() const { return m_type == Type::Float || m_type == Type::Double; }
    bool isString() const { return m_type == Type::String; }
    bool isDate() const { return m_type == Type::Date; }
    bool isObject() const { return m_type == Type::Object; }
    bool isArray() const { return isObject() && m_payload.object->containerKind() == Object::ContainerKind::Array; }
    bool isDictionary() const
    {
        return isObject() && m_payload.object->containerKind() == Object::ContainerKind::Dictionary;
    }

    // The platform's number accessors: any number converts, a text is read by its leading number,
    // anything else gives zero or NO.
    bool boolValue() const;
    int32_t intValue() const;
    int64_t longLongValue() const;
    float floatValue() const;
    double doubleValue() const;
    // The platform's type code of a number ('c' boolean, 'i', 'q', 'f', 'd'), or 0.
    char objCType() const;

    // The text itself, or the null String when this is not a text.
    String string() const;
    // The text's code units without taking a reference (empty when this is not a text); valid while
    // this value holds the text. For writers that walk large graphs.
    std::u16string_view stringView() const { return isString() ? m_payload.string->view() : std::u16string_view(); }
    Date date() const { return Date(isDate() ? m_payload.float64 : 0); }
    Object* object() const { return isObject() ? m_payload.object : nullptr; }
    RefPtr<Object> objectRef() const { return object(); }

    // The object when it is of class T or a subclass, else null.
    template<typename T>
    T* as() const
    {
        Object* o = object();
        return o && o->isKindOf(T::staticClass()) ? static_cast<T*>(o) : nullptr;
    }
    template<typename T>
    RefPtr<T> asRef() const { return as<T>(); }
    Array* asArray() const;
    Dictionary* asDictionary() const;

    // The runtime class of the value: NSString, NSNumber, NSDate, NSNull or the object's; null for nil.
    const ClassInfo* classInfo() const;
    String className() const;
    bool isKindOf(const ClassInfo&) const;
    bool conformsTo(const String& protocol) const;

    // Platform equality: numbers compare by value across kinds (YES equals 1), texts by code units,
    // objects by their class's own comparison. Nil equals only nil.
    bool isEqual(const Value& other) const;
    friend bool operator==(const Value& a, const Value& b) { return a.isEqual(b); }
    size_t hash() const;
    // The platform's description: texts themselves, numbers in their plain form, "<null>", dates as
    // "2001-01-01 00:00:00 +0000", containers in the old property-list style, objects by their own.
    String description() const;

    // Key-value coding. Unknown keys raise "NSUndefinedKeyException". Dictionaries read and write their
    // entries (a key starting with "@" reaches the dictionary's own properties); arrays and sets answer
    // the collection of their elements' values.
    Value valueForKey(const String& key) const;
    void setValueForKey(const Value& value, const String& key) const;
    Value valueForKeyPath(const String& keyPath) const;
    void setValueForKeyPath(const Value& value, const String& keyPath) const;

    // For the declared-property accessors and the type-checked assignment.
    const PropertyInfo* findProperty(const String& key) const;

private:
    void releaseIfCounted()
    {
        if (m_counted)
            release();
    }
    void release();
    void retain() const;

    Type m_type { Type::Nil };
    // Whether this holds a count on an object or a text. Static texts, most keys of a read document
    // among them, hold none: copying or letting one go touches neither the text nor a count.
    bool m_counted { false };
    union Payload {
        bool boolean;
        int32_t int32;
        int64_t int64;
        float float32;
        double float64;
        StringImpl* string;
        Object* object;
    } m_payload {};
};

// Builds the platform's exceptions ("NSInvalidArgumentException" and friends) raised by the runtime.
[[noreturn]] void raiseUndefinedKey(const Value& target, const String& key);

} // namespace Orvex

template<>
struct std::hash<Orvex::Value> {
    size_t operator()(const Orvex::Value& value) const { return value.hash(); }
};
