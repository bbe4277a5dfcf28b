#pragma once

#include "model/KPActionDirectoryEntry.h"
#include "runtime/Date.h"
#include <mutex>
#include <optional>

class KPAction;

// A catalogue entry holding one complete action. Its identifiers, tags and date are the action's own
// whenever it holds one; the stored values stand in only for an entry without an action.
class KPActionDirectoryEntry_Action final : public KPActionDirectoryEntry {
    ORVEX_OBJECT(KPActionDirectoryEntry_Action, KPActionDirectoryEntry)
public:
    KPActionDirectoryEntry_Action();
    ~KPActionDirectoryEntry_Action() override;

    void initWithAction(Orvex::RefPtr<KPAction>);
    static Orvex::RefPtr<KPActionDirectoryEntry_Action> actionWithAction(Orvex::RefPtr<KPAction>);

    // The stored name, else the action's display name.
    Orvex::String name() const override;
    // Also drops the cached display name.
    void setName(Orvex::String) override;
    // The name with its variable references expanded in the action's context; cached.
    Orvex::String displayName() const override;
    // The stored description, else the action's.
    Orvex::String description() const override;
    // The action's tags, trimmed and without repeats.
    Orvex::RefPtr<Orvex::Array> tagArray() const override;

    bool newAction() const { return m_newAction; }
    void setNewAction(bool value) { m_newAction = value; }
    bool featuredAction() const { return m_featuredAction; }
    void setFeaturedAction(bool value) { m_featuredAction = value; }
    Orvex::RefPtr<KPAction> action() const { return m_action; }
    void setAction(Orvex::RefPtr<KPAction>);
    // The action's modified date, else its created date, else the stored date.
    std::optional<Orvex::Date> date() const;
    void setDate(std::optional<Orvex::Date> date) { m_date = date; }
    Orvex::String tags() const;
    void setTags(Orvex::String tags) { m_tags = std::move(tags); }
    Orvex::String shortUID() const;
    void setShortUID(Orvex::String shortUID) { m_shortUID = std::move(shortUID); }
    Orvex::String nfcTagID() const;
    void setNfcTagID(Orvex::String tagID) { m_nfcTagID = std::move(tagID); }
    Orvex::String uid() const;
    void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    // YES while now is earlier than the date plus 30 calendar days.
    bool updatedAction() const;

    // A fresh copy of the action for the user: a new uid, a copy of the context, the granted access
    // kinds, the catalogue uid it came from, and the team as author when it names none. Null without
    // an action.
    Orvex::RefPtr<KPAction> createAction() const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

protected:
    const char* storedClassName() const override { return "KPActionDirectoryEntry_Action"; }

private:
    Orvex::Value dateValue() const;
    void setDateValue(Orvex::Value);

    mutable std::mutex m_displayNameLock;
    mutable Orvex::String m_displayName;
    bool m_newAction { false };
    bool m_featuredAction { false };
    Orvex::RefPtr<KPAction> m_action;
    std::optional<Orvex::Date> m_date;
    Orvex::String m_tags;
    Orvex::String m_shortUID;
    Orvex::String m_nfcTagID;
    Orvex::String m_uid;
};
