/*
 * Writes the contacts of the task's input as a single vCard text into the out variable. The run
 * context is kept first, then exportContacts runs inside performWithContacts, collects the records
 * and reports its outcome through the run.
 */
#include "tasks/personal/KPTask_ExportVCard.h"

#include "contacts/VCard.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ExportVCard,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Export vCard", .taskFunctionName = "exportVCard" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue))

KPTaskResult KPTask_ExportVCard::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    return KPPersonalTaskSupport::performWithContacts(
        *this, context, [this](KPRuntimeActionContext& run) { exportContacts(run); });
}

void KPTask_ExportVCard::exportContacts(KPRuntimeActionContext& run)
{
    Value input = valueForInVariable();
    // A single value is wrapped in a list of one, so that the loop below serves both forms of
    // input.
    RefPtr<Array> values = input.as<Array>() ? RefPtr<Array>(input.as<Array>()) : Array::create({ input });
    std::vector<RefPtr<Contact>> records;
    for (const auto& value : *values) {
        RefPtr<KPContact> contact = value.as<KPContact>();
        if (auto* holder = value.as<KPContactValueHolder>())
            contact = holder->contactValue();
        // Values that are not contacts, and contacts without a record, are skipped without an
        // error: three values of which one has no record give a text of two cards.
        if (auto record = contact ? contact->cnContact() : nullptr)
            records.push_back(std::move(record));
    }
    // With nothing to export a mandatory task fails and leaves the out variable alone; any other
    // task sets it to an empty value and succeeds.
    if (records.empty()) {
        if (mandatory()) {
            run.setTaskResult(KPTaskResult::Failed);
            return;
        }
        setValueForOutVariable(Value());
        run.setTaskResult(KPTaskResult::Success);
        return;
    }
    setValueForOutVariable(Value(String(VCard::serialize(records))));
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_ExportVCard::accessRequired() const
{
    return KPPersonalTaskSupport::contactsAccess();
}

String KPTask_ExportVCard::descriptionMarkup() const
{
    return format("Export %@ contacts to vCard and assign result to %@",
        { taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
