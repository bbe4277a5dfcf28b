#pragma once

#include "engine/KPTask.h"
#include "viewers/KPTextViewControllerDelegate.h"

namespace Orvex {
class Contact;
}
class KPContact;

// Edit Contact: one contact opened for editing (the desktop has no contact card: its vCard text), saved
// over its own record when confirmed, or added when it is new; the saved contact as a holder.
class KPTask_EditContact final : public KPTask, public KPTextViewControllerDelegate {
    ORVEX_OBJECT(KPTask_EditContact, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    void textViewControllerFinished(KPTextViewController&, bool saved) override;
    Orvex::String textViewControllerCheckText(KPTextViewController&, const Orvex::String&) override;

private:
    void updateContact(KPRuntimeActionContext&, const Orvex::RefPtr<KPContact>&, const Orvex::Value& parent);

    // While the screen is open: the record being edited.
    Orvex::RefPtr<Orvex::Contact> m_record;
};
