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
    table.field<&KPTask_SetActionDecorationIcon::m_decorationActionIcon>("decorationActionIcon").setter<&KPTask_SetActionDecorationIcon::setDecorationActionIcon>();
    table.hide({ "localInVariable", "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" });
    table.group();
    table.describe(KPPropertyRecipe("decorationActionIcon", "Decoration Icon", KPEditors::actionIcon()).ofClass("KPActionIcon")))

void KPTask_SetActionDecorationIcon::setDecorationActionIcon(RefPtr<KPActionIcon> icon)
{
    m_decorationActionIcon = std::move(icon);
    fieldDidChange(0);
}

int32_t KPTask_SetActionDecorationIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return 0;
    RefPtr<Object> holder;
    if (auto* editor = KPRunActionSupport::actionEditor(*run, holder)) {
        if (RefPtr<KPAction> edited = editor->action())
            edited->setDecorationActionIcon(m_decorationActionIcon);
        return 0;
    }
    KPRunActionSupport::updateStoredAction(*run, [&](KPAction& action) {
        action.setDecorationActionIcon(m_decorationActionIcon);
        action.setDecorateWithAppIcon(m_decorationActionIcon ? 1 : 0);
    });
    return 0;
}

RefPtr<AttributedString> KPTask_SetActionDecorationIcon::attributedDescription()
{
    String name = m_decorationActionIcon ? m_decorationActionIcon->displayName() : String();
    if (name.isEmpty())
        return attributedDescriptionForString("Clear decoration icon for task's action");
    return attributedDescriptionForString(format("Set %@ as the decoration icon for task's action", { taggedText(name) }));
}
