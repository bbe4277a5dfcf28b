#pragma once

#include "viewers/KPContactPickerViewController.h"
#include "viewers/KPDataDescriptor.h"

class KPContact;

// Contacts (type 2): titled by the contact's name over its organization, first address, phone and
// e-mail address. Needs the Contacts access kind (2). Previewed as the contact's card text; made by
// picking a contact of the store.
class KPDataDescriptor_Contact final : public KPDataDescriptor, public KPContactPickerViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_Contact, KPDataDescriptor)
public:
    KPDataDescriptor_Contact() = default;

    static constexpr int64_t contactsAccess = 2;

    // A holder's loaded contact, a contact itself, else null.
    static Orvex::RefPtr<KPContact> contactForData(const Orvex::Value&);
    // Title and, when there are further parts, the subtitle (joined by " | ").
    static Orvex::RefPtr<Orvex::Array> composeTitleAndSubTitleForContact(const Orvex::Value&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array* access) override { return accessGranted(access, contactsAccess); }
    // Asks for access to the contacts, then shows the contact picker; the pick is reported as a
    // contact holder, a cancel as nil. A refused access reports nothing.
    void createData(Orvex::ViewController* parent) override;
    void contactPickerFinished(KPContactPickerViewController&, const Orvex::String& identifier) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override;
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
    bool array(const Orvex::Array&, const Orvex::Value&) override;
};
