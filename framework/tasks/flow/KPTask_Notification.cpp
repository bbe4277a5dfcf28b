/*
 * Expands the macros in a name, an object and a list of named values, then posts them as one
 * notification to the process's default centre. perform() works in that order and stops before
 * posting when no name is left. takesInput() looks at the stored, unexpanded texts, so it needs no
 * run to answer.
 */
#include "tasks/flow/KPTask_Notification.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "utilities/KPNamedValue.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Notification,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Notification", .taskFunctionName = "Notification", .isVoidTaskFunction = true });
    table.transient<&KPTask_Notification::m_name>("name");
    table.transient<&KPTask_Notification::m_object>("object");
    table.transient<&KPTask_Notification::m_userInfo>("userInfo"))

KPTaskResult KPTask_Notification::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    String name = run->expandMacro(m_name, true);
    // The check follows the expansion, so a name made only of a macro that expands to nothing
    // fails here too.
    if (name.isEmpty()) {
        run->setFailMessage("Name for notification is not specified");
        showMessageWithTitleAndWait(displayTitle(), "Name for notification is not specified");
        return KPTaskResult::Failed;
    }
    run->setTaskResult(KPTaskResult::Success);
    String object = run->expandMacro(m_object, true);
    auto info = Dictionary::create();
    // A null list still posts an empty dictionary, and elements that are not KPNamedValue are
    // passed over.
    for (size_t index = 0; m_userInfo && index < m_userInfo->count(); ++index) {
        if (auto* entry = m_userInfo->at(index).as<KPNamedValue>())
            info->set(run->expandMacro(entry->name(), true), run->expandMacro(entry->value(), true));
    }
    // A null object text is posted as nil; an empty text that is not null is posted as a string.
    NotificationCenter::defaultCenter().post(name, object.isNull() ? Value() : Value(object), info);
    return KPTaskResult::Success;
}

bool KPTask_Notification::takesInput() const
{
    if (takesInputInText(m_name) || takesInputInText(m_object))
        return true;
    for (size_t index = 0; m_userInfo && index < m_userInfo->count(); ++index) {
        if (auto* entry = m_userInfo->at(index).as<KPNamedValue>(); entry && takesInputInText(entry->value()))
            return true;
    }
    return false;
}
