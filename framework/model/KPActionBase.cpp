/*
 * Holds what actions and folders in the grid have in common: identity by uid, names, icons, sizes,
 * badge and slot. An object may be linked weakly to its index entry, and while that link lives the
 * entry decides the slot. For storage the object writes itself into a dictionary that also names
 * its class, and a copy is made through the same class information, so both work for subclasses.
 */
#include "model/KPActionBase.h"

#include "image/Image.h"
#include "model/KPActionEntry.h"
#include "model/KPActionIcon.h"
#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// The property names match the keys that store writes. The slot, the NFC tag id and the read-only
// icon are properties too, but store leaves them out.
ORVEX_DEFINE_CLASS(
    KPActionBase, b.property<&KPActionBase::icon>("icon");
    b.property<&KPActionBase::description, &KPActionBase::setDescription>("description");
    b.property<&KPActionBase::customActionIconSizeCols, &KPActionBase::setCustomActionIconSizeCols>(
        "customActionIconSizeCols");
    b.property<&KPActionBase::customActionIconSizeRows, &KPActionBase::setCustomActionIconSizeRows>(
        "customActionIconSizeRows");
    b.property<&KPActionBase::slot, &KPActionBase::setSlot>("slot");
    b.property<&KPActionBase::uid, &KPActionBase::setUid>("uid");
    b.property<&KPActionBase::shortUID, &KPActionBase::setShortUID>("shortUID");
    b.property<&KPActionBase::nfcTagID, &KPActionBase::setNfcTagID>("nfcTagID");
    b.property<&KPActionBase::name, &KPActionBase::setName>("name");
    b.property<&KPActionBase::actionIcon, &KPActionBase::setActionIcon>("actionIcon");
    b.property<&KPActionBase::decorationActionIcon, &KPActionBase::setDecorationActionIcon>("decorationActionIcon");
    b.property<&KPActionBase::actionIconSize, &KPActionBase::setActionIconSize>("actionIconSize");
    b.property<&KPActionBase::badgeText, &KPActionBase::setBadgeText>("badgeText");
    b.property<&KPActionBase::badgeColor, &KPActionBase::setBadgeColor>("badgeColor");
    b.conforms(KPSerializableProtocols::serializable).conforms(KPActionIconHolder::protocolName))

KPActionBase::KPActionBase() = default;

KPActionBase::~KPActionBase() = default;

// Resets the uid, name, action icon and sizes only; the short uid, slot, description and badge
// keep what they had.
void KPActionBase::initWithUid(const String& uid, const String& name, RefPtr<KPActionIcon> actionIcon)
{
    m_uid = uid;
    m_name = name;
    m_actionIcon = std::move(actionIcon);
    m_actionIconSize = 1;
    m_customActionIconSizeCols = 1;
    m_customActionIconSizeRows = 1;
}

// Also clears a name and action icon set earlier, so set those after this call.
void KPActionBase::initWithUid(const String& uid)
{
    initWithUid(uid, {}, nullptr);
}

bool KPActionBase::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // The classes must match exactly, which also makes the cast below valid. A subclass object
    // with the same uid is not equal.
    if (&other.classInfo() != &classInfo())
        return false;
    return isEqualToActionBase(static_cast<const KPActionBase*>(&other));
}

bool KPActionBase::isEqualToActionBase(const KPActionBase* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    return &other->classInfo() == &classInfo() && other->m_uid == m_uid;
}

// Uses the uid alone, in step with equality. Changing the uid of an object that is a key in a
// hashed collection would leave it filed under the old hash.
size_t KPActionBase::hash() const
{
    return m_uid.hash();
}

String KPActionBase::displayName() const
{
    return m_name;
}

RefPtr<Image> KPActionBase::icon() const
{
    // While there is an action icon its answer counts even when null, so an image given to setIcon
    // shows only without one.
    return m_actionIcon ? m_actionIcon->icon() : m_icon;
}

void KPActionBase::setIcon(RefPtr<Image> image)
{
    m_icon = std::move(image);
}

int64_t KPActionBase::actionIconSize() const
{
    // Limited on reading, not in the setter: a stored 0 or -3 reads as 1, and 2 stays 2.
    return m_actionIconSize < 2 ? 1 : m_actionIconSize;
}

