#pragma once

#include "engine/KPTask.h"

class KPLocation;

// Get Photos Location: the place recorded in each input image's GPS metadata, with "obtainAddress" also
// its postal address, looked up by reverse geocoding.
class KPTask_GetImageLocation final : public KPTask {
    ORVEX_OBJECT(KPTask_GetImageLocation, KPTask)
public:
    KPTask_GetImageLocation() = default;

    bool obtainAddress() const { return m_obtainAddress; }
    void setObtainAddress(bool value) { setField<&KPTask_GetImageLocation::m_obtainAddress>(value); }

    Orvex::RefPtr<KPLocation> getLocation(const Orvex::Value&) const;
    // Gives each location of the list its address, one geocoding at a time (run thread); answers the list,
    // or its first entry for a single image.
    Orvex::Value obtainAddressForLocations(const Orvex::Value& locations, bool singleLocation);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String mandatoryMessage() const override { return "No location"; }
    Orvex::String decorationAppUID() const override { return "location"; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    bool m_obtainAddress { false };
};
