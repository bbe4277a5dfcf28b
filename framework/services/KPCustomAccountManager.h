#pragma once

#include "services/KPAccountManager.h"

namespace Orvex {
class SecretStore;
class UserDefaults;
} // namespace Orvex

inline constexpr const char* KEYCHAIN_ACCESS_GROUP = "Q7M4RZP1HD.com.61lanterns.Orvex";

// The custom accounts of every executable: the list lives in the suite
// "group.61lanterns.orvex.customAccounts" under "customAccounts" (the serializer's property-list form), their
// properties in the shared keychain. Adding or removing an account saves the list; changing an account's
// fields saves nothing until `save`.
class KPCustomAccountManager final : public KPAccountManager {
    ORVEX_OBJECT(KPCustomAccountManager, KPAccountManager)
public:
    static constexpr const char* suiteName = "group.61lanterns.orvex.customAccounts";
    static constexpr const char* accountsKey = "customAccounts";

    KPCustomAccountManager() = default;
    // The process's manager, made and loaded on first use.
    static Orvex::RefPtr<KPCustomAccountManager> customInstance();
    static Orvex::RefPtr<Orvex::UserDefaults> userDefaults();

    void load();
    bool save();
    bool addAccount(const Orvex::RefPtr<KPAccount>&) override;
    void removeAccount(const Orvex::RefPtr<KPAccount>&) override;

    // The keychain of the access group: the user's secret store (0600, shared by every executable).
    static Orvex::RefPtr<Orvex::SecretStore> keychain();
    static Orvex::String getKeychainString(const Orvex::String& key);
    // Null deletes the item. Answers whether the keychain kept the change.
    static bool setKeychainString(const Orvex::String&, const Orvex::String& key);
};
