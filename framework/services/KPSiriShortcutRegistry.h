#pragma once

#include "runtime/Object.h"
#include <vector>

namespace Orvex {
class UserDefaults;
}

// Which system shortcut (by its UUID text) was made for which shortcut of an action, kept in the
// suite "group.61lanterns.orvex.siriShortcuts": one dictionary per action under
// "voiceShortcutsForAction:<uid>", from a key the caller chooses to the UUID text. Voice and donated
// shortcuts share the action's one dictionary. Light: made per use, its state lives in the suite.
class KPSiriShortcutRegistry final : public Orvex::Object {
    ORVEX_OBJECT(KPSiriShortcutRegistry, Orvex::Object)
public:
    static constexpr const char* suiteName = "group.61lanterns.orvex.siriShortcuts";
    static constexpr const char* voiceShortcutsDomain = "voiceShortcuts";
    static constexpr const char* donatedShortcutsDomain = "donatedShortcuts";

    KPSiriShortcutRegistry() = default;
    KPSiriShortcutRegistry(Orvex::String actionUID, Orvex::String domain);
    static Orvex::RefPtr<KPSiriShortcutRegistry> voiceShortcutRegistryWithActionUID(const Orvex::String&);
    static Orvex::RefPtr<KPSiriShortcutRegistry> donatedShortcutRegistryWithActionUID(const Orvex::String&);

    const Orvex::String& actionUID() const { return m_actionUID; }
    const Orvex::String& domain() const { return m_domain; }
    // The suite key of the action's dictionary.
    Orvex::String storageKey() const;

    void registerShortcut(const Orvex::String& key, const Orvex::String& shortcutUID);
    // Null when the key holds nothing.
    Orvex::String shortcutUID(const Orvex::String& key);
    std::vector<Orvex::String> shortcutUIDs();
    // Removing the last key removes the action's dictionary.
    void unregisterShortcut(const Orvex::String& key);
    void unregisterAllShortcuts();

private:
    Orvex::UserDefaults& suite();

    Orvex::String m_actionUID;
    Orvex::String m_domain;
    Orvex::RefPtr<Orvex::UserDefaults> m_suite;
};
