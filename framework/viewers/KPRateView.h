#pragma once

#include "viewers/KPRateViewDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "ui/View.h"

namespace Orvex {
class Image;
class ImageView;
}

// Five stars in a row: a touch or a drag over them sets the rate (0 to 5), which the delegate hears
// of at every change. Both star images are drawn in the view's tint colour.
class KPRateView final : public Orvex::View {
    ORVEX_OBJECT(KPRateView, Orvex::View)
public:
    KPRateView();
    ~KPRateView() override;

    static constexpr int32_t starCount = 5;

    int32_t rate() const { return m_rate; }
    // Kept within 0...5; the current rate again changes nothing and tells no one.
    void setRate(int32_t);
    KPRateViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPRateViewDelegate* delegate) { m_delegate.set(delegate); }

    // The tinted images.
    Orvex::RefPtr<Orvex::Image> starImage() const { return m_starImage; }
    Orvex::RefPtr<Orvex::Image> starImageSelected() const { return m_starImageSelected; }
    // Set the untinted source images.
    void setStarImage(Orvex::RefPtr<Orvex::Image>);
    void setStarImageSelected(Orvex::RefPtr<Orvex::Image>);
    // Re-tints both images.
    void setTintColor(Orvex::RefPtr<Orvex::Color>);

    // The larger side of the tinted plain star.
    double starSide() const;
    // Star n's frame in bounds of the size.
    Orvex::Rect starFrame(int32_t index, Orvex::Size bounds) const;
    Orvex::Size sizeThatFits(Orvex::Size) const override;

    void touchesBegan(const Orvex::Touch&) override;
    void touchesMoved(const Orvex::Touch&) override;

protected:
    void layoutSubviews() override;

private:
    void retint();
    void showStars(bool animated);
    void rateAt(Orvex::Point);

    int32_t m_rate { 0 };
    KPStrongDelegate<KPRateViewDelegate> m_delegate;
    Orvex::RefPtr<Orvex::Image> m_sourceImage;
    Orvex::RefPtr<Orvex::Image> m_sourceImageSelected;
    Orvex::RefPtr<Orvex::Image> m_starImage;
    Orvex::RefPtr<Orvex::Image> m_starImageSelected;
    std::vector<Orvex::RefPtr<Orvex::ImageView>> m_stars;
};
