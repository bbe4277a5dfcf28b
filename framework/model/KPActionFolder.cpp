/*
 * Implements a folder whose badge is worked out on each request from its children's index entries,
 * so no child action has to be loaded for it. Storing and cloning extend what the base class
 * produces with the folder's own flag.
 */
#include "model/KPActionFolder.h"

#include "model/KPActionEntry.h"
#include "model/KPActionIcon.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionFolder,
    b.property<&KPActionFolder::folderDecoration, &KPActionFolder::setFolderDecoration>("folderDecoration"))

RefPtr<KPActionFolder> KPActionFolder::actionFolderWithUid(
    const String& uid, const String& name, RefPtr<KPActionIcon> icon)
{
    auto folder = make<KPActionFolder>();
    folder->initWithUid(uid, name, std::move(icon));
    return folder;
}

String KPActionFolder::badgeText() const
{
    auto entry = actionEntry();
    auto children = entry ? entry->actionEntries() : nullptr;
    if (!children)
        return {};
    // Separates "no badges" from a sum of 0: a single child with "0" shows "0", not nothing.
    bool found = false;
    int64_t sum = 0;
    for (const auto& element : *children) {
        auto* child = element.as<KPActionEntry>();
        if (!child || child->badgeText().isEmpty())
            continue;
        const String& badge = child->badgeText();
        // Children with "2", an empty badge and "5" give "7"; "2" and "new" give the star, since
        // one text badge makes a sum meaningless.
        if (!NSStringExtended::isNumber(badge))
            return u"\u2731";
        sum += NSStringExtended::parseInt(badge).intValue();
        found = true;
    }
    return found ? String::number(sum) : String();
}

RefPtr<Dictionary> KPActionFolder::store(const Value& context) const
{
    auto record = KPActionBase::store(context);
    // Uses the same key as the property registered above.
    record->set("folderDecoration", KPSerializer::objectForBoolValue(m_folderDecoration));
    return record;
}

RefPtr<Object> KPActionFolder::clone() const
{
    RefPtr<Object> copy = KPActionBase::clone();
    // The base returns a plain Object, so the cast is needed to reach the folder's fields.
    if (auto* folder = dynamic_cast<KPActionFolder*>(copy.get())) {
        folder->m_folderDecoration = m_folderDecoration;
        folder->setSlot(slot());
    }
    return copy;
}
