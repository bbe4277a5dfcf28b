/*
 * Wraps the contact identifiers of the input variable in holder values and assigns the list to the
 * output. perform() leaves the walk over the input to a shared helper and passes
 * createValueHolder() as the factory. That factory is static, so Import vCard can build its output
 * entries with it too.
 */
#include "tasks/personal/KPTask_LoadContacts.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_LoadContacts,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Load Contacts", .taskFunctionName = "loadContacts" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue))

Value KPTask_LoadContacts::createValueHolder(const String& identifier)
{
    // The holder is made from the identifier alone; nothing here checks that such a contact
    // exists.
    return Value(KPValueHolder::holderWithId<KPContactValueHolder>(Value(identifier)));
}

KPTaskResult KPTask_LoadContacts::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    if (!keepRunContext(context))
        return KPTaskResult::Failed;
    auto holders = KPPersonalTaskSupport::holdersForIdentifiers(valueForInVariable(), &createValueHolder);
    // A null list and an empty one fail alike when the task is mandatory. Otherwise null becomes
    // an unset value and an empty list is passed on as a list.
    if ((!holders || holders->count() == 0) && mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    setValueForOutVariable(holders ? Value(holders) : Value());
    return KPTaskResult::Success;
}

RefPtr<Set> KPTask_LoadContacts::accessRequired() const
{
    return KPPersonalTaskSupport::contactsAccess();
}

RefPtr<KPVariableClass> KPTask_LoadContacts::primaryVariableType() const
{
    return KPPersonalTaskSupport::contactListType();
}

String KPTask_LoadContacts::descriptionMarkup() const
{
    return format("Load contacts by %@ ID's and assign them to %@",
        { taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
