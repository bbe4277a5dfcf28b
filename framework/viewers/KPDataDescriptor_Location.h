#pragma once

#include "notify/NotificationObserver.h"
#include "viewers/KPDataDescriptor.h"

class KPLocation;

// Places (type 3): titled by name, address and coordinates. While it lives (until `reset`) it passes
// on every address found by reverse geocoding as an edit at the "not found" index, so that its client
// redraws the rows.
class KPDataDescriptor_Location final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Location, KPDataDescriptor)
public:
    KPDataDescriptor_Location() = default;

    // "Arrive", "Leave", both joined by " | ", or empty.
    static Orvex::String geoFenceTypeDescription(const KPLocation&);
    static Orvex::RefPtr<Orvex::Array> composeTitleAndSubTitleForLocation(const KPLocation&);

    void initWithDataType(int64_t) override;
    void reset() override;
    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;

private:
    Orvex::NotificationObserver m_addressObserver;
};
