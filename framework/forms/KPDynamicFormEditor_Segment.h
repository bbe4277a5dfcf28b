#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
namespace Orvex {
class SegmentedControl;
}

// A segments row ("segmentEditor", choice type 1): a change records the selected choice's value.
class KPDynamicFormEditor_Segment final : public KPDynamicFormEditor_Base {
    ORVEX_OBJECT(KPDynamicFormEditor_Segment, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_Segment();
    ~KPDynamicFormEditor_Segment() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    Orvex::SegmentedControl& segments() { return *m_segments; }

protected:
    void layoutSubviews() override;

private:
    void segmentChanged();

    Orvex::RefPtr<Orvex::SegmentedControl> m_segments;
};
