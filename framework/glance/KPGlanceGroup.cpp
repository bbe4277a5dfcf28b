/*
 * Keeps the children of a glance group in a list, with each child linked back to its group. m_lock
 * guards the list and m_index, a table from uid to child that the first lookup builds, single
 * inserts and removals update, and a replaced set of children drops. Walks over the children work
 * on the snapshot from children(), so the lock is not held while a child's own code runs. Storing
 * a whole list does not link its children; linkChildren does that afterwards.
 */
#include "glance/KPGlanceGroup.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// The child list is registered with its own copy function, because copying just the array would
// leave two groups sharing the same children.
ORVEX_DEFINE_CLASS(KPGlanceGroup,
    KPFieldTableBuilder table(b);
    table.field<&KPGlanceGroup::m_glanceObjects>("glanceObjects")
        .getter<&KPGlanceGroup::glanceObjects>()
        .setter<&KPGlanceGroup::setGlanceObjects>()
        .copyWith<&KPGlanceGroup::copyChildren>();
    table.field<&KPGlanceGroup::m_glanceOrientation>("glanceOrientation");
    table.field<&KPGlanceGroup::m_horizontalAlign>("horizontalAlign");
    table.field<&KPGlanceGroup::m_verticalAlign>("verticalAlign");
    table.field<&KPGlanceGroup::m_spacing>("spacing");
    table.field<&KPGlanceGroup::m_inset>("inset");
    table.field<&KPGlanceGroup::m_width>("width");
    table.field<&KPGlanceGroup::m_showDivider>("showDivider");
    table.field<&KPGlanceGroup::m_fill>("fill");
    table.field<&KPGlanceGroup::m_availableForGlanceSizes>("availableForGlanceSizes");
    table.field<&KPGlanceGroup::m_workflowUID>("workflowUID");
    table.field<&KPGlanceGroup::m_argumentList>("argumentList"))

KPGlanceGroup::KPGlanceGroup() = default;
KPGlanceGroup::~KPGlanceGroup() = default;

RefPtr<Array> KPGlanceGroup::glanceObjects() const
{
    std::lock_guard lock(m_lock);
    // A copy, so changing the returned array does not change the group; the children in it are the
    // same objects. Null means no list was set, which differs from an empty one.
    return m_glanceObjects ? m_glanceObjects->mutableCopy() : nullptr;
}

// Takes over the elements and not the caller's array, so later changes to that array have no
// effect here. Null clears the list. The new array is built before the lock is taken, which then
// covers only the swap.
void KPGlanceGroup::setGlanceObjects(RefPtr<Array> objects)
{
    RefPtr<Array> own;
    if (objects) {
        own = Array::create();
        for (const auto& element : *objects) {
            // A record of a kind this build does not know cannot be drawn or linked.
            if (element.as<KPGlanceObject>() && element.object() != this)
                own->append(element);
        }
    }
    std::lock_guard lock(m_lock);
    m_glanceObjects = std::move(own);
    dropIndex();
}

// The strong references keep each child alive for the caller even if it is removed once the lock
// is released.
std::vector<RefPtr<KPGlanceObject>> KPGlanceGroup::children() const
{
    std::vector<RefPtr<KPGlanceObject>> result;
    std::lock_guard lock(m_lock);
    if (!m_glanceObjects)
        return result;
    result.reserve(m_glanceObjects->count());
    for (const auto& element : *m_glanceObjects) {
        if (auto* object = element.as<KPGlanceObject>())
            result.emplace_back(object);
    }
    return result;
}

size_t KPGlanceGroup::glanceObjectCount() const
{
    std::lock_guard lock(m_lock);
    return m_glanceObjects ? m_glanceObjects->count() : 0;
}

void KPGlanceGroup::addGlanceObject(const RefPtr<KPGlanceObject>& object)
{
    // The largest size_t is cut down to the count on insertion, which means append.
    insertGlanceObject(object, static_cast<size_t>(-1));
}

void KPGlanceGroup::insertGlanceObject(const RefPtr<KPGlanceObject>& object, size_t index)
{
    if (!object)
        return;
    // A group never holds itself or one of its parents: the tree would become a circle.
    for (RefPtr<KPGlanceGroup> above(this); above; above = above->glanceGroup()) {
        if (above.get() == object.get())
            return;
    }
    String uid = object->uid();
    std::lock_guard lock(m_lock);
    if (!m_glanceObjects)
        m_glanceObjects = Array::create();
    // An object that is already a child stays where it is; inserting it again does not move it.
    for (const auto& element : *m_glanceObjects) {
        if (element.object() == object.get())
            return;
    }
    // An index past the end appends: 9 in a list of three becomes 3.
    m_glanceObjects->insert(Value(object), std::min(index, m_glanceObjects->count()));
    // Only an existing table needs the entry, since a later first lookup reads the whole list.
    // Children with an empty uid are left out, as they are there.
    if (m_index && !uid.isEmpty())
        m_index->set(uid, Value(object));
    object->changeGlanceGroup(this);
}

void KPGlanceGroup::removeGlanceObject(const KPGlanceObject& object)
{
    String uid = object.uid();
    std::lock_guard lock(m_lock);
    if (m_index && !uid.isEmpty())
        m_index->remove(uid);
    if (!m_glanceObjects)
        return;
    for (size_t index = 0; index < m_glanceObjects->count(); ++index) {
        // Matched by identity and not by uid.
        if (m_glanceObjects->at(index).object() == &object) {
            m_glanceObjects->remove(index);
            // The list has already given up its reference here, so the caller must hold one of its
            // own during the call.
            const_cast<KPGlanceObject&>(object).changeGlanceGroup(nullptr);
            return;
        }
    }
}

