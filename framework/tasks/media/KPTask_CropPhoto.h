#pragma once

#include "engine/KPTask.h"
#include "runtime/Color.h"

namespace Orvex {
class Array;
} // namespace Orvex

// Crop Photos: a centred rectangle of each input image, of a fixed size ("width", "height", macros) or
// of an aspect ratio ("%16", "%9", else the preset). Image holders come out as holders of their store
// type with their metadata, less the geometry. The ratio rectangle serves the icon tasks too.
class KPTask_CropPhoto final : public KPTask {
    ORVEX_OBJECT(KPTask_CropPhoto, KPTask)
public:
    KPTask_CropPhoto() = default;

    // The largest rectangle of proportions X:Y centred in an image of the size; the zero rectangle
    // unless both are above 0.
    static Orvex::Rect cropRect(Orvex::Size imageSize, double cropInRatioX, double cropInRatioY);
    // The rectangle on whole pixels: origin and size rounded down.
    static Orvex::Rect pixelAligned(Orvex::Rect);

    // The presets 0 to 7: "None", then ratios by name ("1:1", "4:3" ...), as { X, Y } pairs.
    static Orvex::RefPtr<Orvex::Array> cropPhotoDefaults();
    static const std::vector<std::pair<int64_t, int64_t>>& cropPhotoDefaultValues();
    static Orvex::RefPtr<Orvex::Array> cropPhotoDefaultNames();

    const Orvex::String& width() const { return m_width; }
    void setWidth(Orvex::String value) { setField<&KPTask_CropPhoto::m_width>(std::move(value)); }
    const Orvex::String& height() const { return m_height; }
    void setHeight(Orvex::String value) { setField<&KPTask_CropPhoto::m_height>(std::move(value)); }
    int64_t cropPhotoDefault() const { return m_cropPhotoDefault; }
    void setCropPhotoDefault(int64_t value) { setField<&KPTask_CropPhoto::m_cropPhotoDefault>(value); }

    bool IsCropInRatio() const;
    int64_t cropInRatioX() const;
    int64_t cropInRatioY() const;
    int64_t cropInRatioXDefault() const;
    int64_t cropInRatioYDefault() const;
    // The fixed sides, macros expanded; a side of 0 takes the other's.
    int64_t cropWidth() const;
    int64_t cropHeight() const;
    // The rectangle for the task's settings in an image of the size.
    Orvex::Rect cropRect(Orvex::Size imageSize) const;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void progressCancelled() override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    Orvex::String m_width;
    Orvex::String m_height;
    int64_t m_cropPhotoDefault { 0 };
    std::atomic<bool> m_cancelled { false };
};