uint32_t KPActionBase::customActionIconSizeCols() const
{
    return m_customActionIconSizeCols < 2 ? 1 : m_customActionIconSizeCols;
}

uint32_t KPActionBase::customActionIconSizeRows() const
{
    return m_customActionIconSizeRows < 2 ? 1 : m_customActionIconSizeRows;
}

int32_t KPActionBase::slot() const
{
    // The strong reference keeps the entry alive between the test and the call. While linked,
    // setSlot alone does not change this answer, which is why moving an action sets the slot on
    // both the object and its entry.
    if (auto entry = actionEntry())
        return entry->actionSlot();
    return m_slot;
}

RefPtr<KPActionEntry> KPActionBase::actionEntry() const
{
    return m_actionEntry.strongRef();
}

void KPActionBase::setActionEntry(KPActionEntry* entry)
{
    // Does not keep the entry alive: once the entry is gone, actionEntry gives null and slot falls
    // back to m_slot.
    m_actionEntry = entry;
}

void KPActionBase::setBadgeColor(RefPtr<Color> color)
{
    m_badgeColor = std::move(color);
}

RefPtr<KPActionIcon> KPActionBase::actionIcon() const
{
    return m_actionIcon;
}

void KPActionBase::setActionIcon(RefPtr<KPActionIcon> icon)
{
    m_actionIcon = std::move(icon);
}

RefPtr<KPActionIcon> KPActionBase::decorationActionIcon() const
{
    return m_decorationActionIcon;
}

void KPActionBase::setDecorationActionIcon(RefPtr<KPActionIcon> icon)
{
    m_decorationActionIcon = std::move(icon);
}

RefPtr<KPActionIcon> KPActionBase::decoratedActionIcon() const
{
    // The base class gives the plain icon and takes no account of the decoration icon.
    return m_actionIcon;
}

RefPtr<Dictionary> KPActionBase::store(const Value&) const
{
    KPSerializer serializer;
    auto record = Dictionary::create();
    // The name of the object's actual class, by which a reader of the record can tell an action
    // from a folder.
    record->set("$class$", className());
    record->set("uid", m_uid);
    record->set("shortUID", m_shortUID);
    record->set("name", m_name);
    record->set("actionIcon", serializer.serialize(m_actionIcon, {}));
    record->set("decorationActionIcon", serializer.serialize(m_decorationActionIcon, {}));
    record->set("actionIconSize", KPSerializer::objectForIntValue(static_cast<int32_t>(actionIconSize())));
    // Written only above 1, so a 3 by 1 icon stores its columns and no rows; a missing key stands
    // for the default of 1.
    if (customActionIconSizeCols() > 1)
        record->set("customActionIconSizeCols", KPSerializer::objectForIntValue(customActionIconSizeCols()));
    if (customActionIconSizeRows() > 1)
        record->set("customActionIconSizeRows", KPSerializer::objectForIntValue(customActionIconSizeRows()));
    record->set("description", m_description);
    // Goes through the virtual getter, so a subclass that works out its badge text has that text
    // stored.
    record->set("badgeText", badgeText());
    record->set("badgeColor", KPSerializer::objectForColorValue(m_badgeColor.get()));
    return record;
}

RefPtr<Object> KPActionBase::clone() const
{
    // Makes an object of the actual class, so a subclass is not cut down to this base.
    RefPtr<Object> made = classInfo().make();
    auto* copy = dynamic_cast<KPActionBase*>(made.get());
    if (!copy)
        return nullptr;
    // The copy keeps the uid and so equals its original; addAction gives it a new one if that uid
    // is already in the index.
    copy->m_uid = m_uid;
    copy->m_shortUID = m_shortUID;
    copy->m_name = m_name;
    // Both icons are shared with the original, not duplicated, so a change made inside an icon
    // shows in both objects.
    copy->m_actionIcon = m_actionIcon;
    copy->m_decorationActionIcon = m_decorationActionIcon;
    copy->m_actionIconSize = m_actionIconSize;
    copy->m_badgeText = m_badgeText;
    copy->m_badgeColor = m_badgeColor;
    // The slot and entry link were not carried over, so the copy is not tied to the original's
    // place in the grid.
    return made;
}
