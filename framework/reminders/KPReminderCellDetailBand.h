#pragma once

#include "image/Image.h"
#include "ui/View.h"

namespace Orvex {
class ImageView;
class Label;
}

// One detail line of a reminder row: a small image set on the text's line, then a space and the text.
// Either part may be missing. Main thread only.
class KPReminderCellDetailBand final : public Orvex::View {
    ORVEX_OBJECT(KPReminderCellDetailBand, Orvex::View)
public:
    KPReminderCellDetailBand();
    ~KPReminderCellDetailBand() override;

    const Orvex::String& title() const { return m_title; }
    void setTitle(const Orvex::String&);
    const Orvex::RefPtr<Orvex::Image>& image() const { return m_image; }
    void setImage(Orvex::RefPtr<Orvex::Image>);
    Orvex::Label& label() const { return *m_label; }
    Orvex::ImageView& imageView() const { return *m_imageView; }
    // What the line reads: the text, after a space when there is an image.
    Orvex::String text() const;

    // Where the image sits on the text's line: (0, y, width, height) with y = |W - L| / 2 - |d|, where W
    // is the image's width, L the font's ascender plus |descender| and d its descender.
    static Orvex::Rect imageBounds(Orvex::Size image, double fontSize);

    Orvex::Size sizeThatFits(Orvex::Size) const override;
    Orvex::String accessibilityLabel() const override { return text(); }

protected:
    void layoutSubviews() override;

private:
    void rebuild();

    Orvex::String m_title;
    Orvex::RefPtr<Orvex::Image> m_image;
    Orvex::RefPtr<Orvex::Label> m_label;
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
};
