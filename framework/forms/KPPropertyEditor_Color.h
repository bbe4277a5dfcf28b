#pragma once

#include "forms/KPPropertyEditor.h"

// A colour chooser in an expandable row.
class KPPropertyEditor_Color final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_Color, KPPropertyEditor)
public:
    KPPropertyEditor_Color() = default;

    bool isExpandable() const override { return true; }
    double expandedHeight() const override { return 206; }
};
