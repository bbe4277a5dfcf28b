#pragma once

#include "model/KPActionIconHolder.h"
#include "model/KPSerializable.h"
#include "runtime/Color.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <cstdint>

namespace Orvex {
class Image;
} // namespace Orvex

class KPActionEntry;
class KPActionIcon;

// What sits in a slot of the launcher grid: an action or a folder of actions. Identity is the uid: two
// objects of exactly the same class with equal uids are equal.
class KPActionBase : public Orvex::Object, public KPSerializable, public KPActionIconHolder {
    ORVEX_OBJECT(KPActionBase, Orvex::Object)
public:
    // The plain initialiser: no uid, icon size and custom columns and rows of 1.
    KPActionBase();
    ~KPActionBase() override;

    void initWithUid(const Orvex::String& uid, const Orvex::String& name, Orvex::RefPtr<KPActionIcon> actionIcon);
    void initWithUid(const Orvex::String& uid);

    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToActionBase(const KPActionBase*) const;
    size_t hash() const override;

    virtual Orvex::String displayName() const;
    // The action icon's image when there is an action icon, else the object's own image.
    virtual Orvex::RefPtr<Orvex::Image> icon() const;
    void setIcon(Orvex::RefPtr<Orvex::Image>);
    // Sizes below 2 read as 1.
    virtual int64_t actionIconSize() const;
    void setActionIconSize(int64_t size) { m_actionIconSize = size; }
    virtual uint32_t customActionIconSizeCols() const;
    void setCustomActionIconSizeCols(uint32_t cols) { m_customActionIconSizeCols = cols; }
    virtual uint32_t customActionIconSizeRows() const;
    void setCustomActionIconSizeRows(uint32_t rows) { m_customActionIconSizeRows = rows; }
    // The store entry's slot while linked to one, else the object's own.
    virtual int32_t slot() const;
    void setSlot(int32_t slot) { m_slot = slot; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;
    // Called by the store once a loaded record is one of its objects.
    virtual void actionDidLoad() { }
    bool supportsContactIcon() const override { return false; }
    virtual Orvex::RefPtr<KPActionIcon> decoratedActionIcon() const;

    Orvex::String description() const override { return m_description; }
    void setDescription(Orvex::String description) { m_description = std::move(description); }
    const Orvex::String& uid() const { return m_uid; }
    virtual void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    const Orvex::String& shortUID() const { return m_shortUID; }
    virtual void setShortUID(Orvex::String shortUID) { m_shortUID = std::move(shortUID); }
    const Orvex::String& nfcTagID() const { return m_nfcTagID; }
    void setNfcTagID(Orvex::String tagID) { m_nfcTagID = std::move(tagID); }
    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String name) { m_name = std::move(name); }
    Orvex::RefPtr<KPActionIcon> actionIcon() const override;
    void setActionIcon(Orvex::RefPtr<KPActionIcon>) override;
    Orvex::RefPtr<KPActionIcon> decorationActionIcon() const;
    void setDecorationActionIcon(Orvex::RefPtr<KPActionIcon>);
    // The store's index entry, held weakly.
    Orvex::RefPtr<KPActionEntry> actionEntry() const;
    void setActionEntry(KPActionEntry*);
    virtual Orvex::String badgeText() const { return m_badgeText; }
    void setBadgeText(Orvex::String text) { m_badgeText = std::move(text); }
    Orvex::RefPtr<Orvex::Color> badgeColor() const { return m_badgeColor; }
    void setBadgeColor(Orvex::RefPtr<Orvex::Color>);

private:
    Orvex::RefPtr<Orvex::Image> m_icon;
    Orvex::String m_description;
    uint32_t m_customActionIconSizeCols { 1 };
    uint32_t m_customActionIconSizeRows { 1 };
    int32_t m_slot { 0 };
    Orvex::String m_uid;
    Orvex::String m_shortUID;
    Orvex::String m_nfcTagID;
    Orvex::String m_name;
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
    Orvex::RefPtr<KPActionIcon> m_decorationActionIcon;
    int64_t m_actionIconSize { 1 };
    Orvex::WeakPtr<KPActionEntry> m_actionEntry;
    Orvex::String m_badgeText;
    Orvex::RefPtr<Orvex::Color> m_badgeColor;
};