// Cuts the list down to count children and returns the others, unlinked, in their order. With five
// children and a count of 2, onTop keeps 0 and 1; otherwise keptFrom is 5 - 2 = 3 and it keeps 3
// and 4. A list that is short enough is left alone and the result is empty.
std::vector<RefPtr<KPGlanceObject>> KPGlanceGroup::leaveMaxGlanceObjects(size_t count, bool onTop)
{
    std::vector<RefPtr<KPGlanceObject>> cutOff;
    std::lock_guard lock(m_lock);
    if (!m_glanceObjects || m_glanceObjects->count() <= count)
        return cutOff;
    size_t total = m_glanceObjects->count();
    size_t keptFrom = onTop ? 0 : total - count;
    auto kept = Array::create();
    for (size_t index = 0; index < total; ++index) {
        const Value& element = m_glanceObjects->at(index);
        if (index >= keptFrom && index < keptFrom + count) {
            kept->append(element);
        } else if (auto* object = element.as<KPGlanceObject>()) {
            object->changeGlanceGroup(nullptr);
            cutOff.emplace_back(object);
        }
    }
    m_glanceObjects = std::move(kept);
    dropIndex();
    return cutOff;
}

RefPtr<KPGlanceObject> KPGlanceGroup::glanceObjectByUID(const String& uid) const
{
    std::lock_guard lock(m_lock);
    // Built on demand from the current list. If two children share a uid, the later one replaces
    // the earlier in the table.
    if (!m_index) {
        m_index = Dictionary::create();
        if (m_glanceObjects) {
            for (const auto& element : *m_glanceObjects) {
                auto* object = element.as<KPGlanceObject>();
                String key = object ? object->uid() : String();
                if (!key.isEmpty())
                    m_index->set(key, element);
            }
        }
    }
    return RefPtr<KPGlanceObject>(m_index->get(uid).as<KPGlanceObject>());
}

RefPtr<KPGlanceObject> KPGlanceGroup::deepGlanceObjectByUID(const String& uid) const
{
    // Direct children are tried before any subgroup is entered; after that the search goes depth
    // first in list order.
    if (auto found = glanceObjectByUID(uid))
        return found;
    for (const auto& child : children()) {
        if (auto* group = dynamic_cast<KPGlanceGroup*>(child.get())) {
            if (auto found = group->deepGlanceObjectByUID(uid))
                return found;
        }
    }
    return nullptr;
}

bool KPGlanceGroup::isAvailable(uint32_t glanceSize) const
{
    // Every requested bit must be allowed: a mask of 6 (binary 110) accepts 2 (010) but not 3
    // (011), where only 010 is left.
    if ((m_availableForGlanceSizes & glanceSize) != glanceSize)
        return false;
    auto objects = children();
    if (objects.empty())
        return false;
    // The first child that is not a group settles the answer: true if no group came before it,
    // false if unavailable ones did. An available group met earlier gives true at once. So an
    // unavailable group followed by a leaf gives false, and followed by an available group gives
    // true.
    bool noUnavailableGroupBefore = true;
    for (const auto& child : objects) {
        auto* group = dynamic_cast<KPGlanceGroup*>(child.get());
        if (!group)
            return noUnavailableGroupBefore;
        if (group->isAvailable(glanceSize))
            return true;
        noUnavailableGroupBefore = false;
    }
    return false;
}

// Links this group to its parent and then the children to this group, which they need because
// setGlanceObjects stores them without a link.
void KPGlanceGroup::setGlanceGroup(KPGlanceGroup* group)
{
    changeGlanceGroup(group);
    linkChildren();
}

void KPGlanceGroup::linkChildren()
{
    for (const auto& child : children())
        child->setGlanceGroup(this);
}

void KPGlanceGroup::releaseResources(KPActionContext& context)
{
    for (const auto& child : children())
        child->releaseResources(context);
}

void KPGlanceGroup::loadCompleted()
{
    std::lock_guard lock(m_lock);
    // Inserting and removing change the array in place, so an immutable one from loading has to be
    // replaced. The elements stay the same, and m_index remains valid.
    if (m_glanceObjects && !m_glanceObjects->isMutable())
        m_glanceObjects = m_glanceObjects->mutableCopy();
}

void KPGlanceGroup::copyChildren(const KPGlanceGroup& from, KPGlanceGroup& to)
{
    // A missing list stays missing in the copy and does not become an empty one.
    if (!from.glanceObjects()) {
        std::lock_guard lock(to.m_lock);
        to.m_glanceObjects = nullptr;
        to.dropIndex();
        return;
    }
    auto copies = Array::create();
    for (const auto& child : from.children()) {
        // Each child is cloned because it links to one group only; sharing it would take it away
        // from the source. Nested groups copy their own children in turn.
        RefPtr<Object> copy = child->clone();
        if (auto* object = dynamic_cast<KPGlanceObject*>(copy.get())) {
            object->changeGlanceGroup(&to);
            copies->append(Value(copy));
        }
    }
    // The source's lock was released when its snapshot was returned, so the two groups' locks are
    // not held together here.
    std::lock_guard lock(to.m_lock);
    to.m_glanceObjects = std::move(copies);
    to.dropIndex();
}
