/*
 * Changes an action's icon to one of three sizes. When a run performs the task, it looks for an
 * editor screen at or near the parent screen and hands the size to that editor on the main run
 * loop. Without such a screen it changes the stored action through KPRunActionSupport instead.
 * Both paths report Success, so the result does not tell which one was taken.
 */
#include "tasks/flow/KPTask_ChangeActionIconSize.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"
#include "ui/ViewController.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChangeActionIconSize,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Change Action Icon Size", .taskFunctionName = "changeActionIconSize", .takesInput = false });
    table.hide(KPTaskRows::value);
    table.group();
    table.field<&KPTask_ChangeActionIconSize::m_actionIconSize>("actionIconSize")
        .form("Size", KPEditors::options<&KPTask_ChangeActionIconSize::actionIconSizeTable>(1), 0, "NSNumber"))

const KPOptionTable& KPTask_ChangeActionIconSize::actionIconSizeTable()
{
    // The number is what the field stores, not the row's position: Wide is the third row but is
    // stored as 4.
    static const KPOptionTable table {
        { int64_t(1), "Small" },
        { int64_t(2), "Large" },
        { int64_t(4), "Wide" },
    };
    return table;
}

void KPTask_ChangeActionIconSize::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The member starts at 0, which is no row of the table, so a new task is given Small here.
    setActionIconSize(1);
}

KPTaskResult KPTask_ChangeActionIconSize::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    RefPtr<ViewController> editorScreen;
    if (auto* screen = parent.as<ViewController>())
        editorScreen = UIViewControllerExtended::parentOrSiblingViewControllerOfProtocol(*screen, KPActionEditorContext::protocolName);
    if (editorScreen) {
        // The size is copied because the posted closure may run after perform has returned; it
        // then needs neither this task nor its later field value.
        int64_t size = m_actionIconSize;
        RunLoop::main().post([editorScreen, size] {
            if (auto* editor = dynamic_cast<KPActionEditorContext*>(editorScreen.get()))
                editor->changeActionIconSize(size);
        });
        return KPTaskResult::Success;
    }
    KPRunActionSupport::updateStoredAction(*run, [&](KPAction& action) { action.setActionIconSize(m_actionIconSize); });
    return KPTaskResult::Success;
}

String KPTask_ChangeActionIconSize::descriptionMarkup() const
{
    return format("Change action icon to %@ size", { taggedProp(Value(actionIconSizeName(Value(m_actionIconSize)))) });
}
