/*
 * Lists the contacts of the store as value holders, keeps those that match a filter and cuts the
 * list to a maximum. Control goes from perform, which gets access and shows the progress, to
 * findContacts, which does the work and leaves its result in the run context. The order is fixed:
 * filter, limit, check for an empty result, then the out variable.
 */
#include "tasks/personal/KPTask_FindContacts.h"

#include "contacts/ContactStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "utilities/KPContact.h"
#include "utilities/NSArrayExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_FindContacts,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Find Contacts", .taskFunctionName = "findContacts" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_FindContacts::m_filter>(TASK_PROP_FIND_CONTACTS_FILTER).expanded().form(
        "Filter", KPEditors::note("condition", 1).allowSwitchKeyboardType());
    table.field<&KPTask_FindContacts::m_limitMaxCount>(TASK_PROP_FIND_CONTACTS_LIMIT_MAX_COUNT).form(
        "Limit Max Count", KPEditors::boolean());
    table.field<&KPTask_FindContacts::m_maxCount>(TASK_PROP_FIND_CONTACTS_MAX_COUNT).form(
        "Max Count", KPEditors::stepper(1, 10000, 1)))

KPTaskResult KPTask_FindContacts::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    // Without access the search is not started, and the result is whatever the run context holds
    // at that point.
    if (!KPPersonalTaskSupport::accessContacts(*this, *run))
        return run->taskResult();
    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle("Finding Contacts...");
        shown->show();
    }
    // Reports failures through the run context instead of a return value, so the progress is
    // hidden after a failed filter too.
    findContacts(*run);
    if (shown)
        shown->hide();
    return run->taskResult();
}

void KPTask_FindContacts::findContacts(KPRuntimeActionContext& run)
{
    auto found = Array::create();
    // Only the identifier is requested from the store, since a holder is made from nothing else.
    for (const auto& contact : ContactStore::shared()->contacts(ContactKeys::Identifier))
        found->append(KPTask_LoadContacts::createValueHolder(contact->identifier()));
    try {
        if (!m_filter.isEmpty())
            found = KPActionContext::filteredArray(*found, m_filter, run);
        // Trimming comes after the filter: with a maximum of 10 and 20 matches among 50 contacts,
        // 10 matches remain. The lower bound of 0 matters because -1 cast to uint32_t would become
        // 4294967295, which is no limit at all.
        if (m_limitMaxCount)
            found = NSArrayExtended::trim(*found, uint32_t(std::max(m_maxCount, 0)));
    } catch (const Exception& exception) {
        KPPersonalTaskSupport::failWithMessage(*this, run, format("Unable to filter contacts: %@", { exception.reason() }));
        return;
    }
    // An empty list is a failure only for a mandatory task; otherwise it is assigned like any
    // other result.
    if (found->count() == 0 && mandatory()) {
        KPPersonalTaskSupport::failWithMessage(*this, run, mandatoryMessage());
        return;
    }
    setValueForOutVariable(Value(found));
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_FindContacts::accessRequired() const
{
    return KPPersonalTaskSupport::contactsAccess();
}

RefPtr<KPVariableClass> KPTask_FindContacts::primaryVariableType() const
{
    return KPPersonalTaskSupport::contactListType();
}

bool KPTask_FindContacts::takesInput() const
{
    // The input row is hidden for this task, so the input can matter only through the filter
    // expression.
    return takesInputInPredicateExpression(m_filter);
}

String KPTask_FindContacts::description() const
{
    if (descriptionSet())
        return KPTask::description();
    return format("%@=%@(%@)", { outVariable(), taskFunctionName(), m_filter.isNull() ? String::empty() : m_filter });
}

String KPTask_FindContacts::descriptionMarkup() const
{
    // Each optional part carries its own trailing blank, so leaving one out does not double the
    // blanks: "Find max 10 contacts and assign them to" or "Find contacts and assign them to".
    String limit = m_limitMaxCount ? format("max %@ ", { taggedNumber(Value(m_maxCount)) }) : String::empty();
    String filter = m_filter.isEmpty() ? String::empty() : format("matching %@ ", { taggedProp(Value(m_filter)) });
    return format("Find %@contacts %@and assign them to %@", { limit, filter, taggedVariable(Value(outVariableTitle())) });
}
