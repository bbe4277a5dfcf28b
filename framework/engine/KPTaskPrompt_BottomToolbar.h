#pragma once

#include "ui/Button.h"
#include "ui/View.h"

// The prompt's button bar: "Cancel" and "OK" from the start, more through `addButtonWithTitle`. The
// visible buttons share the width equally, with hairlines above and between them.
class KPTaskPrompt_BottomToolbar final : public Orvex::View {
    ORVEX_OBJECT(KPTaskPrompt_BottomToolbar, Orvex::View)
public:
    KPTaskPrompt_BottomToolbar();

    Orvex::RefPtr<Orvex::Button> btnCancel() const { return m_btnCancel; }
    Orvex::RefPtr<Orvex::Button> btnOK() const { return m_btnOK; }
    Orvex::RefPtr<Orvex::Button> addButtonWithTitle(const Orvex::String&);

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    size_t visibleButtonCount() const;

    Orvex::RefPtr<Orvex::Button> m_btnCancel;
    Orvex::RefPtr<Orvex::Button> m_btnOK;
};
