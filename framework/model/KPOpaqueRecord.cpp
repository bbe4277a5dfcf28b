/*
 * Keeps a private deep copy of a stored dictionary and builds another deep copy for each store or
 * clone, so edits to a caller's containers never reach the held record.
 */
#include "model/KPOpaqueRecord.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPOpaqueRecord, b.conforms(KPSerializableProtocols::serializable))

// Containers are copied all the way down so that the owner's copy never shares mutable state with ours.
static Value deepCopy(const Value& value)
{
    if (auto* dictionary = value.asDictionary()) {
        auto copy = Dictionary::create();
        for (const auto& [key, element] : *dictionary)
            copy->set(key, deepCopy(element));
        return copy;
    }
    if (auto* array = value.asArray()) {
        auto copy = Array::create();
        for (const auto& element : *array)
            copy->append(deepCopy(element));
        return copy;
    }
    // Whatever is neither a dictionary nor an array is returned as it is, so such objects are
    // shared between the copies.
    return value;
}

RefPtr<KPOpaqueRecord> KPOpaqueRecord::create(const Dictionary& record)
{
    auto opaque = make<KPOpaqueRecord>();
    // The const_cast only allows wrapping the dictionary in a Value; deepCopy reads it and builds
    // a new one.
    opaque->m_record = deepCopy(Value(const_cast<Dictionary*>(&record))).asRef<Dictionary>();
    return opaque;
}

String KPOpaqueRecord::recordClassName() const
{
    return m_record ? m_record->get("$class$").string() : String();
}

RefPtr<Dictionary> KPOpaqueRecord::store(const Value&) const
{
    // A default-made object has no record and stores as an empty dictionary, without a "$class$"
    // entry.
    return m_record ? deepCopy(Value(m_record)).asDictionary() : Dictionary::create();
}

RefPtr<Object> KPOpaqueRecord::clone() const
{
    return m_record ? create(*m_record) : make<KPOpaqueRecord>();
}

String KPOpaqueRecord::description() const
{
    return format("<unknown record of class %@>", { recordClassName() });
}
