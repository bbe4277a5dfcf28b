/*
 * Records a time and a use count, and writes both into a record through the serializer's
 * conversions. The time is normalized on the way in, so the stored field holds either a plain date
 * value or nothing.
 */
#include "utilities/KPChoiceTimestamp.h"

#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPDate.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPChoiceTimestamp,
    b.property<&KPChoiceTimestamp::timestamp, &KPChoiceTimestamp::setTimestamp>("timestamp", "@\"NSDate\"");
    b.property<&KPChoiceTimestamp::useCount, &KPChoiceTimestamp::setUseCount>("useCount");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

void KPChoiceTimestamp::setTimestamp(Value timestamp)
{
    // A KPDate is unwrapped to its date and a date value is taken as it is. Anything else, a text
    // for example, clears the earlier timestamp instead of keeping it.
    if (auto* date = timestamp.as<KPDate>())
        m_timestamp = date->toDate();
    else
        m_timestamp = timestamp.isDate() ? std::move(timestamp) : Value();
}

RefPtr<Dictionary> KPChoiceTimestamp::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("timestamp", KPSerializer::objectForDateValue(m_timestamp));
    record->set("useCount", KPSerializer::objectForIntValue(m_useCount));
    return record;
}

// Hands back the same object, so a use count set through the "copy" changes the original too.
RefPtr<Object> KPChoiceTimestamp::clone() const
{
    return const_cast<KPChoiceTimestamp*>(this);
}
