#pragma once

#include "model/KPSerializable.h"
#include "runtime/Array.h"

// A named list of message recipients (the variable class "Group"): each item is one recipient text,
// normally "Name<address>". Groups are equal when their uids are. Stored as "$class$", "uid", "name",
// "items" and "type" (4 for phone numbers, 5 for e-mail addresses).
class KPGroup final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPGroup, Orvex::Object)
public:
    KPGroup() = default;

    const Orvex::String& uid() const { return m_uid; }
    void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    const Orvex::String& name() const { return m_name; }
    // The display text keeps the old name until the items change.
    void setName(Orvex::String name) { m_name = std::move(name); }
    int64_t type() const { return m_type; }
    void setType(int64_t type) { m_type = type; }

    Orvex::RefPtr<Orvex::Array> items() const { return m_items; }
    // Keeps a mutable copy of the list.
    void setItems(Orvex::RefPtr<Orvex::Array>);
    void addItem(const Orvex::String&);
    void moveItemFromIndex(size_t from, size_t to);
    // Removes every item equal to the text.
    void removeItem(const Orvex::String&);

    // Each item's address, and each item's name.
    Orvex::RefPtr<Orvex::Array> recipientsArray() const;
    Orvex::RefPtr<Orvex::Array> recipientNamesArray() const;
    // The same joined by ", ".
    Orvex::String recipients() const;
    Orvex::String recipientNames() const;
    // "Name<recipient names>", kept until the items change.
    Orvex::String description() const override;
    // "Name<items>", made at every call.
    Orvex::String longDescription() const;

    bool isEqualToGroup(const KPGroup*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override { return m_uid.hash(); }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    Orvex::String m_uid;
    Orvex::String m_name;
    Orvex::RefPtr<Orvex::Array> m_items;
    int64_t m_type { 0 };
    mutable Orvex::String m_description;
};
