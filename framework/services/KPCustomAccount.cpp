/*
 * Keeps an account's free-form properties as separate keychain items, and signs in or out by
 * queueing an action the user picked. Reads and writes of unknown keys are routed to those items,
 * and each write also updates a stored list of names, the only record of which items exist.
 * Signing in looks the action up, queues it and announces the outcome from the completion. The
 * account's own fields travel through store() and clone() instead, so a new field has to be added
 * to both.
 */
#include "services/KPCustomAccount.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegateCompletion.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "model/KPActionIcon.h"
#include "predicate/Predicate.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "runtime/WeakPtr.h"
#include "services/KPCustomAccountManager.h"
#include "ui/AlertController.h"
#include "ui/ViewController.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPCustomAccount,
    b.property<&KPCustomAccount::allowAuthentication, &KPCustomAccount::setAllowAuthentication>("allowAuthentication");
    b.property<&KPCustomAccount::signInActionUID, &KPCustomAccount::setSignInActionUID>("signInActionUID");
    b.property<&KPCustomAccount::signOutActionUID, &KPCustomAccount::setSignOutActionUID>("signOutActionUID");
    b.property<&KPCustomAccount::signedInUserProperty, &KPCustomAccount::setSignedInUserProperty>("signedInUserProperty");
    b.property<&KPCustomAccount::signedInCondition, &KPCustomAccount::setSignedInCondition>("signedInCondition");
    b.property<&KPCustomAccount::ownerActionUID, &KPCustomAccount::setOwnerActionUID>("ownerActionUID"))
// clang-format on

String KPCustomAccount::keyChainPropertyName(const String& name) const
{
    // An account with id "42" keeps its property "token" under "orvex.customAccount[42][token]".
    // The id is read at each call, so items written under one id are not found after it changes.
    return format("orvex.customAccount[%@][%@]", { id(), name });
}

String KPCustomAccount::objectForKeyedSubscript(const String& name) const
{
    return KPCustomAccountManager::getKeychainString(keyChainPropertyName(name));
}

void KPCustomAccount::setObjectForKeyedSubscript(const Value& value, const String& name)
{
    if (value && !value.isString())
        return;
    String text = value ? value.string() : String();
    KPCustomAccountManager::setKeychainString(text, keyChainPropertyName(name));
    // Writing the list of names comes back through this method, so without the name test the two
    // would call each other endlessly. During a release the list is left alone, as it is deleted
    // as a whole at the end.
    if (m_releasing || name == propertyListName)
        return;
    // The list is read afresh, changed and written back on each write. Being a set, it holds a
    // name once however often the property is overwritten.
    auto names = propertyList();
    if (text.isNull())
        names->remove(name);
    else
        names->add(name);
    setPropertyList(*names);
}

Value KPCustomAccount::valueForUndefinedKey(const String& key) const
{
    String text = objectForKeyedSubscript(key);
    // Only a missing property gives a null value; one stored as empty text comes back as text.
    return text.isNull() ? Value() : Value(text);
}

void KPCustomAccount::setValueForUndefinedKey(const Value& value, const String& key)
{
    setObjectForKeyedSubscript(value, key);
}

RefPtr<Set> KPCustomAccount::propertyList() const
{
    auto names = Set::create();
    String joined = objectForKeyedSubscript(propertyListName);
    if (joined.isEmpty())
        return names;
    // The comma is the separator, so a property name must not contain one. Empty pieces are
    // skipped.
    for (const auto& name : joined.split(",")) {
        if (!name.isEmpty())
            names->add(name);
    }
    return names;
}

void KPCustomAccount::setPropertyList(const Set& names)
{
    String joined;
    // The names "user" and "token" are stored as "user,token" or "token,user", as the set orders
    // them. A null joined text marks the first name, which gets no comma before it.
    for (const auto& name : names.items())
        joined = joined.isNull() ? name.string() : joined + "," + name.string();
    // An empty set deletes the item instead of storing empty text, so removing the last property
    // leaves no list behind.
    setObjectForKeyedSubscript(joined.isEmpty() ? Value() : Value(joined), propertyListName);
}

void KPCustomAccount::releaseAccount()
{
    // Raised before the first deletion, so that setObjectForKeyedSubscript does not rewrite the
    // list for every name removed.
    m_releasing = true;
    auto names = propertyList();
    if (!names->items().empty()) {
        for (const auto& name : names->items())
            setObjectForKeyedSubscript(Value(), name.string());
        // The list goes last because the items can be found only through it: if the loop stops
        // early, the names are still there for another release.
        setObjectForKeyedSubscript(Value(), propertyListName);
    }
    m_releasing = false;
}

