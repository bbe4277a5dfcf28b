#pragma once

#include "engine/KPTask.h"

class KPLocation;

inline constexpr const char* TASK_PROP_UPDATE_IMAGE_LOCATION_VARIABLE = "locationVariable";

// Update Photos Location: each input image with the GPS coordinates of the location the variable holds.
// The GPS data is removed only when the variable holds nothing on purpose (the null object); a variable
// that is missing or holds anything else fails the task and changes nothing. Changed holders are copies.
class KPTask_UpdateImageLocation final : public KPTask {
    ORVEX_OBJECT(KPTask_UpdateImageLocation, KPTask)
public:
    KPTask_UpdateImageLocation() = default;

    const Orvex::String& locationVariable() const { return m_locationVariable; }
    void setLocationVariable(Orvex::String value) { setField<&KPTask_UpdateImageLocation::m_locationVariable>(std::move(value)); }

    // The image with its GPS coordinates set, or its GPS data removed without a location; the image
    // itself when its metadata cannot be read.
    Orvex::Value updateImageLocation(const Orvex::Value& image, const KPLocation*) const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String decorationAppUID() const override { return "location"; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    Orvex::String m_locationVariable;
};
