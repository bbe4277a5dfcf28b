/*
 * Sets or clears the small icon drawn over the icon of the action that is running. A run started
 * from the editor changes the editor's copy and stops there; otherwise the stored action is
 * updated. A null m_decorationActionIcon is a valid setting and means that the decoration is
 * removed. Without a run context nothing changes, and the task still reports success.
 */
#include "tasks/flow/KPTask_SetActionDecorationIcon.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SetActionDecorationIcon,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Set Action Decoration Icon", .taskFunctionName = "setActionDecorationIcon", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::value);
    table.group();
    table.field<&KPTask_SetActionDecorationIcon::m_decorationActionIcon>("decorationActionIcon")
        .form("Decoration Icon", KPEditors::actionIcon(), 0, "KPActionIcon"))

KPTaskResult KPTask_SetActionDecorationIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    RefPtr<Object> holder;
    if (auto* editor = KPRunActionSupport::actionEditor(*run, holder)) {
        if (RefPtr<KPAction> edited = editor->action())
            edited->setDecorationActionIcon(m_decorationActionIcon);
        return KPTaskResult::Success;
    }
    KPRunActionSupport::updateStoredAction(*run, [&](KPAction& action) {
        action.setDecorationActionIcon(m_decorationActionIcon);
        // The flag follows the icon: 1 with an icon, 0 without. Clearing the icon therefore
        // switches the decoration off in the same update.
        action.setDecorateWithAppIcon(m_decorationActionIcon ? 1 : 0);
    });
    return KPTaskResult::Success;
}

String KPTask_SetActionDecorationIcon::descriptionMarkup() const
{
    // The icon may be null here, and an empty name then selects the clearing text below.
    String name = m_decorationActionIcon ? m_decorationActionIcon->displayName() : String();
    if (name.isEmpty())
        return "Clear decoration icon for task's action";
    return format("Set %@ as the decoration icon for task's action", { taggedText(name) });
}
