/*
 * Keeps an ordered list of catalogue entries under one name and icon, and passes tag collection,
 * writing and copying on to them. Since these go through virtual calls on each element, a group
 * inside a group is handled the same way, to any depth. The list is never null: the constructor
 * makes one, and whatever replaces it turns null into an empty array, so the other methods use it
 * unchecked.
 */
#include "model/KPActionDirectoryEntry_Group.h"

#include "model/KPActionIcon.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPActionDirectoryEntry_Group,
    b.property<&KPActionDirectoryEntry_Group::entries, &KPActionDirectoryEntry_Group::setEntries>("entries");
    b.property<&KPActionDirectoryEntry_Group::excludeInCountries,
        &KPActionDirectoryEntry_Group::setExcludeInCountries>("excludeInCountries");
    b.conforms(KPActionIconHolder::protocolName))
// clang-format on

KPActionDirectoryEntry_Group::KPActionDirectoryEntry_Group() : m_entries(Array::create())
{
}

KPActionDirectoryEntry_Group::~KPActionDirectoryEntry_Group() = default;

// The icon accessors only forward to the base class, where the icon is kept.
RefPtr<KPActionIcon> KPActionDirectoryEntry_Group::actionIcon() const
{
    return KPActionDirectoryEntry::actionIcon();
}

void KPActionDirectoryEntry_Group::setActionIcon(RefPtr<KPActionIcon> icon)
{
    KPActionDirectoryEntry::setActionIcon(std::move(icon));
}

void KPActionDirectoryEntry_Group::initWithName(
    const String& name, const String& description, RefPtr<KPActionIcon> icon, const Array* entries)
{
    KPActionDirectoryEntry::initWithName(name, description, std::move(icon));
    m_entries = entries ? entries->mutableCopy() : Array::create();
}

RefPtr<KPActionDirectoryEntry_Group> KPActionDirectoryEntry_Group::entryWithName(
    const String& name, const String& description, RefPtr<KPActionIcon> icon, const Array* entries)
{
    auto group = make<KPActionDirectoryEntry_Group>();
    group->initWithName(name, description, std::move(icon), entries);
    return group;
}

// The group takes a copy of the array, so adding to or removing from the caller's array later does
// not change the group.
void KPActionDirectoryEntry_Group::setEntries(RefPtr<Array> entries)
{
    m_entries = entries ? entries->mutableCopy() : Array::create();
}

void KPActionDirectoryEntry_Group::addEntry(Value entry)
{
    m_entries->append(std::move(entry));
}

// Takes out one occurrence, the one indexOf finds; an entry that is not in the list changes
// nothing.
void KPActionDirectoryEntry_Group::removeEntry(const Value& entry)
{
    int32_t index = m_entries->indexOf(entry);
    if (index >= 0)
        m_entries->remove(index);
}

// The target is the entry's index in the finished list: moving A from 0 to 2 in A, B, C leaves B,
// C, and inserting at 2 gives B, C, A. A target equal to the count is refused because it would lie
// past the end once the element is out. The entry passed in is what gets inserted, so it should be
// the one at the old index.
void KPActionDirectoryEntry_Group::moveEntry(Value entry, int64_t from, int64_t to)
{
    auto count = static_cast<int64_t>(m_entries->count());
    if (from < 0 || from >= count || to < 0 || to >= count || !entry)
        return;
    m_entries->remove(static_cast<size_t>(from));
    m_entries->insert(std::move(entry), static_cast<size_t>(to));
}

// With an empty region code or no country text the group counts as not excluded.
bool KPActionDirectoryEntry_Group::isExcludedInRegion(const String& regionCode) const
{
    return !regionCode.isEmpty() && !m_excludeInCountries.isEmpty() && m_excludeInCountries.contains(regionCode);
}

// Tags keep the order in which they are first met: entries tagged a, b and b, c give a, b, c.
// Elements that are not entries, and entries without a tag array, are skipped.
RefPtr<Array> KPActionDirectoryEntry_Group::tagArray() const
{
    auto tags = Array::create();
    for (const auto& element : *m_entries) {
        auto* entry = element.as<KPActionDirectoryEntry>();
        auto entryTags = entry ? entry->tagArray() : nullptr;
        if (!entryTags)
            continue;
        for (const auto& tag : *entryTags) {
            if (!tags->contains(tag))
                tags->append(tag);
        }
    }
    return tags;
}

RefPtr<Dictionary> KPActionDirectoryEntry_Group::store(const Value& context) const
{
    KPSerializer serializer;
    auto record = storeBase();
    record->set("entries", serializer.serializeArray(*m_entries, context));
    if (!m_excludeInCountries.isNull())
        record->set("excludeInCountries", m_excludeInCountries);
    return record;
}

// Each entry is cloned, so editing one in the copy leaves this group's entry alone; an element of
// another kind is appended as it is.
RefPtr<Object> KPActionDirectoryEntry_Group::clone() const
{
    auto copy = make<KPActionDirectoryEntry_Group>();
    copyBaseTo(*copy);
    for (const auto& element : *m_entries) {
        auto* entry = element.as<KPActionDirectoryEntry>();
        copy->m_entries->append(entry ? Value(entry->clone()) : element);
    }
    copy->m_excludeInCountries = m_excludeInCountries;
    return copy;
}
