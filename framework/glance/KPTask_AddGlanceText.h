#pragma once

#include "glance/KPTask_AddGlanceObject.h"

// Add Glance Text: puts a text into the current glance container: the task's own text with its macros
// expanded, or, when that is empty, the input when it is a text. No text adds nothing, or fails when the
// task is mandatory.
class KPTask_AddGlanceText final : public KPTask_AddGlanceObject {
    ORVEX_OBJECT(KPTask_AddGlanceText, KPTask_AddGlanceObject)
public:
    KPTask_AddGlanceText();
    ~KPTask_AddGlanceText() override;

    KP_OPTION_TABLE(styleTable, styleValues, styleNames, styleNamesMap, styleName)

    const Orvex::String& text() const { return m_text; }
    void setText(Orvex::String value) { setField<&KPTask_AddGlanceText::m_text>(std::move(value)); }
    int64_t style() const { return m_style; }
    void setStyle(int64_t value) { setField<&KPTask_AddGlanceText::m_style>(value); }
    int64_t alignment() const { return m_alignment; }
    void setAlignment(int64_t value) { setField<&KPTask_AddGlanceText::m_alignment>(value); }
    int64_t color() const { return m_color; }
    void setColor(int64_t value) { setField<&KPTask_AddGlanceText::m_color>(value); }
    bool semiTransparent() const { return m_semiTransparent; }
    void setSemiTransparent(bool value) { setField<&KPTask_AddGlanceText::m_semiTransparent>(value); }
    int32_t inset() const { return m_inset; }
    void setInset(int32_t value) { setField<&KPTask_AddGlanceText::m_inset>(value); }
    bool wrapLines() const { return m_wrapLines; }
    void setWrapLines(bool value) { setField<&KPTask_AddGlanceText::m_wrapLines>(value); }
    const Orvex::String& numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(Orvex::String value) { setField<&KPTask_AddGlanceText::m_numberOfLines>(std::move(value)); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // YES when the text is empty (the input is the text) or its macros read the input.
    bool takesInput() const override;
    bool isValid() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_text;
    bool m_wrapLines { false };
    Orvex::String m_numberOfLines;
    int64_t m_alignment { 0 };
    int32_t m_inset { 0 };
    int64_t m_style { 0 };
    int64_t m_color { 0 };
    bool m_semiTransparent { false };
};
