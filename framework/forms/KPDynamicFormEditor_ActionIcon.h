#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
namespace Orvex {
class Button;
class ImageView;
}

class KPActionIcon;

// An icon row ("actionIconEditor"): shows the value, or the editor's default icon without one; removing
// records the default icon. Choosing another icon needs the icon editor screen, which this build lacks.
class KPDynamicFormEditor_ActionIcon final : public KPDynamicFormEditor_Base {
    ORVEX_OBJECT(KPDynamicFormEditor_ActionIcon, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_ActionIcon();
    ~KPDynamicFormEditor_ActionIcon() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    // The value, or the editor's default icon.
    Orvex::RefPtr<KPActionIcon> actionIcon() const;
    // Shows the icon and records it.
    void setActionIcon(Orvex::RefPtr<KPActionIcon>);
    void doRemoveIcon();
    Orvex::ImageView& iconView() { return *m_iconView; }

protected:
    void layoutSubviews() override;

private:
    void showIcon(const KPActionIcon*);

    Orvex::RefPtr<Orvex::ImageView> m_iconView;
    Orvex::RefPtr<Orvex::Button> m_removeButton;
    Orvex::RefPtr<KPActionIcon> m_value;
};
