/*
 * Holds one request for the run queue and answers what the queue needs to order, hold back and
 * compare it. Each factory fills the fields of one kind and leaves the others null; later methods
 * tell the kinds apart by which field is set. Workflow answers are read through the action at each
 * call rather than stored, so a network preference the queue sets on the workflow shows here at
 * once.
 */
#include "engine/KPActionPerformerQueueEntry.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformerQueueEntry)

RefPtr<KPActionPerformerQueueEntry> KPActionPerformerQueueEntry::entryWithAction(
    RefPtr<Object> action, RefPtr<Dictionary> arguments, RefPtr<Object> parent, RefPtr<Object> delegate)
{
    auto entry = make<KPActionPerformerQueueEntry>();
    entry->m_action = std::move(action);
    entry->m_arguments = std::move(arguments);
    entry->m_parent = std::move(parent);
    entry->m_delegate = std::move(delegate);
    // Only action entries are stamped; link and resume entries keep the clock's zero point, so
    // their date says nothing about waiting time.
    entry->m_date = Orvex::Clock::monotonicNow();
    return entry;
}

RefPtr<KPActionPerformerQueueEntry> KPActionPerformerQueueEntry::entryWithUrl(RefPtr<URL> url)
{
    auto entry = make<KPActionPerformerQueueEntry>();
    entry->m_url = std::move(url);
    return entry;
}

RefPtr<KPActionPerformerQueueEntry> KPActionPerformerQueueEntry::entryWithContext(RefPtr<KPRuntimeActionContext> context)
{
    auto entry = make<KPActionPerformerQueueEntry>();
    entry->m_context = std::move(context);
    return entry;
}

KPAction* KPActionPerformerQueueEntry::runAction() const
{
    return dynamic_cast<KPAction*>(m_action.get());
}

// Null for link and resume entries, for an action that is not a KPAction and for one without
// runtime tasks. The pointer is borrowed: no reference is taken for the caller.
KPTasks* KPActionPerformerQueueEntry::workflow() const
{
    auto* action = runAction();
    return action ? action->runtimeTasks().get() : nullptr;
}

bool KPActionPerformerQueueEntry::isBackground() const
{
    auto* tasks = workflow();
    return tasks && tasks->tasksType() == 8;
}

bool KPActionPerformerQueueEntry::isMainWorkflow() const
{
    auto* tasks = workflow();
    return tasks && tasks->tasksType() == 1;
}

// The queue places background entries by this, higher first and equal ones in order of arrival:
// with 5, 3, 1 waiting, a new 3 goes between 3 and 1.
int64_t KPActionPerformerQueueEntry::priority() const
{
    auto* tasks = workflow();
    return tasks ? tasks->priority() : 0;
}

int64_t KPActionPerformerQueueEntry::networkPreference() const
{
    auto* tasks = workflow();
    return tasks ? tasks->networkPreference() : 0;
}

bool KPActionPerformerQueueEntry::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    auto* entry = dynamic_cast<const KPActionPerformerQueueEntry*>(&other);
    return entry && isEqualToEntry(*entry);
}

// Two nulls match, but null and an object do not, so missing arguments differ from an empty
// dictionary.
static bool sameObject(const Object* a, const Object* b)
{
    return a == b || (a && b && a->isEqual(*b));
}

// The queue refuses duplicates by this test. Parent and delegate do not count: the same action,
// workflow and arguments with another delegate is still an equal request.
bool KPActionPerformerQueueEntry::isEqualToEntry(const KPActionPerformerQueueEntry& other) const
{
    if (m_url)
        return sameObject(m_url.get(), other.m_url.get());
    if (m_context || other.m_context) {
        if (!m_context || !other.m_context)
            return false;
        const String& uid = KPVariableNames::shared().uid;
        return m_context == other.m_context
            || m_context->valueForVariable(uid).string() == other.m_context->valueForVariable(uid).string();
    }
    // This entry is an action entry from here on; a link on the other side can never match it.
    if (other.m_url || !sameObject(m_action.get(), other.m_action.get()))
        return false;
    auto* mine = workflow();
    auto* theirs = other.workflow();
    // The same workflow object, or none on both sides, passes without a name check; a workflow on
    // one side only makes the entries differ.
    if (mine != theirs && (!mine || !theirs || mine->displayName() != theirs->displayName()))
        return false;
    return sameObject(m_arguments.get(), other.m_arguments.get());
}

// The workflow is left out, so entries differing only in it share a hash and isEqual separates
// them. Resume entries all hash to 0.
size_t KPActionPerformerQueueEntry::hash() const
{
    if (m_url)
        return m_url->hash();
    return 31 * (m_action ? m_action->hash() : 0) + (m_arguments ? m_arguments->hash() : 0);
}

String KPActionPerformerQueueEntry::description() const
{
    String body;
    if (m_url) {
        body = m_url->description();
    } else {
        // A resume entry has no action of its own, so the one from its context is named.
        RefPtr<Object> action = m_action ? m_action : (m_context ? m_context->action() : nullptr);
        auto* model = dynamic_cast<KPAction*>(action.get());
        String workflowName;
        if (model) {
            // Runtime tasks come first, as in workflow(); the initialization tasks serve only this
            // text. Without either, the workflow name stays empty.
            RefPtr<KPTasks> tasks = model->runtimeTasks() ? model->runtimeTasks() : model->initializationTasks();
            if (tasks)
                workflowName = tasks->displayName();
        }
        body = format("'%@'->'%@'", { model ? model->displayName() : String(), workflowName });
    }
    return format("<%@: %@>", { className(), body });
}
