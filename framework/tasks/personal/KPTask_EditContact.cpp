/*
 * Opens one contact as vCard text on a text screen and saves the confirmed text to the contact
 * store. The run enters at perform, and updateContact presents the screen on the main thread and
 * then blocks in wait(). The screen answers through the delegate methods: one checks the text, the
 * other saves it, sets the task result and calls resume() to end the wait. Both sides share
 * m_record, which must stay set until the wait is over.
 */
#include "tasks/personal/KPTask_EditContact.h"

#include "contacts/ContactStore.h"
#include "contacts/VCard.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "services/KPNavigationController.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "viewers/KPTextViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_EditContact,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Edit Contact", .taskFunctionName = "editContact" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue))

namespace {

// A list counts by its first element only: [a, b] gives a, and an empty list gives null, as does a
// value of another kind.
RefPtr<KPContact> contactOfValue(const Value& input)
{
    Value value = input;
    // The list is taken from input, not from the copy, so that assigning to value cannot release
    // the list while it is being read.
    if (auto* list = input.as<Array>())
        value = list->count() ? list->at(0) : Value();
    if (auto* contact = value.as<KPContact>())
        return contact;
    if (auto* holder = value.as<KPContactValueHolder>())
        return holder->contactValue();
    return nullptr;
}

} // namespace

KPTaskResult KPTask_EditContact::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    keepRunContext(context);
    return KPPersonalTaskSupport::performWithContacts(*this, context, [this, parent](KPRuntimeActionContext& run) {
        updateContact(run, contactOfValue(valueForInVariable()), parent);
    });
}

void KPTask_EditContact::updateContact(KPRuntimeActionContext& run, const RefPtr<KPContact>& contact, const Value& parent)
{
    // Without a contact only a mandatory task fails; otherwise the run goes on with success and
    // the out variable is not set here.
    if (!contact) {
        run.setTaskResult(mandatory() ? KPTaskResult::Failed : KPTaskResult::Success);
        return;
    }
    m_record = contact->cnContact();
    if (!m_record) {
        // The stored contact is gone: say so, then go on with a failure rather than wait for nothing.
        KPPersonalTaskSupport::failWithMessage(*this, run, format("There is no contact found: %@", { contact->description() }));
        return;
    }
    // Stays false both when no message can be shown and when the presentation is refused, so that
    // wait() is reached only with a screen that can end it.
    bool presented = false;
    if (canShowMessage()) {
        RefPtr<KPTask_EditContact> protectedThis(this);
        // The block may use the locals by reference because this call returns only after the block
        // has run.
        RunLoop::performOnMainAndWait([&, protectedThis] {
            auto screen = KPTextViewController::newInstance();
            screen->setTitle(contact->contactID().isEmpty() ? String("New Contact") : contact->fullName());
            screen->setIsNew(true);
            screen->setDoneButtonTitle("Done");
            screen->setText(String::fromUTF8(VCard::serialize(*m_record)));
            screen->setDelegate(this);
            presented = KPNavigationController::presentViewController(screen, parent.asRef<ViewController>(), true);
            if (!presented)
                screen->setDelegate(nullptr);
        });
    }
    if (!presented) {
        m_record = nullptr;
        run.setFailMessage("Unable to edit the contact: no screen can show it.");
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    // textViewControllerFinished has set the task result by the time this returns. It also reads
    // m_record, so the field is cleared only afterwards.
    wait();
    m_record = nullptr;
}

String KPTask_EditContact::textViewControllerCheckText(KPTextViewController&, const String& text)
{
    std::string utf8 = text.utf8();
    if (VCard::parse(utf8).size() != 1)
        return "The text is not one contact card.";
    return {};
}

// Every path must reach resume(), even a cancelled edit or a missing run context, since
// updateContact is still blocked in wait().
void KPTask_EditContact::textViewControllerFinished(KPTextViewController& screen, bool saved)
{
    screen.setDelegate(nullptr);
    auto* run = runtimeContext().get();
    if (run && !saved) {
        run->setTaskResult(KPTaskResult::Cancelled);
    } else if (run) {
        std::string utf8 = screen.text().utf8();
        auto cards = VCard::parse(utf8);
        // The text is parsed and counted again here, because front() must not be called on an
        // empty list.
        RefPtr<Contact> edited = cards.size() == 1 ? cards.front() : nullptr;
        String error;
        // The parsed card takes the identifier of the opened record, so that the save goes to that
        // record and not to one named by the text.
        if (edited && m_record)
            edited->setIdentifier(m_record->identifier());
        // Without a card save is not called and error stays empty, which is when the message falls
        // back to "not a contact card".
        if (!edited || !ContactStore::shared()->save(*edited, &error)) {
            run->setFailMessage(format("Failed to update contacts: %@", { error.isEmpty() ? String("not a contact card") : error }));
            run->setTaskResult(KPTaskResult::Failed);
        } else {
            setValueForOutVariable(KPTask_LoadContacts::createValueHolder(edited->identifier()));
            run->setTaskResult(KPTaskResult::Success);
        }
    }
    resume();
}

RefPtr<Set> KPTask_EditContact::accessRequired() const
{
    return KPPersonalTaskSupport::contactsAccess();
}

RefPtr<KPVariableClass> KPTask_EditContact::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPContact::staticClass());
}

String KPTask_EditContact::descriptionMarkup() const
{
    return format("Edit a %@ contact and assign result to %@",
        { taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
