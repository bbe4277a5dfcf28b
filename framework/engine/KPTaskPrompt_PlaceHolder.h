#pragma once

#include "ui/View.h"

// Holds a task's content view inside gaps, centred vertically at the size the content fits in and,
// with `honorFitWidth`, centred horizontally too.
class KPTaskPrompt_PlaceHolder final : public Orvex::View {
    ORVEX_OBJECT(KPTaskPrompt_PlaceHolder, Orvex::View)
public:
    KPTaskPrompt_PlaceHolder() = default;
    static Orvex::RefPtr<KPTaskPrompt_PlaceHolder> holderWithContentView(
        Orvex::RefPtr<Orvex::View> contentView, double hGap, double vGap);

    Orvex::RefPtr<Orvex::View> contentView() const { return m_contentView; }
    double hGap() const { return m_hGap; }
    double vGap() const { return m_vGap; }
    bool honorFitWidth() const { return m_honorFitWidth; }
    void setHonorFitWidth(bool);

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::View> m_contentView;
    double m_hGap { 0 };
    double m_vGap { 0 };
    bool m_honorFitWidth { false };
};
