#pragma once

#include "model/KPSerializable.h"
#include "runtime/Date.h"
#include "runtime/Object.h"
#include <atomic>
#include <mutex>
#include <string>

class KPLocation;

// One finished run of one action: when, where the device was and how it moved (0 still or unknown,
// 1 walking, 2 faster). Fixed once made; stored as "$class$", "uid", "date", "location" (absent without a
// fix) and "locationState", and read back by the serializer's generic path. A record without a fix is
// written without it, to the same text.
class KPActionUsage final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPActionUsage, Orvex::Object)
public:
    KPActionUsage() = default;
    KPActionUsage(Orvex::String uid, Orvex::Date, Orvex::RefPtr<KPLocation>, int64_t locationState);
    ~KPActionUsage() override;

    const Orvex::String& uid() const { return m_uid; }
    Orvex::Date date() const { return m_date; }
    const Orvex::RefPtr<KPLocation>& location() const { return m_location; }
    int64_t locationState() const { return m_locationState; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

    // The record as compact JSON, made once: every run rewrites the action's whole list of records, and
    // writing each record again dominated the cost of a run. Empty when the record cannot be written.
    const std::string& storedJSON() const;

private:
    // For the serializer only.
    void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    void setDate(Orvex::Date date) { m_date = date; }
    void setLocation(Orvex::RefPtr<KPLocation>);
    void setLocationState(int64_t state) { m_locationState = state; }

    Orvex::String m_uid;
    Orvex::Date m_date;
    Orvex::RefPtr<KPLocation> m_location;
    int64_t m_locationState { 0 };
    std::string makeStoredJSON() const;

    mutable std::mutex m_storedJSONLock;
    mutable std::atomic<bool> m_storedJSONMade { false };
    mutable std::string m_storedJSON;
};
