/*
 * Resolves an identifier to an action, first among the stored actions and then in the catalogue,
 * and hands the engine a private copy of that action's workflow. includeTasks and
 * includeTasksSource both expand the macros in the identifier and go through find, so they agree
 * on which action is meant. The title and the descriptions use the fields as typed, without
 * expansion. No result is kept between calls, so each lookup sees the store as it is then.
 */
#include "tasks/flow/KPTask_IncludeAction.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_IncludeAction,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Include Action", .taskFunctionName = "includeAction", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::value);
    table.inGroup(1);
    table.field<&KPTask_IncludeAction::m_includeActionUID>("includeActionUID").expanded()
        .form("UID", KPEditors::text("uid", 2).showButton(), KPPropertyRecipe::Mandatory);
    table.field<&KPTask_IncludeAction::m_includeActionDisplayTitle>("includeActionDisplayTitle").form("Title", KPEditors::text("text", 0));
    b.conforms(KPIncludeTasks::protocolName))

struct KPTask_IncludeAction::Found {
    RefPtr<KPAction> action;
    // The stored action's uid; for a catalogue entry, whose actions are made anew each time, the entry's.
    String source;
};

KPTask_IncludeAction::Found KPTask_IncludeAction::find(const String& identifier, bool makeFromCatalogue)
{
    if (identifier.isEmpty())
        return {};
    // The full uid is asked for in upper case, so "ab1" is looked up as "AB1", while the short one
    // is tried as typed. The cast matters as much as the null check: a uid that belongs to
    // something other than a KPAction also falls through to the short form.
    auto store = KPActionDataSource::dataSource();
    RefPtr<KPActionBase> stored = store->actionByUID(identifier.uppercased());
    if (!dynamic_cast<KPAction*>(stored.get()))
        stored = store->actionByShortUID(identifier);
    if (auto* action = dynamic_cast<KPAction*>(stored.get()))
        return { RefPtr<KPAction>(action), "action " + action->uid() };
    // Here the order is reversed: the short identifier is tried before the full one.
    auto directory = KPActionDirectory::actionDirectory();
    auto entry = directory->actionDirectoryEntryForShortUID(identifier);
    if (!entry)
        entry = directory->actionDirectoryEntryForUID(identifier);
    if (!entry)
        return {};
    // An action is made only when the caller wants its tasks; for the source the entry's uid is
    // enough. So the action can be null while the source is set.
    return { makeFromCatalogue ? entry->createAction() : nullptr, "catalogue " + entry->uid() };
}

RefPtr<KPAction> KPTask_IncludeAction::findAction(const String& identifier)
{
    return find(identifier, true).action;
}

RefPtr<KPTasks> KPTask_IncludeAction::includeTasks(KPRuntimeActionContext& context)
{
    RefPtr<KPAction> action = findAction(context.expandMacro(m_includeActionUID, true));
    RefPtr<KPTasks> workflow = action ? action->runtimeTasks() : nullptr;
    // A copy: the run never changes the stored action or its tasks.
    return workflow ? RefPtr<KPTasks>(static_cast<KPTasks*>(workflow->clone().get())) : nullptr;
}

String KPTask_IncludeAction::includeTasksTitle(KPRuntimeActionContext&)
{
    return m_includeActionDisplayTitle.isEmpty() ? m_includeActionUID : m_includeActionDisplayTitle;
}

String KPTask_IncludeAction::includeTasksSource(KPRuntimeActionContext& context)
{
    String identifier = context.expandMacro(m_includeActionUID, true);
    Found found = find(identifier, false);
    // The word in front keeps the origins apart: a missing "X" never equals a stored action whose
    // uid is "X".
    return found.source.isEmpty() ? "missing " + identifier : found.source;
}

void KPTask_IncludeAction::favoriteChosen(const KPAction& action, const String& catalogueUID)
{
    setIncludeActionUID(catalogueUID.isEmpty() ? action.uid() : catalogueUID);
    setIncludeActionDisplayTitle(action.displayName());
}

bool KPTask_IncludeAction::takesInput() const
{
    return takesInputInText(m_includeActionUID) || takesInputInText(m_includeActionDisplayTitle);
}

String KPTask_IncludeAction::description() const
{
    String named = m_includeActionDisplayTitle.isEmpty() ? m_includeActionUID : m_includeActionDisplayTitle;
    return format("%@(%@)", { "includeAction", named.isNull() ? String::empty() : named });
}

String KPTask_IncludeAction::descriptionMarkup() const
{
    String named = m_includeActionDisplayTitle.isEmpty() ? m_includeActionUID : m_includeActionDisplayTitle;
    String shown = named.isEmpty() ? taggedError(Value(String("UNSPECIFIED"))) : taggedText(named);
    return format("Include %@ action", { shown });
}
