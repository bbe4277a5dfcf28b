#pragma once

#include "glance/KPGlanceObject.h"
#include "text/TextAttributes.h"
#include <optional>

// A text of a glance: a line or block in one of five styles, aligned, optionally wrapped over a number
// of lines (0: as many as fit), in a colour code of its own or the group's text colour.
class KPGlanceText final : public KPGlanceObject {
    ORVEX_OBJECT(KPGlanceText, KPGlanceObject)
public:
    enum Style : int32_t { Body = 0, SubTitle, Title, SubHeader, Header };

    KPGlanceText();
    ~KPGlanceText() override;
    static Orvex::RefPtr<KPGlanceText> textWithText(const Orvex::String&);

    const Orvex::String& text() const { return m_text; }
    void setText(Orvex::String value) { m_text = std::move(value); }
    int32_t style() const { return m_style; }
    void setStyle(int32_t value) { m_style = value; }
    int32_t color() const { return m_color; }
    void setColor(int32_t value) { m_color = value; }
    // 0 left, 1 centre, 2 right, 3 justified.
    int32_t alignment() const { return m_alignment; }
    void setAlignment(int32_t value) { m_alignment = value; }
    int32_t inset() const { return m_inset; }
    void setInset(int32_t value) { m_inset = value; }
    bool wrapLines() const { return m_wrapLines; }
    void setWrapLines(bool value) { m_wrapLines = value; }
    uint32_t numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(uint32_t value) { m_numberOfLines = value; }
    bool semiTransparent() const { return m_semiTransparent; }
    void setSemiTransparent(bool value) { m_semiTransparent = value; }

    // The font of a style for this process's device and kind (a smaller set in the widget and on
    // 568-point phones); none outside 0 to 4.
    static std::optional<Orvex::Font> fontForStyle(int64_t style);
    // The same for a given idiom and reduction, for layouts that are checked per device.
    static std::optional<Orvex::Font> fontForStyle(int64_t style, bool tablet, bool reduced);
    // Whether this process uses the reduced set.
    static bool usesReducedFonts();

    Orvex::RefPtr<Orvex::View> createRenderer() const override;
    void setupRenderer(Orvex::View&, const Orvex::Color* baseColor, KPAction*, bool showBorder) const override;

private:
    Orvex::String m_text;
    int32_t m_style { 0 };
    int32_t m_color { 0 };
    int32_t m_alignment { 0 };
    int32_t m_inset { 0 };
    bool m_wrapLines { false };
    uint32_t m_numberOfLines { 0 };
    bool m_semiTransparent { false };
};