String KPCustomAccount::signedInUser() const
{
    return m_signedInUserProperty.isEmpty() ? String() : objectForKeyedSubscript(m_signedInUserProperty);
}

bool KPCustomAccount::authenticated() const
{
    // A condition, when set, decides alone; the signed-in user's property is consulted only
    // without one.
    if (m_signedInCondition.isEmpty())
        return !signedInUser().isEmpty();
    try {
        // The cast only satisfies Value, which takes a non-const object. Names in the condition
        // that are not fields reach the keychain through valueForUndefinedKey.
        return Predicate::parse(m_signedInCondition)->evaluate(Value(const_cast<KPCustomAccount*>(this)));
    } catch (const Exception& exception) {
        Log::write("The sign-in condition of account '%@' does not hold: %@", { id(), exception.reason() });
        return false;
    }
}

RefPtr<KPAction> KPCustomAccount::actionForUID(const String& uid)
{
    if (uid.isEmpty())
        return nullptr;
    auto store = KPActionDataSource::dataSource();
    RefPtr<Object> found = store->actionByShortUID(uid);
    if (!found)
        found = store->actionByUID(uid);
    if (!found) {
        auto directory = KPActionDirectory::actionDirectory();
        auto entry = directory->actionDirectoryEntryForShortUID(uid);
        if (!entry)
            entry = directory->actionDirectoryEntryForUID(uid);
        // The catalogue's action is cloned, so the caller gets an object of its own and not the
        // one the entry holds.
        if (entry && entry->action())
            found = entry->action()->clone();
    }
    // Something found that is not an action gives null here, without a further search. The result
    // takes its own reference before the local one is dropped.
    return dynamic_cast<KPAction*>(found.get());
}

void KPCustomAccount::signIn(ViewController* parent)
{
    perform(true, parent);
}

void KPCustomAccount::signOut(ViewController* parent)
{
    perform(false, parent);
}

void KPCustomAccount::perform(bool signingIn, ViewController* parent)
{
    auto action = actionForUID(signingIn ? m_signInActionUID : m_signOutActionUID);
    if (!action) {
        String title = displayName();
        String message = signingIn ? "Unable to find sign-in action" : "Unable to find sign-out action";
        // The block copies the two texts and not the account, so it can run later even if the
        // account is gone.
        RunLoop::main().post([title, message] { UIAlertControllerExtended::showWithTitle(title, message); });
        return;
    }
    auto arguments = Dictionary::create({ { "orvex-ask", "NO" }, { "action_in", id() } });
    // Each run knows which way it signs, so that a sign-out that ends well announces a sign-out.
    WeakPtr<KPCustomAccount> weakThis(this);
    // The run may outlast the account, hence the weak reference. Any result other than 0 announces
    // nothing.
    auto ended = KPActionPerformerDelegateCompletion::completion([weakThis, signingIn](int64_t result) {
        auto account = weakThis.strongRef();
        if (!account || result != 0)
            return;
        if (signingIn)
            account->signedIn();
        else
            account->signedOut();
    });
    KPActionPerformer::actionPerformer()->queueAction(action, arguments, parent, ended);
}

RefPtr<Dictionary> KPCustomAccount::store(const Value& context) const
{
    auto record = KPAccount::store(context);
    record->set("allowAuthentication", m_allowAuthentication);
    for (const auto& [key, value] :
        { std::pair { "signInActionUID", &m_signInActionUID }, std::pair { "signOutActionUID", &m_signOutActionUID },
            std::pair { "signedInUserProperty", &m_signedInUserProperty },
            std::pair { "signedInCondition", &m_signedInCondition }, std::pair { "ownerActionUID", &m_ownerActionUID } }) {
        // Empty texts are left out, so a reader must take a missing key as empty; the flag above
        // is written even when false.
        if (!value->isEmpty())
            record->set(key, *value);
    }
    return record;
}

RefPtr<Object> KPCustomAccount::clone() const
{
    auto copy = make<KPCustomAccount>();
    // The base class copies its own fields. Keychain items are not duplicated: a copy with the
    // same id reads and writes the same items as this account.
    copyInto(*copy);
    copy->m_allowAuthentication = m_allowAuthentication;
    copy->m_signInActionUID = m_signInActionUID;
    copy->m_signOutActionUID = m_signOutActionUID;
    copy->m_signedInUserProperty = m_signedInUserProperty;
    copy->m_signedInCondition = m_signedInCondition;
    copy->m_ownerActionUID = m_ownerActionUID;
    return copy;
}
