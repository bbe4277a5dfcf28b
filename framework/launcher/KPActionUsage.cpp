#include "launcher/KPActionUsage.h"

#include "model/KPJSONSerializer.h"
#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONWriter.h"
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

namespace {

// The serializer's compact text of one string.
std::string jsonText(const String& text)
{
    return JSONWriter::write(Value(text)).value_or(std::string());
}

} // namespace

const std::string& KPActionUsage::storedJSON() const
{
    // Asked for every record of the list at every run: a made text is read without a lock.
    if (m_storedJSONMade.load(std::memory_order_acquire))
        return m_storedJSON;
    std::lock_guard lock(m_storedJSONLock);
    if (!m_storedJSONMade.load(std::memory_order_relaxed)) {
        m_storedJSON = makeStoredJSON();
        m_storedJSONMade.store(true, std::memory_order_release);
    }
    return m_storedJSON;
}

std::string KPActionUsage::makeStoredJSON() const
{
    if (m_location || m_uid.isNull())
        return KPJSONSerializer().serializeToUTF8(Value(const_cast<KPActionUsage*>(this)), false, Value()).value_or(std::string());
    // A record without a place, the common one, is written field by field as the serializer writes
    // what `store` gives: the generic path cost about a tenth of a run. The date's text holds only
    // letters, digits, a sign, a point and parentheses, which JSON takes as they are.
    static const std::string head = "{\"$class$\":" + jsonText(className()) + ",\"uid\":";
    std::string uid = jsonText(m_uid);
    std::string date = '"' + KPSerializer::dateValueText(m_date.timeIntervalSinceReferenceDate()) + '"';
    if (uid.empty())
        return {};
    std::string text;
    text.reserve(head.size() + uid.size() + date.size() + 40);
    text += head;
    text += uid;
    text += ",\"date\":";
    text += date;
    text += ",\"locationState\":";
    text += std::to_string(m_locationState);
    text += '}';
    return text;
}

RefPtr<Object> KPActionUsage::clone() const
{
    return make<KPActionUsage>(m_uid, m_date, m_location, m_locationState);
}
