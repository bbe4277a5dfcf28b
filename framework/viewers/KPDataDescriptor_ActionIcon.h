#pragma once

#include "viewers/KPDataDescriptor.h"

// Icons (type 27): a glyph icon titled by its glyph's name over its colours, an app icon by the app's
// name; an icon is its own action icon.
class KPDataDescriptor_ActionIcon final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_ActionIcon, KPDataDescriptor)
public:
    KPDataDescriptor_ActionIcon() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<KPActionIcon> actionIconForData(const Orvex::Value&) override;
};
