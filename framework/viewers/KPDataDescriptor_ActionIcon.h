#pragma once

#include "viewers/KPActionIconEditorDelegate.h"
#include "viewers/KPDataDescriptor.h"
#include "model/KPActionIconHolder.h"

// Icons (type 27): a glyph icon titled by its glyph's name over its colours, an app icon by the app's
// name; an icon is its own action icon. Icons are made and edited in the icon editor, for which the
// presenter holds the icon being edited.
class KPDataDescriptor_ActionIcon final : public KPDataDescriptor
    , public KPActionIconHolder
    , public KPActionIconEditorDelegate {
    ORVEX_OBJECT(KPDataDescriptor_ActionIcon, KPDataDescriptor)
public:
    KPDataDescriptor_ActionIcon() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<KPActionIcon> actionIconForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array*) override { return true; }
    void createData(Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

    Orvex::RefPtr<KPActionIcon> actionIcon() const override { return m_actionIcon; }
    void setActionIcon(Orvex::RefPtr<KPActionIcon> icon) override { m_actionIcon = std::move(icon); }
    void actionIconEditorFinished(KPActionIconEditor&, bool saved) override;

private:
    // -1 while a new icon is made.
    int64_t m_editedIndex { -1 };
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
};
