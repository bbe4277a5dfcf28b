/*
 * Holds the name, description and icon that the catalogue's entries share, and does the common
 * part of writing and copying them. The action and group entries call storeBase or copyBaseTo
 * first and then add their own values. The two helpers read differently: a record is filled
 * through the virtual accessors, a copy straight from the stored fields.
 */
#include "model/KPActionDirectoryEntry.h"

#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPActionDirectoryEntry,
    b.property<&KPActionDirectoryEntry::description, &KPActionDirectoryEntry::setDescription>("description");
    b.property<&KPActionDirectoryEntry::name, &KPActionDirectoryEntry::setName>("name");
    b.property<&KPActionDirectoryEntry::actionIcon, &KPActionDirectoryEntry::setActionIcon>("actionIcon");
    b.property<&KPActionDirectoryEntry::displayName>("displayName");
    b.property<&KPActionDirectoryEntry::tagArray>("tagArray");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

KPActionDirectoryEntry::KPActionDirectoryEntry() = default;

KPActionDirectoryEntry::~KPActionDirectoryEntry() = default;

// setName is virtual, so an override runs here too, while the icon goes straight into its field.
void KPActionDirectoryEntry::initWithName(const String& name, const String& description, RefPtr<KPActionIcon> icon)
{
    setName(name);
    setDescription(description);
    m_actionIcon = std::move(icon);
}

RefPtr<KPActionDirectoryEntry> KPActionDirectoryEntry::entryWithName(
    const String& name, const String& description, RefPtr<KPActionIcon> icon)
{
    auto entry = make<KPActionDirectoryEntry>();
    entry->initWithName(name, description, std::move(icon));
    return entry;
}

String KPActionDirectoryEntry::description() const
{
    return m_description;
}

void KPActionDirectoryEntry::setDescription(String description)
{
    // Texts are immutable here, so keeping the text is keeping a copy of it.
    m_description = std::move(description);
}

String KPActionDirectoryEntry::name() const
{
    return m_name;
}

void KPActionDirectoryEntry::setName(String name)
{
    m_name = std::move(name);
}

String KPActionDirectoryEntry::displayName() const
{
    return name();
}

RefPtr<KPActionIcon> KPActionDirectoryEntry::actionIcon() const
{
    return m_actionIcon;
}

void KPActionDirectoryEntry::setActionIcon(RefPtr<KPActionIcon> icon)
{
    m_actionIcon = std::move(icon);
}

RefPtr<Array> KPActionDirectoryEntry::tagArray() const
{
    return nullptr;
}

// The virtual name() and description() are asked, so an entry that borrows its texts from an
// action records the borrowed texts. Description and icon are left out when null.
RefPtr<Dictionary> KPActionDirectoryEntry::storeBase() const
{
    auto record = Dictionary::create();
    record->set("$class$", String(storedClassName()));
    record->set("name", name());
    String text = description();
    if (!text.isNull())
        record->set("description", text);
    if (auto icon = actionIcon())
        record->set("actionIcon", icon->store({}));
    return record;
}

RefPtr<Dictionary> KPActionDirectoryEntry::store(const Value&) const
{
    return storeBase();
}

// Reads the fields and not the accessors: a borrowed name would otherwise become a stored one, and
// the copy would stop following its own action. The icon is cloned, so the two entries don't share
// one.
void KPActionDirectoryEntry::copyBaseTo(KPActionDirectoryEntry& copy) const
{
    copy.m_name = m_name;
    copy.m_description = m_description;
    if (m_actionIcon)
        copy.m_actionIcon = dynamic_cast<KPActionIcon*>(m_actionIcon->clone().get());
}

RefPtr<Object> KPActionDirectoryEntry::clone() const
{
    auto copy = make<KPActionDirectoryEntry>();
    copyBaseTo(*copy);
    return copy;
}
