/*
 * Turns an action into a small self-contained record, writes that record as a dictionary and reads
 * it back. The constructor takes what it needs from the action, store() writes it under fixed
 * keys, and fromRecord() reads the same keys, so a key changed in one must change in the other.
 */
#include "launcher/KPSharedFavorite.h"

#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSharedFavorite, b.conforms(KPSerializableProtocols::serializable))

KPSharedFavorite::KPSharedFavorite(const KPAction& action, float weight)
    : m_uid(action.uid())
    , m_displayName(action.displayName())
    , m_weight(weight)
{
    // Only file name, type and the two colours are taken from the action's decorated icon. The
    // stored class name is set here and again in fromRecord(), so both kinds of record write the
    // same icon class.
    if (auto shown = action.decoratedActionIcon()) {
        m_actionIcon = KPActionIcon::iconWithFileName(shown->fileName(), shown->type());
        m_actionIcon->setStoreClassName(storedIconClassName);
        m_actionIcon->setForegroundColor(shown->foregroundColor());
        m_actionIcon->setBackgroundColor(shown->backgroundColor());
    }
    if (auto uids = action.decorationAppUIDs()) {
        for (const auto& uid : *uids) {
            if (uid.isString())
                m_decorationAppUIDs.push_back(uid.string());
        }
    }
}

KPSharedFavorite::~KPSharedFavorite() = default;

RefPtr<KPSharedFavorite> KPSharedFavorite::fromRecord(const Value& value)
{
    // The class marker and a string uid are required. A missing icon or app list is accepted and
    // leaves that field empty.
    auto* record = value.as<Dictionary>();
    if (!record || record->get("$class$").string() != storedClassName || !record->get("uid").isString())
        return nullptr;
    auto favorite = make<KPSharedFavorite>();
    favorite->m_uid = record->get("uid").string();
    favorite->m_displayName = record->get("displayName").string();
    favorite->m_weight = static_cast<float>(record->get("weight").doubleValue());
    if (auto* icon = record->get("actionIcon").as<Dictionary>()) {
        favorite->m_actionIcon = KPActionIcon::iconWithFileName(
            icon->get("fileName").string(), static_cast<KPActionIconType>(icon->get("type").intValue()));
        favorite->m_actionIcon->setStoreClassName(storedIconClassName);
        // The colours are nested serialized objects, so they go through the serializer instead of
        // being read as plain values.
        KPSerializer serializer;
        favorite->m_actionIcon->setForegroundColor(serializer.deSerialize(icon->get("foregroundColor")).asRef<Color>());
        favorite->m_actionIcon->setBackgroundColor(serializer.deSerialize(icon->get("backgroundColor")).asRef<Color>());
    }
    if (auto* uids = record->get("decorationAppUIDs").as<Array>()) {
        for (const auto& uid : *uids) {
            if (uid.isString())
                favorite->m_decorationAppUIDs.push_back(uid.string());
        }
    }
    return favorite;
}

String KPSharedFavorite::performURL() const
{
    return format("orvex://%@", { m_uid });
}

RefPtr<Dictionary> KPSharedFavorite::store(const Value& context) const
{
    auto record = Dictionary::create();
    record->set("$class$", storedClassName);
    record->set("uid", m_uid);
    record->set("displayName", m_displayName);
    // The icon key is left out when there is no icon, while the app list is written even when
    // empty.
    if (m_actionIcon)
        record->set("actionIcon", Value(m_actionIcon->store(context)));
    auto uids = Array::create();
    for (const auto& uid : m_decorationAppUIDs)
        uids->append(uid);
    record->set("decorationAppUIDs", Value(uids));
    record->set("weight", KPSerializer::objectForFloatValue(m_weight));
    return record;
}

RefPtr<Object> KPSharedFavorite::clone() const
{
    auto copy = make<KPSharedFavorite>();
    copy->m_uid = m_uid;
    copy->m_displayName = m_displayName;
    // The icon is cloned too, because it is mutable: a loader or colour set on the copy's icon
    // must not reach the original's.
    copy->m_actionIcon = m_actionIcon ? Value(m_actionIcon->clone()).asRef<KPActionIcon>() : nullptr;
    copy->m_decorationAppUIDs = m_decorationAppUIDs;
    copy->m_weight = m_weight;
    return copy;
}
