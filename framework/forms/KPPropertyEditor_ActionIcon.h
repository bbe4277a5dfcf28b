#pragma once

#include "forms/KPPropertyEditor.h"

class KPActionIcon;

// An action-icon chooser that shows a default icon while the property has none: the glyph "NONE" in
// black on light grey unless another is given.
class KPPropertyEditor_ActionIcon final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_ActionIcon, KPPropertyEditor)
public:
    KPPropertyEditor_ActionIcon();
    explicit KPPropertyEditor_ActionIcon(Orvex::RefPtr<KPActionIcon> defaultActionIcon);
    ~KPPropertyEditor_ActionIcon() override;

    static Orvex::RefPtr<KPPropertyEditor_ActionIcon> iconEditorWithDefaultActionIcon(Orvex::RefPtr<KPActionIcon>);

    const Orvex::RefPtr<KPActionIcon>& defaultActionIcon() const { return m_defaultActionIcon; }
    void setDefaultActionIcon(Orvex::RefPtr<KPActionIcon>);

private:
    Orvex::RefPtr<KPActionIcon> m_defaultActionIcon;
};
