#pragma once

#include "model/KPPhotoActionIcon.h"

class KPCustomActionIcon;

// The photo of a contact found among the owning action's variables (kind 2). The variable is not
// stored: after loading, the icon finds its contact again by scanning the action's variables.
// Contacts are recognised and their photos read through KPContactPhotoProvider.
class KPContactActionIcon final : public KPPhotoActionIcon {
    ORVEX_OBJECT(KPContactActionIcon, KPPhotoActionIcon)
public:
    KPContactActionIcon();
    static Orvex::RefPtr<KPContactActionIcon> entryWithVariable(
        const Orvex::String& variable, float scale, Orvex::Point offset);

    // The name of the variable that holds the contact; empty until one was found.
    Orvex::String variable() const;
    void setVariable(Orvex::String);
    // The contact found for the action, kept once found.
    Orvex::Value contact() const;
    void setContact(Orvex::Value);

    Orvex::String displayName() const override;
    // The description of the contact found, or null.
    Orvex::String title() const override;
    // The photo of the contact (found once, then kept).
    Orvex::RefPtr<Orvex::Image> imageForAction(const Orvex::Value& action) override;
    // The contact among the action's variables: the named variable's, or the first variable holding
    // one, whose name is then kept. The action is an action (its "actionContext") or a context.
    Orvex::Value contactForAction(const Orvex::Value& action);

    // The male glyph in white on blue, standing in where no contact can be shown.
    Orvex::RefPtr<KPActionIcon> emptyActionIcon() const override;
    static Orvex::RefPtr<KPCustomActionIcon> emptyContactActionIcon();

    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    Orvex::String m_variable;
    Orvex::Value m_contact;
};
