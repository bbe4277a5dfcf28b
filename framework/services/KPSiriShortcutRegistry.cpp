/*
 * Reads and writes an action's shortcut dictionary directly in the defaults suite, holding no copy
 * of it, so separate registries for one action work on the same entries. Registering and
 * unregistering a key alter a copy of the stored dictionary and write it back inside a
 * transaction, while lookups read it without one.
 */
#include "services/KPSiriShortcutRegistry.h"

#include "defaults/UserDefaults.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSiriShortcutRegistry)

KPSiriShortcutRegistry::KPSiriShortcutRegistry(String actionUID, String domain)
    : m_actionUID(std::move(actionUID))
    , m_domain(std::move(domain))
{
}

RefPtr<KPSiriShortcutRegistry> KPSiriShortcutRegistry::voiceShortcutRegistryWithActionUID(const String& uid)
{
    return make<KPSiriShortcutRegistry>(uid, voiceShortcutsDomain);
}

RefPtr<KPSiriShortcutRegistry> KPSiriShortcutRegistry::donatedShortcutRegistryWithActionUID(const String& uid)
{
    return make<KPSiriShortcutRegistry>(uid, donatedShortcutsDomain);
}

String KPSiriShortcutRegistry::storageKey() const
{
    // The domain is left out: for the action "A1" both factories lead to
    // "voiceShortcutsForAction:A1".
    return String("voiceShortcutsForAction:") + m_actionUID;
}

UserDefaults& KPSiriShortcutRegistry::suite()
{
    if (!m_suite)
        m_suite = UserDefaults::suite(suiteName);
    return *m_suite;
}

void KPSiriShortcutRegistry::registerShortcut(const String& key, const String& shortcutUID)
{
    UserDefaults& defaults = suite();
    // Read, change and write under one transaction, so that another process's key is not lost.
    defaults.performTransaction([&] {
        RefPtr<Dictionary> stored = defaults.dictionaryForKey(storageKey());
        // The first registration starts from an empty dictionary; a key already present gets the
        // new UID in place of the old.
        RefPtr<Dictionary> shortcuts = stored ? stored->mutableCopy() : Dictionary::create();
        shortcuts->set(key, shortcutUID);
        defaults.setObject(Value(shortcuts), storageKey());
    });
}

String KPSiriShortcutRegistry::shortcutUID(const String& key)
{
    RefPtr<Dictionary> stored = suite().dictionaryForKey(storageKey());
    // A stored value that is not a string counts as no entry.
    Value value = stored ? stored->get(key) : Value();
    return value.isString() ? value.string() : String();
}

std::vector<String> KPSiriShortcutRegistry::shortcutUIDs()
{
    std::vector<String> uids;
    if (RefPtr<Dictionary> stored = suite().dictionaryForKey(storageKey())) {
        // Two keys with the same UID yield it twice.
        for (const auto& [key, value] : *stored) {
            if (value.isString())
                uids.push_back(value.string());
        }
    }
    return uids;
}

void KPSiriShortcutRegistry::unregisterShortcut(const String& key)
{
    UserDefaults& defaults = suite();
    defaults.performTransaction([&] {
        RefPtr<Dictionary> stored = defaults.dictionaryForKey(storageKey());
        if (!stored)
            return;
        RefPtr<Dictionary> shortcuts = stored->mutableCopy();
        shortcuts->remove(key);
        // With keys a and b stored, removing a writes back b alone; removing b then drops the
        // whole entry.
        if (shortcuts->count())
            defaults.setObject(Value(shortcuts), storageKey());
        else
            defaults.removeObjectForKey(storageKey());
    });
}

void KPSiriShortcutRegistry::unregisterAllShortcuts()
{
    // Clears voice and donated shortcuts alike, whichever factory made this registry.
    suite().removeObjectForKey(storageKey());
}
