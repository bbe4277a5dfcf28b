#pragma once

#include "engine/KPTask.h"
#include "runtime/Color.h"
#include "tasks/KPOptionTable.h"

namespace Orvex {
class Image;
} // namespace Orvex

inline constexpr const char* TASK_PROP_ADD_WATERMARK = "watermark";
inline constexpr const char* TASK_PROP_ADD_WATERMARK_COLOR = "color";
inline constexpr const char* TASK_PROP_ADD_WATERMARK_FONT_SIZE = "fontSize";
inline constexpr const char* TASK_PROP_ADD_WATERMARK_FONT_SIZE_MEASUREMENT = "fontSizeMeasurement";

// Add Watermark: a line of text with a light shadow (type 0) or another image (type 1) stamped on each
// input image, placed by alignment with a margin and drawn at an opacity. The text's macros are
// expanded once: what a variable holds is stamped as it stands. Image holders come out as holders of
// their store type with their metadata, less the geometry.
class KPTask_AddWatermark : public KPTask {
    ORVEX_OBJECT(KPTask_AddWatermark, KPTask)
public:
    KP_OPTION_TABLE(horizontalAlignTable, horizontalAlignValues, horizontalAlignNames, horizontalAlignNamesMap, horizontalAlignName)
    KP_OPTION_TABLE(verticalAlignTable, verticalAlignValues, verticalAlignNames, verticalAlignNamesMap, verticalAlignName)
    KP_OPTION_TABLE(measurementTable, measurementValues, measurementNames, measurementNamesMap, measurementName)

    KPTask_AddWatermark();

    const Orvex::String& watermark() const { return m_watermark; }
    void setWatermark(Orvex::String value) { setField<&KPTask_AddWatermark::m_watermark>(std::move(value)); }
    int64_t watermarkType() const { return m_watermarkType; }
    void setWatermarkType(int64_t value) { setField<&KPTask_AddWatermark::m_watermarkType>(value); }
    double alpha() const { return m_alpha; }
    void setAlpha(double value) { setField<&KPTask_AddWatermark::m_alpha>(value); }
    int64_t horizontalAlign() const { return m_horizontalAlign; }
    void setHorizontalAlign(int64_t value) { setField<&KPTask_AddWatermark::m_horizontalAlign>(value); }
    int64_t verticalAlign() const { return m_verticalAlign; }
    void setVerticalAlign(int64_t value) { setField<&KPTask_AddWatermark::m_verticalAlign>(value); }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double value) { setField<&KPTask_AddWatermark::m_fontSize>(value); }
    int64_t fontSizeMeasurement() const { return m_fontSizeMeasurement; }
    void setFontSizeMeasurement(int64_t value) { setField<&KPTask_AddWatermark::m_fontSizeMeasurement>(value); }
    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color> value) { setField<&KPTask_AddWatermark::m_color>(std::move(value)); }
    // The colour as records hold colours.
    Orvex::Value storedColor() const;

    // Where a watermark of the size goes on an image of the size: the margin, then each side by its
    // alignment (never nearer the edge than the margin).
    static Orvex::Point placement(Orvex::Size image, Orvex::Size mark, double margin, int64_t horizontal, int64_t vertical);
    // min(W, H) ÷ 320 × 5, in single precision.
    static double textMargin(Orvex::Size image);
    // The text size in points for an image of that height.
    double fontPointSize(double imageHeight) const;

    // The text to stamp: "watermark" with its macros expanded once in the run.
    Orvex::String watermarkText() const;
    Orvex::RefPtr<Orvex::Image> addWatermark(const Orvex::Image&, const Orvex::String& text) const;
    Orvex::RefPtr<Orvex::Image> addWatermark(const Orvex::Image&, const Orvex::Image& watermark) const;
    void performAddWatermark();

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isValid() const override { return !m_watermark.isEmpty(); }
    Orvex::String displayTitle() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> utis() const override { return imageUTIs(); }

private:
    Orvex::String m_watermark;
    int64_t m_watermarkType { 0 };
    double m_alpha { 0.7 };
    int64_t m_horizontalAlign { 2 };
    int64_t m_verticalAlign { 2 };
    double m_fontSize { 10 };
    int64_t m_fontSizeMeasurement { 0 };
    Orvex::RefPtr<Orvex::Color> m_color;
};
