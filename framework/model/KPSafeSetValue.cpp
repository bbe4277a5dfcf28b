/*
 * Decides whether a value may be assigned to a property by testing it against the property's
 * declared type encoding. Each distinct encoding is parsed once into a class holder, and the
 * holders are gathered into a table per class. A second table per class joins each holder with the
 * property found for that name, for loading records. Both are built on first use under one mutex
 * and read without it afterwards, so a table must not change once it has been returned.
 */
#include "model/KPSafeSetValue.h"

#include "model/KPLikeDictionary.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include <algorithm>
#include <utility>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSafeSetValue)

KPSafeSetValue& KPSafeSetValue::instance()
{
    static const RefPtr<KPSafeSetValue> shared = make<KPSafeSetValue>();
    return *shared;
}

KPSafeSetValue::KPSafeSetValue() : m_numberClassNames { "B", "i", "I", "q", "Q", "f", "d" }
{
}

std::vector<const PropertyInfo*> KPSafeSetValue::propertiesForClass(const ClassInfo& info) const
{
    return info.allProperties();
}

bool KPSafeSetValue::isNumberClass(std::string_view typeEncoding) const
{
    return m_numberClassNames.contains(typeEncoding);
}

RefPtr<KPClassHolder> KPSafeSetValue::classHolderForClassName(std::string_view typeEncoding) const
{
    // Strips the leading @" and the closing quote: @"NSString" has 11 characters, and the 8 from
    // position 2 are NSString. The size test leaves out @"", which would give an empty class name.
    if (typeEncoding.size() > 3 && typeEncoding.starts_with("@\""))
        return KPClassHolder::holderWithString(String(typeEncoding.substr(2, typeEncoding.size() - 3)));
    if (isNumberClass(typeEncoding))
        return KPClassHolder::holderWithString("NSNumber");
    return nullptr;
}

const KPSafeSetValue::PropertyTypes& KPSafeSetValue::propertyTypes(const ClassInfo& info)
{
    std::lock_guard lock(m_propertyTypeMapLock);
    return propertyTypesLocked(info);
}

// The caller must hold m_propertyTypeMapLock. The mutex is not recursive, so recordProperties,
// which already holds it, has to come here and not through propertyTypes.
const KPSafeSetValue::PropertyTypes& KPSafeSetValue::propertyTypesLocked(const ClassInfo& info)
{
    auto found = m_propertyTypeMap.find(&info);
    if (found == m_propertyTypeMap.end()) {
        PropertyTypes types;
        // The root's properties come first, so a subclass's redeclaration replaces its superclass's.
        // Holders are immutable: one per type encoding serves every property that has it.
        for (const PropertyInfo* property : propertiesForClass(info)) {
            // A null holder is remembered as well, so an encoding that cannot be checked is not
            // parsed again.
            auto [parsed, isNew] = m_holdersByEncoding.try_emplace(property->typeEncoding);
            if (isNew)
                parsed->second = classHolderForClassName(property->typeEncoding);
            if (parsed->second)
                types[property->name] = parsed->second;
        }
        found = m_propertyTypeMap.emplace(&info, std::move(types)).first;
    }
    return found->second;
}

const KPSafeSetValue::RecordProperties& KPSafeSetValue::recordProperties(const ClassInfo& info)
{
    std::lock_guard lock(m_propertyTypeMapLock);
    auto found = m_recordPropertyMap.find(&info);
    if (found == m_recordPropertyMap.end()) {
        const PropertyTypes& types = propertyTypesLocked(info);
        std::vector<const PropertyInfo*> allDeclared = propertiesForClass(info);
        RecordProperties properties;
        properties.reserve(allDeclared.size());
        for (const PropertyInfo* declared : allDeclared) {
            // A redeclared name occurs more than once in the list, and add does not look for
            // duplicates. Both answers are looked up by name, so it does not matter which
            // occurrence adds them.
            if (properties.find(declared->name))
                continue;
            auto found = types.find(declared->name);
            // A plain pointer is enough: the holder is owned by the property type table, whose
            // entries are not removed.
            const KPClassHolder* type = found == types.end() ? nullptr : found->second.get();
            RecordProperty::Check check = RecordProperty::Check::Any;
            if (type) {
                // The Text shortcut accepts a string without looking at protocols, so a type that
                // also names protocols must go through the full check.
                bool plain = !type->holdingProtocols();
                if (type->holdingClass() == &Classes::NSNumber())
                    check = RecordProperty::Check::Number;
                else if (plain && type->holdingClass() == &Classes::NSString())
                    check = RecordProperty::Check::Text;
                else
                    check = RecordProperty::Check::Other;
            }
            properties.add(declared->name, { info.findProperty(declared->name), type, check });
        }
        found = m_recordPropertyMap.emplace(&info, std::move(properties)).first;
    }
    return found->second;
}

