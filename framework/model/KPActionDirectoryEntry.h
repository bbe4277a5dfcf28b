#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"

namespace Orvex {
class Array;
} // namespace Orvex

class KPActionIcon;

// One element of the action catalogue: a named, described, iconed entry. Actions and groups of
// entries are its two kinds.
class KPActionDirectoryEntry : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPActionDirectoryEntry, Orvex::Object)
public:
    KPActionDirectoryEntry();
    ~KPActionDirectoryEntry() override;

    void initWithName(const Orvex::String& name, const Orvex::String& description, Orvex::RefPtr<KPActionIcon>);
    static Orvex::RefPtr<KPActionDirectoryEntry> entryWithName(
        const Orvex::String& name, const Orvex::String& description, Orvex::RefPtr<KPActionIcon>);

    Orvex::String description() const override;
    void setDescription(Orvex::String);
    virtual Orvex::String name() const;
    virtual void setName(Orvex::String);
    virtual Orvex::String displayName() const;
    Orvex::RefPtr<KPActionIcon> actionIcon() const;
    void setActionIcon(Orvex::RefPtr<KPActionIcon>);
    // The entry's tags; nothing in the plain entry.
    virtual Orvex::RefPtr<Orvex::Array> tagArray() const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

protected:
    // The class name that "$class$" records.
    virtual const char* storedClassName() const { return "KPActionDirectoryEntry"; }
    // The record's common keys: "$class$", "name", then "description" and "actionIcon" when present.
    Orvex::RefPtr<Orvex::Dictionary> storeBase() const;
    void copyBaseTo(KPActionDirectoryEntry&) const;
    const Orvex::String& storedName() const { return m_name; }
    const Orvex::String& storedDescription() const { return m_description; }

private:
    Orvex::String m_description;
    Orvex::String m_name;
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
};
