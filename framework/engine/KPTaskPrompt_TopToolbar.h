#pragma once

#include "ui/View.h"

// The prompt's title bar: a hairline along its bottom edge.
class KPTaskPrompt_TopToolbar final : public Orvex::View {
    ORVEX_OBJECT(KPTaskPrompt_TopToolbar, Orvex::View)
public:
    KPTaskPrompt_TopToolbar() = default;

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;
};
