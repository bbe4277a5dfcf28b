/*
 * Keeps the list of accounts in a defaults suite and gives accounts their access to the secret
 * store. The shared manager reads the list once, when it is first asked for, and writes the whole
 * list again after each change. Account records and secrets go to separate places: the suite holds
 * only the serialized accounts.
 */
#include "services/KPCustomAccountManager.h"

#include "defaults/UserDefaults.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "secrets/FileSecretStore.h"
#include "services/KPAccount.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCustomAccountManager)

RefPtr<KPCustomAccountManager> KPCustomAccountManager::customInstance()
{
    // Loading runs inside the static's initializer, so other threads wait until the accounts are
    // in. Nothing called from load() may ask for customInstance(), as the initializer would then
    // re-enter itself.
    static const RefPtr<KPCustomAccountManager> shared = [] {
        auto manager = make<KPCustomAccountManager>();
        manager->load();
        return manager;
    }();
    return shared;
}

RefPtr<UserDefaults> KPCustomAccountManager::userDefaults()
{
    return UserDefaults::suite(suiteName);
}

void KPCustomAccountManager::load()
{
    auto suite = userDefaults();
    Value stored = suite ? suite->objectForKey(accountsKey) : Value();
    if (!stored)
        return;
    try {
        // The whole list is decoded before any account is added, so a decoding error is logged and
        // leaves the manager without stored accounts.
        Value accounts = KPSerializer().deSerialize(stored);
        // A stored value that is not an array counts as an empty list, and elements that are not
        // accounts are skipped.
        for (const auto& element : accounts.asArray() ? accounts.asArray()->items() : std::vector<Value>()) {
            if (auto* account = element.as<KPAccount>())
                addAccount(account);
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}

bool KPCustomAccountManager::save()
{
    auto list = Array::create();
    for (const auto& account : accounts())
        list->append(account);
    auto suite = userDefaults();
    return suite && suite->setObject(KPSerializer().serialize(list, {}), accountsKey);
}

bool KPCustomAccountManager::addAccount(const RefPtr<KPAccount>& account)
{
    // An account the base class refuses changes nothing, so nothing is written.
    if (!KPAccountManager::addAccount(account))
        return false;
    save();
    return true;
}

void KPCustomAccountManager::removeAccount(const RefPtr<KPAccount>& account)
{
    // Removal comes first because save() writes whatever accounts() holds at that moment.
    KPAccountManager::removeAccount(account);
    save();
}

RefPtr<SecretStore> KPCustomAccountManager::keychain()
{
    return FileSecretStore::standard();
}

String KPCustomAccountManager::getKeychainString(const String& key)
{
    return keychain()->secretForKey(key);
}

bool KPCustomAccountManager::setKeychainString(const String& text, const String& key)
{
    return keychain()->setSecret(text, key);
}
