/*
 * Holds an account's identity and icon, announces its changes of state, and makes its stored form
 * and its copies. The announcement methods only post to the notification centre and change no
 * field; the setters, in turn, post nothing. A kind of account that signs in is expected to call
 * them itself. Saving goes through store, copying through clone and copyInto.
 */
#include "services/KPAccount.h"

#include "model/KPActionIcon.h"
#include "model/KPSerializer.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPAccount,
    b.property<&KPAccount::id, &KPAccount::setId>("id");
    b.property<&KPAccount::displayName, &KPAccount::setDisplayName>("displayName");
    b.property<&KPAccount::displayDescription, &KPAccount::setDisplayDescription>("displayDescription");
    b.property<&KPAccount::actionIcon, &KPAccount::setActionIcon>("actionIcon");
    b.conforms(KPSerializableProtocols::serializable);
    b.conforms(KPSerializableProtocols::cloneable))
// clang-format on

void KPAccount::initWithId(
    const String& id, const String& displayName, const String& displayDescription, RefPtr<KPActionIcon> icon)
{
    m_id = id;
    // The identifier is copied into the name here, so a later setId leaves the shown name as it
    // was. A name emptied through setDisplayName follows the current identifier instead, by way of
    // the getter.
    m_displayName = displayName.isEmpty() ? id : displayName;
    m_displayDescription = displayDescription;
    m_actionIcon = std::move(icon);
}

RefPtr<KPAccount> KPAccount::accountWithId(
    const String& id, const String& displayName, const String& displayDescription, RefPtr<KPActionIcon> icon)
{
    auto account = make<KPAccount>();
    account->initWithId(id, displayName, displayDescription, std::move(icon));
    return account;
}

RefPtr<Dictionary> KPAccount::values() const
{
    // The base has no values, so callers must be ready for null.
    return nullptr;
}

RefPtr<KPActionIcon> KPAccount::actionIcon() const
{
    return m_actionIcon;
}

void KPAccount::setActionIcon(RefPtr<KPActionIcon> icon)
{
    m_actionIcon = std::move(icon);
}

void KPAccount::propertyChanged(const String& name, const Value& value)
{
    // The user info has a single entry whose key is the property's name, so observers look for the
    // name they care about.
    NotificationCenter::defaultCenter().post(
        NOTIFICATION_ACCOUNT_PROPERTY_CHANGE, this, Dictionary::create({ { name, value } }));
}

void KPAccount::operationFailed(const Value& error)
{
    NotificationCenter::defaultCenter().post(
        NOTIFICATION_ACCOUNT_OPERATION_ERROR, this, Dictionary::create({ { "error", error } }));
}

void KPAccount::signedOut()
{
    NotificationCenter::defaultCenter().post(NOTIFICATION_ACCOUNT_SIGNED_OUT, this);
}

void KPAccount::signInFailed(const Value& error)
{
    NotificationCenter::defaultCenter().post(
        NOTIFICATION_ACCOUNT_SIGN_IN_FAILED, this, Dictionary::create({ { "error", error } }));
}

void KPAccount::signedIn()
{
    NotificationCenter::defaultCenter().post(NOTIFICATION_ACCOUNT_SIGNED_IN, this);
}

RefPtr<Dictionary> KPAccount::store(const Value& context) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("id", ValueTraits<String>::toValue(m_id));
    // Written through the getter, so an account with id "a" and an empty name is stored with the
    // display name "a".
    record->set("displayName", ValueTraits<String>::toValue(displayName()));
    // Only a null description is left out; an empty one is still written.
    if (!m_displayDescription.isNull())
        record->set("displayDescription", m_displayDescription);
    record->set("actionIcon", KPSerializer().serialize(m_actionIcon, context));
    return record;
}

void KPAccount::copyInto(KPAccount& copy) const
{
    copy.m_id = m_id;
    copy.m_displayName = m_displayName;
    copy.m_displayDescription = m_displayDescription;
    // The icon is cloned, so changing the copy's icon does not touch this one. The clone's
    // temporary lives to the end of the statement, long enough for the member to take its
    // reference. A clone of another type leaves the copy without an icon.
    copy.m_actionIcon = m_actionIcon ? dynamic_cast<KPActionIcon*>(m_actionIcon->clone().get()) : nullptr;
}

RefPtr<Object> KPAccount::clone() const
{
    // Makes a plain KPAccount. A subclass needs its own clone that makes its own type and calls
    // copyInto for these fields, or the copy loses its kind.
    auto copy = make<KPAccount>();
    copyInto(*copy);
    return copy;
}
