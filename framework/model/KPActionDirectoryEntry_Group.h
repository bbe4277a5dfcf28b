#pragma once

#include "model/KPActionDirectoryEntry.h"
#include "model/KPActionIconHolder.h"

// A titled group of catalogue entries. The group keeps a list of its own; `excludeInCountries` names
// the regions in which the catalogue hides it.
class KPActionDirectoryEntry_Group final : public KPActionDirectoryEntry, public KPActionIconHolder {
    ORVEX_OBJECT(KPActionDirectoryEntry_Group, KPActionDirectoryEntry)
public:
    KPActionDirectoryEntry_Group();
    ~KPActionDirectoryEntry_Group() override;

    void initWithName(const Orvex::String& name, const Orvex::String& description, Orvex::RefPtr<KPActionIcon>,
        const Orvex::Array* entries);
    static Orvex::RefPtr<KPActionDirectoryEntry_Group> entryWithName(const Orvex::String& name,
        const Orvex::String& description, Orvex::RefPtr<KPActionIcon>, const Orvex::Array* entries);

    // The group's own list; change it only through the operations below.
    Orvex::RefPtr<Orvex::Array> entries() const { return m_entries; }
    void addEntry(Orvex::Value entry);
    void removeEntry(const Orvex::Value& entry);
    // Removes the element at `from` and inserts the entry at `to`; positions out of range change nothing.
    void moveEntry(Orvex::Value entry, int64_t from, int64_t to);
    const Orvex::String& excludeInCountries() const { return m_excludeInCountries; }
    void setExcludeInCountries(Orvex::String countries) { m_excludeInCountries = std::move(countries); }
    // Whether the region code occurs in `excludeInCountries`; never for an empty code.
    bool isExcludedInRegion(const Orvex::String& regionCode) const;

    // The union of the entries' tags.
    Orvex::RefPtr<Orvex::Array> tagArray() const override;
    Orvex::RefPtr<KPActionIcon> actionIcon() const override;
    void setActionIcon(Orvex::RefPtr<KPActionIcon>) override;
    bool supportsContactIcon() const override { return false; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

protected:
    const char* storedClassName() const override { return "KPActionDirectoryEntry_Group"; }

private:
    // Loading hands over the stored list; the group keeps an editable copy of it.
    void setEntries(Orvex::RefPtr<Orvex::Array>);

    Orvex::RefPtr<Orvex::Array> m_entries;
    Orvex::String m_excludeInCountries;
};
