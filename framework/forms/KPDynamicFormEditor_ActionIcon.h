#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "model/KPActionIconHolder.h"
#include "viewers/KPActionIconEditorDelegate.h"
namespace Orvex {
class Button;
class ImageView;
}

class KPActionIcon;

// An icon row ("actionIconEditor"): shows the value, or the editor's default icon without one (a glyph
// 1.67 times larger, in the title's colour when it has none of its own); Add opens the icon editor for
// this row, Remove records the default icon.
class KPDynamicFormEditor_ActionIcon final : public KPDynamicFormEditor_Base
    , public KPActionIconHolder
    , public KPActionIconEditorDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_ActionIcon, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_ActionIcon();
    ~KPDynamicFormEditor_ActionIcon() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    // The value, or the editor's default icon.
    Orvex::RefPtr<KPActionIcon> actionIcon() const override;
    // Shows the icon and records it.
    void setActionIcon(Orvex::RefPtr<KPActionIcon>) override;
    bool supportsContactIcon() const override { return false; }
    void doRemoveIcon();
    // Opens the icon editor, presented, for this row.
    void doAddIcon();
    Orvex::Button& addButton() { return *m_addButton; }
    void actionIconEditorFinished(KPActionIconEditor&, bool saved) override;
    Orvex::ImageView& iconView() { return *m_iconView; }

protected:
    void layoutSubviews() override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    void showIcon(const KPActionIcon*);

    Orvex::RefPtr<Orvex::ImageView> m_iconView;
    Orvex::RefPtr<Orvex::Button> m_removeButton;
    Orvex::RefPtr<Orvex::Button> m_addButton;
    Orvex::RefPtr<KPActionIcon> m_value;
};
