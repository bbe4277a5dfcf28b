/*
 * Saves the contacts found in the input to the contact store and outputs value holders for the
 * saved records. perform leaves the contacts access and the run to
 * KPPersonalTaskSupport::performWithContacts, whose callback turns the input into a list for
 * updateContacts. That method collects contacts, takes their store records, saves them in one call
 * and only then builds the output, so a failed save assigns nothing.
 */
#include "tasks/personal/KPTask_UpdateContacts.h"

#include "contacts/ContactStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_UpdateContacts,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Update Contacts", .taskFunctionName = "updateContacts" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue))

KPTaskResult KPTask_UpdateContacts::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    return KPPersonalTaskSupport::performWithContacts(*this, context, [this](KPRuntimeActionContext& run) {
        Value input = valueForInVariable();
        // A single value is wrapped in a list of one, so updateContacts handles just one shape of
        // input.
        RefPtr<Array> values = input.as<Array>() ? RefPtr<Array>(input.as<Array>()) : Array::create({ input });
        updateContacts(run, *values);
    });
}

void KPTask_UpdateContacts::updateContacts(KPRuntimeActionContext& run, const Array& values)
{
    std::vector<RefPtr<KPContact>> contacts;
    // The list may mix contacts and value holders. Other values, and holders that yield no
    // contact, are skipped without failing the task.
    for (const auto& value : values) {
        if (auto* contact = value.as<KPContact>())
            contacts.emplace_back(contact);
        else if (auto* holder = value.as<KPContactValueHolder>(); holder && holder->contactValue())
            contacts.push_back(holder->contactValue());
    }
    // With nothing to save, the store is not touched and no output is assigned; only the mandatory
    // setting decides between failure and success.
    if (contacts.empty()) {
        run.setTaskResult(mandatory() ? KPTaskResult::Failed : KPTaskResult::Success);
        return;
    }
    std::vector<RefPtr<Contact>> records;
    for (const auto& contact : contacts) {
        // Contacts that give no record are left out, so the output can be shorter than the input.
        if (auto record = contact->cnContact())
            records.push_back(std::move(record));
    }
    // One save for all: a failure leaves every contact as it was. A record read from the store is saved
    // over itself, so an edited contact is never added twice.
    String error;
    if (!ContactStore::shared()->save(records, &error)) {
        KPPersonalTaskSupport::failWithMessage(*this, run, format("Failed to update contacts: %@", { error }));
        return;
    }
    auto holders = Array::create();
    // The output is made from the records' identifiers rather than from the input values, so it
    // has the same kind of holder that KPTask_LoadContacts creates.
    for (const auto& record : records)
        holders->append(KPTask_LoadContacts::createValueHolder(record->identifier()));
    setValueForOutVariable(Value(holders));
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_UpdateContacts::accessRequired() const
{
    return KPPersonalTaskSupport::contactsAccess();
}

RefPtr<KPVariableClass> KPTask_UpdateContacts::primaryVariableType() const
{
    return KPPersonalTaskSupport::contactListType();
}

String KPTask_UpdateContacts::descriptionMarkup() const
{
    return format("Update or create %@ contacts and assign result to %@",
        { taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