void KPSafeSetValue::RecordProperties::reserve(size_t count)
{
    // Starts from the current size, so the table never shrinks, and doubles until the names fill
    // at most three quarters. For 20 names, 16 slots have room for 12 and 32 have room for 24, so
    // it takes 32.
    size_t size = std::max<size_t>(16, m_slots.size());
    while (!hasRoom(count, size))
        size *= 2;
    if (size == m_slots.size())
        return;
    // A new mask moves names to other slots, so each one is added afresh. The count restarts at
    // zero because add counts them again, and the new size has room for them all, so add does not
    // grow in turn.
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    m_mask = size - 1;
    m_count = 0;
    for (auto& slot : old) {
        if (!slot.name.isNull())
            add(slot.name, slot.answers);
    }
}

void KPSafeSetValue::RecordProperties::add(const String& name, RecordProperty answers)
{
    // An empty table has no room even for one name, so the first add allocates it. The slots kept
    // free also end the probe loops here and in find, which stop only at a null name or a match.
    if (!hasRoom(m_count + 1, m_slots.size()))
        grow();
    // Masking stands in for a remainder because the size is a power of two: with 16 slots, hash 37
    // starts at slot 5.
    size_t i = name.hash() & m_mask;
    while (!m_slots[i].name.isNull())
        i = (i + 1) & m_mask;
    m_slots[i] = { name, answers };
    ++m_count;
}

void KPSafeSetValue::RecordProperties::grow()
{
    reserve(m_count + 1);
}

RefPtr<KPClassHolder> KPSafeSetValue::propertyClass(const String& name, const Value& object)
{
    const ClassInfo* info = object.classInfo();
    if (!info)
        return nullptr;
    const PropertyTypes& types = propertyTypes(*info);
    auto holder = types.find(name);
    return holder == types.end() ? nullptr : holder->second;
}

static bool conformsToAll(const Value& value, const std::vector<String>& protocols)
{
    for (const auto& protocol : protocols) {
        if (!value.conformsTo(protocol))
            return false;
    }
    return true;
}

bool KPSafeSetValue::canSafeSetValue(const Value& value, const String& key, const Value& object)
{
    if (value.isNil())
        return true;
    RefPtr<KPClassHolder> holder = propertyClass(key, object);
    // With no checkable type, only dictionaries and objects that act like them accept the value.
    // An ordinary object refuses it, unlike RecordProperty, which accepts anything when it has no
    // type.
    if (!holder)
        return object.isKindOf(Dictionary::staticClass()) || object.conformsTo(KPLikeDictionary::protocolName);
    return canSafeSetValue(value, *holder);
}

bool KPSafeSetValue::canSafeSetValue(const Value& value, const KPClassHolder& holder)
{
    if (value.isNil())
        return true;
    // Loading checks every entry of every record: numbers and texts are told without a walk.
    static const ClassInfo* const number = &Classes::NSNumber();
    static const ClassInfo* const text = &Classes::NSString();
    const ClassInfo* holdingClass = holder.holdingClass();
    if (holdingClass == number)
        return value.isNumber();
    const auto& protocols = holder.holdingProtocols();
    if (!protocols) {
        // A value that fails the quick string test still gets the class test below.
        if (holdingClass == text && value.isString())
            return true;
        return holdingClass && value.isKindOf(*holdingClass);
    }
    if (holdingClass)
        return value.isKindOf(*holdingClass) && conformsToAll(value, *protocols);
    return conformsToAll(value, *protocols);
}
