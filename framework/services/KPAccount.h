#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"

namespace Orvex {
class URL;
class ViewController;
} // namespace Orvex
class KPActionIcon;

inline constexpr const char* NOTIFICATION_ACCOUNT_SIGNED_IN = "accountSignedIn";
inline constexpr const char* NOTIFICATION_ACCOUNT_SIGNED_OUT = "accountSignedOut";
inline constexpr const char* NOTIFICATION_ACCOUNT_SIGN_IN_FAILED = "accountSignInFailed";
inline constexpr const char* NOTIFICATION_ACCOUNT_OPERATION_ERROR = "accountOperationError";
inline constexpr const char* NOTIFICATION_ACCOUNT_PROPERTY_CHANGE = "accountPropertyChange";

// A named set of credentials and properties that actions use, found by its identifier. The base class
// neither signs in nor holds values; kinds of accounts override what they support. Announcements go to
// the default notification centre with the account as object.
//
// Stored as "$class$", "id", "displayName", "displayDescription" (when present) and "actionIcon".
class KPAccount : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPAccount, Orvex::Object)
public:
    KPAccount() = default;
    // An empty display name shows the identifier.
    void initWithId(const Orvex::String& id, const Orvex::String& displayName, const Orvex::String& displayDescription,
        Orvex::RefPtr<KPActionIcon>);
    static Orvex::RefPtr<KPAccount> accountWithId(const Orvex::String& id, const Orvex::String& displayName,
        const Orvex::String& displayDescription, Orvex::RefPtr<KPActionIcon>);

    const Orvex::String& id() const { return m_id; }
    void setId(Orvex::String value) { m_id = std::move(value); }
    Orvex::String displayName() const { return m_displayName.isEmpty() ? m_id : m_displayName; }
    void setDisplayName(Orvex::String value) { m_displayName = std::move(value); }
    const Orvex::String& displayDescription() const { return m_displayDescription; }
    void setDisplayDescription(Orvex::String value) { m_displayDescription = std::move(value); }
    Orvex::RefPtr<KPActionIcon> actionIcon() const;
    void setActionIcon(Orvex::RefPtr<KPActionIcon>);

    virtual bool allowAuthentication() const { return false; }
    virtual void signIn(Orvex::ViewController* parent) { }
    virtual void signOut(Orvex::ViewController* parent) { }
    virtual bool authenticated() const { return false; }
    virtual Orvex::String signedInUser() const { return {}; }
    virtual Orvex::RefPtr<Orvex::Dictionary> values() const;
    virtual void updateValues(const Orvex::RefPtr<Orvex::Dictionary>&) { }
    // Deletes what the account keeps outside its record; its manager calls it when removing it.
    virtual void releaseAccount() { }
    virtual bool handleOpenURL(const Orvex::URL*) { return false; }
    virtual void prepare() { }

    void propertyChanged(const Orvex::String& name, const Orvex::Value& value);
    void operationFailed(const Orvex::Value& error);
    void signedOut();
    void signInFailed(const Orvex::Value& error);
    void signedIn();

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

protected:
    void copyInto(KPAccount&) const;

private:
    Orvex::String m_id;
    Orvex::String m_displayName;
    Orvex::String m_displayDescription;
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
};
