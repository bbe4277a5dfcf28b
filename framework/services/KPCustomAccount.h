#pragma once

#include "services/KPAccount.h"
#include <atomic>

namespace Orvex {
class Set;
}
class KPAction;

// An account a user builds with the add-account task. Its properties are texts kept in the keychain
// (the shared secret store), one item per property under "orvex.customAccount[<id>][<name>]", with the
// item "$$propertyList$$" listing the names; nothing of them is in the stored record. Key-value access to
// any name that is not a field reaches these properties, so conditions and tasks read and write them by
// name.
//
// It signs in and out by running the actions the user chose, with the account's identifier as input; a
// run that ends well announces "accountSignedIn" or "accountSignedOut".
//
// Stored as the base record plus "allowAuthentication" and, when set, "signInActionUID",
// "signOutActionUID", "signedInUserProperty", "signedInCondition" and "ownerActionUID".
class KPCustomAccount final : public KPAccount {
    ORVEX_OBJECT(KPCustomAccount, KPAccount)
public:
    static constexpr const char* propertyListName = "$$propertyList$$";

    KPCustomAccount() = default;

    bool allowAuthentication() const override { return m_allowAuthentication; }
    void setAllowAuthentication(bool value) { m_allowAuthentication = value; }
    const Orvex::String& signInActionUID() const { return m_signInActionUID; }
    void setSignInActionUID(Orvex::String value) { m_signInActionUID = std::move(value); }
    const Orvex::String& signOutActionUID() const { return m_signOutActionUID; }
    void setSignOutActionUID(Orvex::String value) { m_signOutActionUID = std::move(value); }
    const Orvex::String& signedInUserProperty() const { return m_signedInUserProperty; }
    void setSignedInUserProperty(Orvex::String value) { m_signedInUserProperty = std::move(value); }
    const Orvex::String& signedInCondition() const { return m_signedInCondition; }
    void setSignedInCondition(Orvex::String value) { m_signedInCondition = std::move(value); }
    // The uid of the action whose Add/Update Account task created the account: only that action changes
    // it without being granted the account and asking.
    const Orvex::String& ownerActionUID() const { return m_ownerActionUID; }
    void setOwnerActionUID(Orvex::String value) { m_ownerActionUID = std::move(value); }

    Orvex::String keyChainPropertyName(const Orvex::String& name) const;
    // The property's text, or null.
    Orvex::String objectForKeyedSubscript(const Orvex::String& name) const;
    // A text stores the property, nil deletes it; any other value is ignored.
    void setObjectForKeyedSubscript(const Orvex::Value&, const Orvex::String& name);
    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;
    void setValueForUndefinedKey(const Orvex::Value&, const Orvex::String& key) override;
    Orvex::RefPtr<Orvex::Set> propertyList() const;
    void setPropertyList(const Orvex::Set&);

    // Deletes every property and the list of names.
    void releaseAccount() override;
    // The condition evaluated on the account when there is one (a condition that does not parse or
    // evaluate counts as not signed in, and is logged), else whether the signed-in user's property holds
    // text.
    bool authenticated() const override;
    Orvex::String signedInUser() const override;
    // The user's action with that short identifier, else with that uid, else a new action from the
    // catalogue's entry with that short identifier or uid; null when none is an action.
    static Orvex::RefPtr<KPAction> actionForUID(const Orvex::String& uid);
    void signIn(Orvex::ViewController* parent) override;
    void signOut(Orvex::ViewController* parent) override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    void perform(bool signingIn, Orvex::ViewController* parent);

    bool m_allowAuthentication { false };
    Orvex::String m_signInActionUID;
    Orvex::String m_signOutActionUID;
    Orvex::String m_signedInUserProperty;
    Orvex::String m_signedInCondition;
    Orvex::String m_ownerActionUID;
    std::atomic<bool> m_releasing { false };
};
