/*
 * Implements the parts of a dynamic value that need the object and container classes: ownership,
 * number and text conversion, equality with its matching hash, description, and key-value coding.
 * The type tag picks the payload member to read, while a separate flag tells whether that payload
 * holds a count to give back. Key access goes through the runtime class to a property's getter or
 * setter, except that containers first treat the key as a question about their contents. Key paths
 * are chains of those single-key steps.
 */
#include "runtime/Value.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "runtime/Set.h"
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace Orvex {

// Takes a count of its own, unlike the constructor from a moved RefPtr, which takes over the
// caller's. A null pointer leaves the default members, so the value is nil.
Value::Value(Object* object)
{
    if (object) {
        object->ref();
        m_type = Type::Object;
        m_counted = true;
        m_payload.object = object;
    }
}

Value& Value::operator=(const Value& other)
{
    // Needed for correctness, not speed: release() turns this value into nil, so a counted value
    // assigned to itself would lose its contents.
    if (this != &other) {
        other.retain();
        releaseIfCounted();
        m_type = other.m_type;
        m_counted = other.m_counted;
        m_payload = other.m_payload;
    }
    return *this;
}

void Value::retain() const
{
    if (!m_counted)
        return;
    if (m_type == Type::String)
        m_payload.string->ref();
    else if (m_type == Type::Object)
        m_payload.object->ref();
}

// Called through releaseIfCounted() only, so it does not look at the flag itself. Called on a
// static text, it would give back a count that was not taken.
void Value::release()
{
    if (m_type == Type::String)
        m_payload.string->deref();
    else if (m_type == Type::Object)
        m_payload.object->deref();
    m_type = Type::Nil;
    // With the flag cleared, a later destructor or assignment cannot give the same count back
    // twice.
    m_counted = false;
}

// Eight bytes of payload plus the type and the flag, padded to the payload's alignment.
static_assert(sizeof(Value) == 16, "a value is a 16-byte handle");

Value Value::null()
{
    Value value;
    value.m_type = Type::Null;
    return value;
}

// The cast rests on the container kind alone, so an object that reports Array must really be an
// Array; the same holds for dictionaries below.
Array* Value::asArray() const { return isArray() ? static_cast<Array*>(m_payload.object) : nullptr; }

Dictionary* Value::asDictionary() const { return isDictionary() ? static_cast<Dictionary*>(m_payload.object) : nullptr; }

String Value::string() const { return isString() ? String::fromImpl(m_payload.string) : String(); }

static double leadingNumber(const String& text) { return NumberText::parseDouble(text.utf8()); }

double Value::doubleValue() const
{
    switch (m_type) {
    case Type::Boolean:
        return m_payload.boolean ? 1 : 0;
    case Type::Int32:
        return m_payload.int32;
    case Type::Int64:
        return static_cast<double>(m_payload.int64);
    case Type::Float:
        return m_payload.float32;
    case Type::Double:
        return m_payload.float64;
    case Type::String:
        return leadingNumber(string());
    default:
        return 0;
    }
}

float Value::floatValue() const { return m_type == Type::Float ? m_payload.float32 : static_cast<float>(doubleValue()); }

static int64_t clampToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // The constant is 2^63, the first double above the range, since INT64_MAX has no exact double.
    // Casting an out-of-range double is undefined, hence the clamp: 1e19 gives INT64_MAX, while
    // -2.9 is cast and gives -2.
    if (value >= 9.2233720368547758e18)
        return INT64_MAX;
    if (value <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

int64_t Value::longLongValue() const
{
    switch (m_type) {
    case Type::Boolean:
        return m_payload.boolean;
    case Type::Int32:
        return m_payload.int32;
    case Type::Int64:
        return m_payload.int64;
    case Type::String: {
        std::string utf8 = string().utf8();
        // Read as an integer rather than through a double, so "9007199254740993" keeps its last
        // digit. Reading stops at the first character that does not fit: "12.9" gives 12 and "abc"
        // gives 0.
        return std::strtoll(utf8.c_str(), nullptr, 10);
    }
    default:
        return clampToInt64(doubleValue());
    }
}

// Keeps the low 32 bits instead of clamping: 2^32 + 5 gives 5.
int32_t Value::intValue() const { return static_cast<int32_t>(longLongValue()); }

bool Value::boolValue() const
{
    switch (m_type) {
    case Type::Boolean:
        return m_payload.boolean;
    case Type::Int32:
        return m_payload.int32 != 0;
    case Type::Int64:
        return m_payload.int64 != 0;
    case Type::Float:
    case Type::Double:
        // NaN differs from zero and so counts as true.
        return doubleValue() != 0;
    case Type::String: {
        // The platform's text boolValue: leading blanks, then Y, y, T, t or a non-zero digit.
        String text = string();
        for (char16_t unit : text.view()) {
            if (unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r')
                continue;
            // Signs and zeros decide nothing, so the scan goes on: "-007" is true at the 7. "0.5"
            // is false, because the point ends the scan.
            if (unit == '+' || unit == '-' || unit == '0')
                continue;
            return unit == 'Y' || unit == 'y' || unit == 'T' || unit == 't' || (unit >= '1' && unit <= '9');
        }
        return false;
    }
    default:
        return false;
    }
}

char Value::objCType() const
{
    switch (m_type) {
    case Type::Boolean:
        return 'c';
    case Type::Int32:
        return 'i';
    case Type::Int64:
        return 'q';
    case Type::Float:
        return 'f';
    case Type::Double:
        return 'd';
    default:
        return 0;
    }
}

const ClassInfo* Value::classInfo() const
{
    switch (m_type) {
    case Type::Nil:
        // Nil has no class, so the callers below check for null before they use the result.
        return nullptr;
    case Type::Null:
        return &Classes::NSNull();
    case Type::String:
        return &Classes::NSString();
    case Type::Date:
        return &Classes::NSDate();
    case Type::Object:
        return &m_payload.object->classInfo();
    default:
        return &Classes::NSNumber();
    }
}

String Value::className() const
{
    const ClassInfo* info = classInfo();
    return info ? info->name() : String();
}

bool Value::isKindOf(const ClassInfo& info) const
{
    const ClassInfo* own = classInfo();
    return own && own->isSubclassOf(info);
}

bool Value::conformsTo(const String& protocol) const
{
    const ClassInfo* own = classInfo();
    return own && own->conformsTo(protocol);
}

// Whether a double holds exactly an integer of the 64-bit range, and which.
static bool exactInteger(double value, int64_t& integer)
{
    // 2^63 itself is out of range; every double below it in magnitude converts without overflow.
    if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18) || value != std::floor(value))
        return false;
    // Reached for whole numbers in range: NaN fails the comparisons, infinities fall outside the
    // range and 2.5 differs from its floor.
    integer = static_cast<int64_t>(value);
    return true;
}

bool Value::isEqual(const Value& other) const
{
    if (isNumber() && other.isNumber()) {
        if (isInteger() && other.isInteger())
            return longLongValue() == other.longLongValue();
        if (isInteger() || other.isInteger()) {
            // Compared exactly: converting the integer to a double would make 2^53 + 1 equal 2^53.
            const Value& integral = isInteger() ? *this : other;
            int64_t fromDouble;
            // An integer 3 against 3.5 fails in exactInteger, and fromDouble is read only after
            // that succeeds.
            return exactInteger((isInteger() ? other : *this).doubleValue(), fromDouble)
                && fromDouble == integral.longLongValue();
        }
        // Floats are widened first, so 0.5f equals 0.5 but 0.1f does not equal 0.1. NaN equals
        // nothing, itself included.
        return doubleValue() == other.doubleValue();
    }
    // Outside the numbers the kinds must match: the text "1" does not equal the number 1.
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Nil:
    case Type::Null:
        return true;
    case Type::String:
        return m_payload.string == other.m_payload.string || m_payload.string->view() == other.m_payload.string->view();
    case Type::Date:
        return m_payload.float64 == other.m_payload.float64;
    case Type::Object:
        return m_payload.object == other.m_payload.object || m_payload.object->isEqual(*other.m_payload.object);
    default:
        return false;
    }
}

