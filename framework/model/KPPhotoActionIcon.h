#pragma once

#include "model/KPActionIcon.h"
#include "runtime/Color.h"

// A cropped photo (kind 3), stored by the photo icon editor under the owning action's uid with the
// extension "png". Scale and offset only let the editor reopen the crop where it was left. Always
// stored under its own class name.
class KPPhotoActionIcon : public KPActionIcon {
    ORVEX_OBJECT(KPPhotoActionIcon, KPActionIcon)
public:
    KPPhotoActionIcon();

    // The zoom at which the photo was cropped.
    float scale() const;
    void setScale(float);
    // The scroll offset at which the photo was cropped.
    Orvex::Point offset() const;
    void setOffset(Orvex::Point);
    // The offset as the serializer's point value.
    Orvex::RefPtr<Orvex::GeometryValue> offsetValue() const;
    void setOffsetValue(Orvex::RefPtr<Orvex::GeometryValue>);
    // None for a plain photo icon.
    virtual Orvex::String title() const { return {}; }

    // The image that depends on the action; none for a plain photo icon.
    virtual Orvex::RefPtr<Orvex::Image> imageForAction(const Orvex::Value& action);

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // Deletes the icon's file left in the documents folder of its kind by older versions. The copy in
    // the images suite stays.
    void removeAssets() override;

protected:
    Orvex::String storedClassName() const override { return className(); }
    void copyPhotoFields(KPPhotoActionIcon&) const;

private:
    float m_scale { 0 };
    Orvex::Point m_offset;
};
