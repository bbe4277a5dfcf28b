#include "launcher/KPActionUsage.h"

#include "model/KPJSONSerializer.h"
#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionUsage, b.property<&KPActionUsage::uid, &KPActionUsage::setUid>("uid");
                   b.property<&KPActionUsage::date, &KPActionUsage::setDate>("date");
                   b.property<&KPActionUsage::location, &KPActionUsage::setLocation>("location");
                   b.property<&KPActionUsage::locationState, &KPActionUsage::setLocationState>("locationState");
                   b.conforms(KPSerializableProtocols::serializable))

KPActionUsage::KPActionUsage(String uid, Date date, RefPtr<KPLocation> location, int64_t locationState)
    : m_uid(std::move(uid))
    , m_date(date)
    , m_location(std::move(location))
    , m_locationState(locationState)
{
}

KPActionUsage::~KPActionUsage() = default;

void KPActionUsage::setLocation(RefPtr<KPLocation> location)
{
    m_location = std::move(location);
}

RefPtr<Dictionary> KPActionUsage::store(const Value& context) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("uid", m_uid);
    record->set("date", KPSerializer::objectForDateValue(Value(m_date)));
    if (m_location)
        record->set("location", Value(m_location->store(context)));
    record->set("locationState", Value(m_locationState));
    return record;
}

const std::string& KPActionUsage::storedJSON() const
{
    std::call_once(m_storedJSONOnce, [this] {
        m_storedJSON = KPJSONSerializer().serializeToUTF8(Value(const_cast<KPActionUsage*>(this)), false, Value()).value_or(std::string());
    });
    return m_storedJSON;
}

RefPtr<Object> KPActionUsage::clone() const
{
    return make<KPActionUsage>(m_uid, m_date, m_location, m_locationState);
}