// Must agree with isEqual(): values that compare equal have to hash alike, or hashed containers
// would miss them. A change to one needs the same change in the other.
size_t Value::hash() const
{
    if (isNumber()) {
        // Integral values hash alike whatever their kind, so that 1, 1.0 and YES land together.
        if (isInteger())
            return std::hash<int64_t>()(longLongValue());
        double d = doubleValue();
        int64_t integer;
        if (exactInteger(d, integer))
            return std::hash<int64_t>()(integer);
        // Floats arrive here widened to double, so 0.5f and 0.5 share a hash.
        return std::hash<double>()(d);
    }
    switch (m_type) {
    case Type::String:
        return m_payload.string->hash();
    case Type::Date:
        return std::hash<double>()(m_payload.float64);
    case Type::Object:
        return m_payload.object->hash();
    case Type::Null:
        return 0x9e3779b9;
    default:
        return 0;
    }
}

static String dateDescription(double interval)
{
    // The calendar reaches about two billion years either way; beyond that, or for no number at all, the
    // date is told by its interval (a cast or a failed conversion would make up a different text each time).
    constexpr double calendarReach = 6.7e16;
    double unix = interval + Date::intervalBetween1970AndReferenceDate;
    // Written as a negated comparison so that NaN takes this branch too.
    if (!(std::fabs(unix) < calendarReach))
        return String::number(interval);
    // Floor keeps times before 1970 in the right second: -0.5 becomes -1, which is 23:59:59, where
    // a plain cast would give 0.
    time_t seconds = static_cast<time_t>(std::floor(unix));
    struct tm parts {};
    if (!gmtime_r(&seconds, &parts))
        return String::number(interval);
    char buffer[64];
    strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return String(buffer);
}

