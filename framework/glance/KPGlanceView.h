#pragma once

#include "glance/KPGlanceGroupView.h"

// The view of a glance's root, as hosts (tiles, the preview) name it.
class KPGlanceView final : public KPGlanceGroupView {
    ORVEX_OBJECT(KPGlanceView, KPGlanceGroupView)
public:
    KPGlanceView() = default;
};
