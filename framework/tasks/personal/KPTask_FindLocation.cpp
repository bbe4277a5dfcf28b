/*
 * Looks up the geographic location of an address. The text to look for comes from searchText, and
 * the search itself, with its task result, is left to KPTask_LocalSearch::runSearch, which reports
 * an error through a callback. The switch for multiple locations governs the search, the declared
 * result type and the wording of the description alike.
 */
#include "tasks/personal/KPTask_FindLocation.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/personal/KPTask_LocalSearch.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_FindLocation,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Find Location", .taskFunctionName = "findLocation" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue);
    table.show(KPTaskRows::showProgress);
    table.inGroup(1);
    table.field<&KPTask_FindLocation::m_address>("address").expanded().form("Address", KPEditors::note(nullptr, 2));
    table.inGroup(2);
    table.field<&KPTask_FindLocation::m_findMultipleLocations>("findMultipleLocations").form(
        "Find Multiple Locations", KPEditors::boolean());
    table.field<&KPTask_FindLocation::m_showErrors>("showErrors").form("Show Errors", KPEditors::boolean()))

String KPTask_FindLocation::searchText(KPRuntimeActionContext& run)
{
    // A typed address wins and the input is then not read here. Otherwise the address found in the
    // input is used, then the input's description, and without an input an empty string.
    if (!m_address.isEmpty())
        return run.expandMacro(m_address, true);
    Value input = valueForInVariable();
    if (RefPtr<KPAddress> address = KPAddress::addressForValue(input))
        return address->address();
    return input ? input.description() : String();
}

KPTaskResult KPTask_FindLocation::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    // A failed search is never a success: the reason is the fail message, shown when asked for.
    return KPTask_LocalSearch::runSearch(*this, *run, searchText(*run), m_findMultipleLocations, [&](const String& error) {
        // The message is set before the switch is tested, so the reason is kept even when nothing
        // is shown. The callback uses run by reference and is therefore valid only during this
        // call.
        run->setFailMessage(error);
        if (m_showErrors)
            showMessageWithTitleAndWait(String(), error);
    });
}

bool KPTask_FindLocation::takesInput() const
{
    // With no typed address the input is the source of the search; with one, the input counts only
    // if the text refers to it.
    return m_address.isEmpty() || takesInputInText(m_address);
}

String KPTask_FindLocation::displayTitle() const
{
    return title().isEmpty() ? defaultTitle() : title();
}

RefPtr<KPVariableClass> KPTask_FindLocation::primaryVariableType() const
{
    // Must follow the same switch that perform passes to runSearch, or the declared type would not
    // fit the value: a list of locations when it is set, a single location when not.
    if (m_findMultipleLocations)
        return KPVariableClass::variableClass(&Array::staticClass(), &KPLocation::staticClass());
    return KPVariableClass::variableClass(&KPLocation::staticClass());
}

String KPTask_FindLocation::descriptionMarkup() const
{
    return format("Find geo location%@ for %@ address and assign %@ to %@",
        { String(m_findMultipleLocations ? "s" : ""), KPTask_LocalSearch::searchTextMarkup(*this, m_address),
            String(m_findMultipleLocations ? "them" : "it"), taggedVariable(Value(outVariableTitle())) });
}