static String numberDescription(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Boolean:
        return value.boolValue() ? "1" : "0";
    case Value::Type::Int32:
    case Value::Type::Int64:
        return String::number(value.longLongValue());
    case Value::Type::Float: {
        // A float prints with the digits a float holds, not those of its double widening.
        float number = value.floatValue();
        // NaN never equals its own parsed text, so the search below is kept to finite numbers.
        if (!std::isfinite(number))
            return String(NumberText::decimalText(number));
        // Looks for the fewest significant digits that read back as the same float: 0.1f stops at
        // one digit, 16777216 needs eight. Nine are enough for any float, so that count is used
        // without a trial.
        int precision = 1;
        for (; precision < 9; ++precision) {
            char buffer[48];
            // Scientific precision counts the digits after the point, hence one less than the
            // significant digits.
            auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(number), std::chars_format::scientific, precision - 1);
            // Compared after narrowing to float; compared as doubles, 0.1 would not match the
            // widened 0.1f.
            if (static_cast<float>(NumberText::parseDouble({ buffer, written.ptr })) == number)
                break;
        }
        return String(NumberText::decimalText(number, precision));
    }
    default:
        return String::number(value.doubleValue());
    }
}

String Value::description() const
{
    switch (m_type) {
    case Type::Nil:
        return "(null)";
    case Type::Null:
        return "<null>";
    case Type::String:
        return string();
    case Type::Date:
        return dateDescription(m_payload.float64);
    case Type::Object:
        return m_payload.object->description();
    default:
        return numberDescription(*this);
    }
}

// Never returns, which lets valueForKey() end on this call without a return value.
void raiseUndefinedKey(const Value& target, const String& key)
{
    throw Exception(Exception::undefinedKey,
        format("[<%@> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %@.",
            { target.className(), key }));
}

const PropertyInfo* Value::findProperty(const String& key) const
{
    const ClassInfo* info = classInfo();
    return info ? info->findProperty(key) : nullptr;
}

static RefPtr<Array> collectValues(std::span<const Value> items, const String& key)
{
    auto result = Array::create();
    for (const auto& item : items) {
        Value element = item.valueForKey(key);
        // An element that answers nil is stored as the null object, so the result keeps one entry
        // per element.
        result->append(element ? element : Value::null());
    }
    return result;
}

