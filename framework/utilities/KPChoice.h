#pragma once

#include "model/KPActionIconHolder.h"
#include "model/KPSerializable.h"
#include "runtime/Value.h"

// One item of a list offered to the user: a name to show, a value handed on when it is picked, an
// optional icon and flags. A name written "[glyph.png] Title" carries its icon's glyph; a name written
// "Title|Subtitle|more" shows a title and a subtitle. Stored as "$class$", "name", "value" (as it
// stands), "actionIcon" and "isDefault".
class KPChoice final : public Orvex::Object, public KPSerializable, public KPActionIconHolder {
    ORVEX_OBJECT(KPChoice, Orvex::Object)
public:
    KPChoice() = default;
    KPChoice(const Orvex::String& name, Orvex::Value value);
    static Orvex::RefPtr<KPChoice> choiceWithName(const Orvex::String& name, Orvex::Value value);

    // Sets the name and takes off a leading "[glyph file]" as the item's icon.
    void prepareName(const Orvex::String&);

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String name) { m_name = std::move(name); }
    const Orvex::Value& value() const { return m_value; }
    void setValue(Orvex::Value value) { m_value = std::move(value); }
    const Orvex::Value& dataSourceValue() const { return m_dataSourceValue; }
    void setDataSourceValue(Orvex::Value value) { m_dataSourceValue = std::move(value); }
    int64_t dataDescriptorType() const { return m_dataDescriptorType; }
    void setDataDescriptorType(int64_t type) { m_dataDescriptorType = type; }
    bool isFolder() const { return m_isFolder; }
    void setIsFolder(bool value) { m_isFolder = value; }
    bool isDefault() const { return m_isDefault; }
    void setIsDefault(bool value) { m_isDefault = value; }
    bool isNew() const { return m_isNew; }
    void setIsNew(bool value) { m_isNew = value; }

    Orvex::RefPtr<KPActionIcon> actionIcon() const override;
    void setActionIcon(Orvex::RefPtr<KPActionIcon>) override;
    // A choice's icon is never a contact's photo.
    bool supportsContactIcon() const override { return false; }

    // The name, else the value's text, else null.
    Orvex::String displayName() const;
    // The first non-empty part of the display name split at "|".
    Orvex::String displayTitle() const;
    // The non-empty parts after the title, joined by a blank; null when there are none.
    Orvex::String displaySubTitle() const;
    Orvex::String description() const override { return displayName(); }

    // -1, 0 or 1 by the display names' plain text order; -1 for anything that is not a choice.
    int32_t compare(const Orvex::Value& other) const;

    // Two choices compare by their values when both have one (an empty text counts as none), else by
    // their names.
    bool isEqualToChoice(const KPChoice*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    Orvex::String m_name;
    Orvex::Value m_value;
    Orvex::Value m_dataSourceValue;
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
    int64_t m_dataDescriptorType { 0 };
    bool m_isFolder { false };
    bool m_isDefault { false };
    bool m_isNew { false };
};
