#pragma once

#include "model/KPActionBase.h"

// A folder of actions on the launcher grid. Its badge is computed from its children's badges.
class KPActionFolder final : public KPActionBase {
    ORVEX_OBJECT(KPActionFolder, KPActionBase)
public:
    KPActionFolder() = default;
    static Orvex::RefPtr<KPActionFolder> actionFolderWithUid(
        const Orvex::String& uid, const Orvex::String& name, Orvex::RefPtr<KPActionIcon> icon);

    // The sum of the children's numeric badges, "✱" once a child's badge is not a number, or null when
    // no child has a badge. Read from the store entry's children; the stored badge is not used.
    Orvex::String badgeText() const override;
    Orvex::String decorationAppUID() const { return "folder"; }
    // The folder's icon shows its children.
    bool folderDecoration() const { return m_folderDecoration; }
    void setFolderDecoration(bool value) { m_folderDecoration = value; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    bool m_folderDecoration { false };
};