Value Value::valueForKey(const String& key) const
{
    // Nil answers nil to any key instead of raising.
    if (isNil())
        return {};
    if (m_type == Type::Object) {
        Object* o = m_payload.object;
        const ClassInfo& info = o->classInfo();
        // Containers answer with their contents; "@key" reaches the container's own properties.
        bool ownKey = key.length() > 1 && key[0] == '@';
        // For an array, "count" asks every element for its count, while "@count" reads the array's
        // own property. A lone "@" is too short to be such a key and stays an ordinary one.
        switch (o->containerKind()) {
        case Object::ContainerKind::Dictionary:
            if (!ownKey)
                return static_cast<Dictionary*>(o)->get(key);
            break;
        case Object::ContainerKind::Array:
            if (!ownKey)
                return collectValues(static_cast<Array*>(o)->items(), key);
            break;
        case Object::ContainerKind::Set:
            if (!ownKey)
                return collectValues(static_cast<Set*>(o)->items(), key);
            break;
        case Object::ContainerKind::None:
            // A plain object has no contents to tell apart from its properties, so a leading "@"
            // stays part of the name.
            ownKey = false;
            break;
        }
        std::u16string_view propertyName = ownKey ? key.view().substr(1) : key.view();
        if (const PropertyInfo* property = info.findProperty(propertyName))
            return property->getter(*this);
        // The object gets the last word on a name its class does not declare, without the "@" that
        // a container key carried.
        return o->valueForUndefinedKey(ownKey ? key.substring(1) : key);
    }
    if (const PropertyInfo* property = findProperty(key))
        return property->getter(*this);
    raiseUndefinedKey(*this, key);
}

// Const because the handle itself stays as it is; the write lands in the object it shares.
void Value::setValueForKey(const Value& value, const String& key) const
{
    if (isNil())
        return;
    if (m_type == Type::Object) {
        Object* o = m_payload.object;
        if (auto* dictionary = asDictionary()) {
            // Writing to an immutable dictionary raises rather than being dropped.
            if (!dictionary->isMutable())
                raiseUndefinedKey(*this, key);
            dictionary->set(key, value);
            return;
        }
        if (auto* array = asArray()) {
            // The same value goes to every element in turn. If one raises, the elements before it
            // keep the new value.
            for (const auto& item : array->items())
                item.setValueForKey(value, key);
            return;
        }
        if (const PropertyInfo* property = o->classInfo().findProperty(key)) {
            // A declared property without a setter raises here and is not offered to
            // setValueForUndefinedKey().
            if (!property->setter)
                raiseUndefinedKey(*this, key);
            property->setter(*this, value);
            return;
        }
        o->setValueForUndefinedKey(value, key);
        return;
    }
    const PropertyInfo* property = findProperty(key);
    if (property && property->setter) {
        property->setter(*this, value);
        return;
    }
    raiseUndefinedKey(*this, key);
}

// One step of a key path: a declared property of a plain object is read without making a String.
static Value valueForKeyPathStep(const Value& target, std::u16string_view key)
{
    if (Object* o = target.object()) {
        const ClassInfo& info = o->classInfo();
        // Containers skip the shortcut because valueForKey() gives their keys a meaning of its
        // own. An undeclared name also falls through to it, and so reaches valueForUndefinedKey().
        if (o->containerKind() == Object::ContainerKind::None) {
            if (const PropertyInfo* property = info.findProperty(key))
                return property->getter(target);
        }
    }
    return target.valueForKey(String(key));
}

Value Value::valueForKeyPath(const String& keyPath) const
{
    std::u16string_view path = keyPath.view();
    size_t dot = path.find(u'.');
    if (dot == std::u16string_view::npos)
        return valueForKey(keyPath);
    // For "a.b.c" this reads "a", the loop reads "b" from the result, and "c" is returned once no
    // dot remains.
    Value current = valueForKeyPathStep(*this, path.substr(0, dot));
    for (;;) {
        size_t start = dot + 1;
        dot = path.find(u'.', start);
        if (dot == std::u16string_view::npos)
            return valueForKeyPathStep(current, path.substr(start));
        // The old value holds its object until the step has returned, so the getter's target stays
        // alive. A nil result makes the remaining steps nil as well.
        current = valueForKeyPathStep(current, path.substr(start, dot - start));
    }
}

void Value::setValueForKeyPath(const Value& value, const String& keyPath) const
{
    int32_t dot = keyPath.reverseFind(".");
    if (dot < 0) {
        setValueForKey(value, keyPath);
        return;
    }
    // Splits at the last dot: "a.b.c" reads "a.b" and writes "c" on what it finds. If the read
    // gives nil, the write does nothing; if it gives an array, every element is written.
    valueForKeyPath(keyPath.substring(0, dot)).setValueForKey(value, keyPath.substring(dot + 1));
}

} // namespace Orvex
