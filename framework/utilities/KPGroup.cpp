/*
 * Keeps a group's recipient list and derives address and name texts from it, leaving the parsing
 * and joining of recipient texts to KPTask_Messaging. The derived lists are rebuilt from the items
 * at each call, while the short display text is cached, so the methods here that edit the items
 * also clear that cache. Equality rests on the uid alone, which a clone shares with its source.
 */
#include "utilities/KPGroup.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "tasks/textweb/KPTask_Messaging.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPGroup,
    b.property<&KPGroup::uid, &KPGroup::setUid>("uid");
    b.property<&KPGroup::name, &KPGroup::setName>("name");
    b.property<&KPGroup::items, &KPGroup::setItems>("items");
    b.property<&KPGroup::type, &KPGroup::setType>("type");
    b.property<&KPGroup::recipientsArray>("recipientsArray");
    b.property<&KPGroup::recipientNamesArray>("recipientNamesArray");
    b.property<&KPGroup::recipients>("recipients");
    b.property<&KPGroup::recipientNames>("recipientNames");
    b.property<&KPGroup::longDescription>("longDescription");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

namespace {

String textOf(const Value& item)
{
    return item.isString() ? item.string() : item.description();
}

} // namespace

void KPGroup::setItems(RefPtr<Array> items)
{
    // The copy keeps later edits made through this group out of the caller's array. A null list
    // leaves the group without one, which the recipient lists treat as empty.
    m_items = items ? items->mutableCopy() : nullptr;
    m_description = {};
}

void KPGroup::addItem(const String& item)
{
    if (!m_items)
        m_items = Array::create();
    m_items->append(item);
    m_description = {};
}

void KPGroup::moveItemFromIndex(size_t from, size_t to)
{
    m_description = {};
    // Both indexes must name existing items, so `to` is at most the count left after the removal
    // and the insert can still land at the end.
    if (!m_items || from >= m_items->count() || to >= m_items->count())
        return;
    Value item = m_items->at(from);
    m_items->remove(from);
    // `to` is the item's final index: moving 0 to 2 in [A, B, C] first leaves [B, C], then gives
    // [B, C, A].
    m_items->insert(std::move(item), to);
}

void KPGroup::removeItem(const String& item)
{
    m_description = {};
    if (m_items)
        m_items->removeValue(item);
}

RefPtr<Array> KPGroup::recipientsArray() const
{
    auto result = Array::create();
    if (m_items) {
        for (const auto& item : *m_items)
            result->append(KPTask_Messaging::extractRecipient(textOf(item)));
    }
    return result;
}

RefPtr<Array> KPGroup::recipientNamesArray() const
{
    auto result = Array::create();
    if (m_items) {
        for (const auto& item : *m_items)
            result->append(KPTask_Messaging::extractRecipientName(textOf(item)));
    }
    return result;
}

String KPGroup::recipients() const
{
    return KPTask_Messaging::joinGroupRecipients(recipientsArray().get());
}

String KPGroup::recipientNames() const
{
    return KPTask_Messaging::joinGroupRecipients(recipientNamesArray().get());
}

String KPGroup::description() const
{
    // Null means not built since the last item change; the member is mutable so that this const
    // method can fill it.
    if (m_description.isNull())
        m_description = KPTask_Messaging::composeRecipient(recipientNames(), m_name);
    return m_description;
}

String KPGroup::longDescription() const
{
    return KPTask_Messaging::composeRecipient(KPTask_Messaging::joinGroupRecipients(m_items.get()), m_name);
}

bool KPGroup::isEqualToGroup(const KPGroup* other) const
{
    if (other == this)
        return true;
    return other && m_uid == other->m_uid;
}

bool KPGroup::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    // The class must be checked before the cast below, since any object can be passed in.
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToGroup(static_cast<const KPGroup*>(&other));
}

RefPtr<Dictionary> KPGroup::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("uid", ValueTraits<String>::toValue(m_uid));
    record->set("name", ValueTraits<String>::toValue(m_name));
    record->set("items", m_items);
    record->set("type", static_cast<int32_t>(m_type));
    return record;
}

RefPtr<Object> KPGroup::clone() const
{
    // The cached display text is not carried over, so the clone builds its own from the name it
    // has by then.
    auto copy = make<KPGroup>();
    copy->m_uid = m_uid;
    copy->m_name = m_name;
    copy->m_items = m_items ? m_items->mutableCopy() : nullptr;
    copy->m_type = m_type;
    return copy;
}
