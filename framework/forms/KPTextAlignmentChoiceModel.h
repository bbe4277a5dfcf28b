#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"

// The platform's text alignments: 0 "Left", 1 "Center", 2 "Right" and, when shown, 3 "Justified". The
// lookups use all four rows, so the value 3 keeps its index when the row is not offered.
class KPTextAlignmentChoiceModel final : public KPPropertyEditor_ChoiceModel {
    ORVEX_OBJECT(KPTextAlignmentChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    explicit KPTextAlignmentChoiceModel(bool showJustified = false);

    static Orvex::RefPtr<KPTextAlignmentChoiceModel> modelWithShowJustified(bool showJustified);

    bool showJustified() const { return m_showJustified; }
    void setShowJustified(bool value) { m_showJustified = value; }

    uint32_t choiceCount() const override { return m_showJustified ? 4 : 3; }
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    int32_t choiceIndexForValue(const Orvex::Value&) const override;

private:
    bool m_showJustified;
};
