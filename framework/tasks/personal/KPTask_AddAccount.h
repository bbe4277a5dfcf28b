#pragma once

#include "engine/KPTask.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "model/KPActionIcon.h"

class KPCustomAccount;

// Add/Update Account: registers a custom account (name, description, icon, sign-in and sign-out actions,
// signed-in rule) or updates one. Its secrets are never touched here. An account is changed only by the
// action that created it, or by an action granted the account once the person confirms; "Update Existing
// Account" (the base's "alwaysPrompt") allows the update at all.
class KPTask_AddAccount final : public KPTask, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_AddAccount, KPTask)
public:
    static constexpr const char* forceNewAccountVariable = "$forceNewAccountCreation";

    const Orvex::String& accountUID() const { return m_accountUID; }
    void setAccountUID(Orvex::String value) { setField<&KPTask_AddAccount::m_accountUID>(std::move(value)); }
    const Orvex::String& accountDisplayName() const { return m_accountDisplayName; }
    void setAccountDisplayName(Orvex::String value) { setField<&KPTask_AddAccount::m_accountDisplayName>(std::move(value)); }
    const Orvex::String& accountDisplayDescription() const { return m_accountDisplayDescription; }
    void setAccountDisplayDescription(Orvex::String value) { setField<&KPTask_AddAccount::m_accountDisplayDescription>(std::move(value)); }
    const Orvex::RefPtr<KPActionIcon>& accountActionIcon() const { return m_accountActionIcon; }
    void setAccountActionIcon(Orvex::RefPtr<KPActionIcon> value) { setField<&KPTask_AddAccount::m_accountActionIcon>(std::move(value)); }
    bool accountAllowAuthentication() const { return m_accountAllowAuthentication; }
    void setAccountAllowAuthentication(bool value) { setField<&KPTask_AddAccount::m_accountAllowAuthentication>(value); }
    const Orvex::String& accountSignInActionUID() const { return m_accountSignInActionUID; }
    void setAccountSignInActionUID(Orvex::String value) { setField<&KPTask_AddAccount::m_accountSignInActionUID>(std::move(value)); }
    const Orvex::String& accountSignInActionTitle() const { return m_accountSignInActionTitle; }
    void setAccountSignInActionTitle(Orvex::String value) { setField<&KPTask_AddAccount::m_accountSignInActionTitle>(std::move(value)); }
    const Orvex::String& accountSignOutActionUID() const { return m_accountSignOutActionUID; }
    void setAccountSignOutActionUID(Orvex::String value) { setField<&KPTask_AddAccount::m_accountSignOutActionUID>(std::move(value)); }
    const Orvex::String& accountSignOutActionTitle() const { return m_accountSignOutActionTitle; }
    void setAccountSignOutActionTitle(Orvex::String value) { setField<&KPTask_AddAccount::m_accountSignOutActionTitle>(std::move(value)); }
    const Orvex::String& accountSignedInUser() const { return m_accountSignedInUser; }
    void setAccountSignedInUser(Orvex::String value) { setField<&KPTask_AddAccount::m_accountSignedInUser>(std::move(value)); }
    const Orvex::String& accountSignedInCondition() const { return m_accountSignedInCondition; }
    void setAccountSignedInCondition(Orvex::String value) { setField<&KPTask_AddAccount::m_accountSignedInCondition>(std::move(value)); }
    // "Update Existing Account".
    bool updateExistingAccount() const { return alwaysPrompt(); }

    // The grey cloud glyph that accounts show without an icon of their own.
    static Orvex::RefPtr<KPActionIcon> defaultActionIcon();

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isValid() const override { return KPTask::isValid() && !m_accountUID.isEmpty(); }
    Orvex::String descriptionMarkup() const override;
    void obtainPropertyDescriptors() override;

    // While the form is open, "Allow Authentication" makes the sign-in and sign-out actions and the
    // signed-in user mandatory, and clearing it makes them optional again.
    // The sign-in and sign-out rows' buttons open the favorites chooser.
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object*, KPPropertyDescriptor&, Orvex::Object*) override;
    void propertyEditorPropertyValueChanged(
        KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value& value, Orvex::Object* editor) override;

private:
    // Whether this run may change an account another action may have made.
    bool mayUpdate(KPRuntimeActionContext&, const KPCustomAccount&);
    void applySettings(KPCustomAccount&) const;

    Orvex::String m_accountUID;
    Orvex::String m_accountDisplayName;
    Orvex::String m_accountDisplayDescription;
    Orvex::RefPtr<KPActionIcon> m_accountActionIcon;
    bool m_accountAllowAuthentication { false };
    Orvex::String m_accountSignInActionUID;
    Orvex::String m_accountSignInActionTitle;
    Orvex::String m_accountSignOutActionUID;
    Orvex::String m_accountSignOutActionTitle;
    Orvex::String m_accountSignedInUser;
    Orvex::String m_accountSignedInCondition;
};
