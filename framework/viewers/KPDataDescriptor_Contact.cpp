/*
 * Presents contacts in lists and previews, and makes contact values through the contact picker. A
 * value may be a contact or a holder of one, so the methods that read a value resolve it through
 * contactForData first. Title and subtitle are two halves of one composed list of parts, and
 * previewing shares its test for an unreadable contact with that composition. Creation runs in
 * stages: the access request, the picker, then a delegate call that reports a holder for the
 * picked identifier.
 */
#include "viewers/KPDataDescriptor_Contact.h"

#include "viewers/KPTextViewController.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPContactsSupport.h"
#include "services/KPNavigationController.h"
#include "ui/AlertController.h"
#include "utilities/KPAddress.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPValueHolder.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Contact)

namespace {

// A contact that could not be read (deleted, or no access) has no text at all.
bool isUnreadContact(const KPContact* contact)
{
    // The null test comes first, so callers may pass a contact that did not resolve.
    return !contact || contact->description().isEmpty();
}

String contactIdentifierText(const Value& value, const KPContact* contact)
{
    // The contact's own ID wins; a holder's ID is the fallback, so a holder whose contact did not
    // load can still be identified.
    if (contact && !contact->contactID().isEmpty())
        return contact->contactID();
    if (auto* holder = value.as<KPContactValueHolder>())
        return holder->valueID().description();
    return String::empty();
}

} // namespace

RefPtr<KPContact> KPDataDescriptor_Contact::contactForData(const Value& value)
{
    // A holder's answer is final, even when its contact is null; the value is not then tried as a
    // contact.
    if (auto* holder = value.as<KPContactValueHolder>())
        return holder->contactValue();
    return value.asRef<KPContact>();
}

RefPtr<Array> KPDataDescriptor_Contact::composeTitleAndSubTitleForContact(const Value& value)
{
    RefPtr<KPContact> contact = contactForData(value);
    auto parts = Array::create();
    // An unreadable contact still yields two parts, the ID line and the reason, so both title and
    // subtitle have text.
    if (isUnreadContact(contact.get())) {
        parts->append(format("Contact (ID : %@)", { contactIdentifierText(value, contact.get()) }));
        parts->append("Contacts is either deleted or inaccessible");
        return composeTitleAndSubTitle(*parts, " | ");
    }
    parts->append(contact->description());
    // The organization becomes a part only beside a first or last name; without either, composing
    // goes straight on to the address.
    if (!contact->organization().isEmpty() && (!contact->firstName().isEmpty() || !contact->lastName().isEmpty()))
        parts->append(contact->organization());
    // Only the first address, phone and e-mail address count. A missing or empty list adds
    // nothing, and a first element of another class is skipped without trying the second. A
    // contact described as "Ann Lee" with no organization, no address and two phones gives the
    // name and the first phone.
    if (auto addresses = contact->addresses(); addresses && addresses->count()) {
        if (auto* address = addresses->at(0).as<KPAddress>())
            parts->append(address->composeDescription(false));
    }
    if (auto phones = contact->phones(); phones && phones->count()) {
        if (auto* phone = phones->at(0).as<KPContactPhone>())
            parts->append(phone->composedDescription(false));
    }
    if (auto emails = contact->emails(); emails && emails->count()) {
        if (auto* email = emails->at(0).as<KPContactEmail>())
            parts->append(email->composeDescription(false));
    }
    return composeTitleAndSubTitle(*parts, " | ");
}

const ClassInfo& KPDataDescriptor_Contact::dataClass() const
{
    return KPContact::staticClass();
}

String KPDataDescriptor_Contact::titleForData(const Value& value)
{
    // Nothing is cached: title and subtitle each compose the whole pair and take their half.
    return composeTitleAndSubTitleForContact(value)->at(0).string();
}

String KPDataDescriptor_Contact::subTitleForData(const Value& value)
{
    return composeTitleAndSubTitleForContact(value)->at(1).string();
}

RefPtr<Image> KPDataDescriptor_Contact::thumbnailForData(const Value&)
{
    return KPBundleImage::named("contact");
}

bool KPDataDescriptor_Contact::canPreviewData(const Value& value, const Array* access)
{
    // Access is tested first, so without it the contact is not even resolved.
    return accessGranted(access, contactsAccess) && !isUnreadContact(contactForData(value).get());
}

void KPDataDescriptor_Contact::previewData(const Value& value, const String&, ViewController* parent)
{
    RefPtr<KPContact> contact = contactForData(value);
    // Needed even after canPreviewData, because the contact is resolved afresh here and
    // dereferenced below.
    if (isUnreadContact(contact.get())) {
        if (!parent)
            return;
        String shown = contact ? contact->description() : contactIdentifierText(value, nullptr);
        if (auto alert = UIAlertControllerExtended::alertWithTitle(parent->title(), format("There is no contact found: %@", { shown })))
            parent->presentViewController(alert, true);
        return;
    }
    // The desktop has no contact card: the card's text, read-only.
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(true);
    screen->setTitle(contact->description());
    screen->setText(contact->detailedDescription());
    presentViewController(screen, parent);
}

void KPDataDescriptor_Contact::createData(ViewController* parent)
{
    // The callback holds its own references, so the descriptor and its host stay alive until
    // access is answered.
    RefPtr<KPDataDescriptor_Contact> self(this);
    RefPtr<ViewController> host(parent);
    KPContactsSupport::accessContacts(parent, [self, host] {
        auto picker = KPContactPickerViewController::newInstance();
        picker->setDelegate(self.get());
        // The delegate is set before the picker is shown, and taken back when the picker could not
        // be presented.
        if (!KPNavigationController::presentViewController(picker, host, true))
            picker->setDelegate(nullptr);
    }, {});
}

void KPDataDescriptor_Contact::contactPickerFinished(KPContactPickerViewController&, const String& identifier)
{
    // Returning here keeps a holder with an empty ID from being made.
    if (identifier.isEmpty()) {
        reportCreated(Value());
        return;
    }
    reportCreated(Value(KPValueHolder::holderWithId<KPContactValueHolder>(Value(identifier))));
}

// Membership goes by contact ID, so a holder and a bare contact with the same ID match. Contacts
// without an ID match nothing; otherwise two unrelated ones would compare equal through their
// empty IDs.
bool KPDataDescriptor_Contact::array(const Array& list, const Value& value)
{
    RefPtr<KPContact> contact = contactForData(value);
    if (!contact || contact->contactID().isEmpty())
        return false;
    for (const Value& element : list.items()) {
        RefPtr<KPContact> other = contactForData(element);
        if (other && !other->contactID().isEmpty() && other->contactID() == contact->contactID())
            return true;
    }
    return false;
}
