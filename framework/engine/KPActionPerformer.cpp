/*
 * Stops the queue, scheduler and run thread in a fixed order, forwards run events to delegates,
 * and filters the variables that a run may take from outside. Queuing calls go straight to
 * m_queue, except links, which the host support may take first. Delegate callbacks walk a snapshot
 * of an immutable list, so they run without m_delegatesLock held. Argument filtering reduces each
 * name to its stored spelling before comparing it with the reserved names, so that variant
 * spellings meet the same rules.
 */
#include "engine/KPActionPerformer.h"

#include "core/NeverDestroyed.h"
#include "engine/KPActionContextConstants.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPActionPerformerRunThread.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPMacroSyntax.h"
#include "engine/KPProgressDisplay.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "engine/KPVariableReference.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include <algorithm>
#include <array>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformer, b.conforms(KPActionPerformerDelegate::protocolName))

KPActionPerformer::KPActionPerformer()
    : m_queue(KPActionPerformerQueue::queueWithActionPerformer(this))
{
}

KPActionPerformer::~KPActionPerformer()
{
    // The queue stops first, then the scheduler, so that neither brings new runs while the run
    // thread is being ended.
    m_queue->setActive(false);
    if (hasScheduler())
        scheduler().setActive(false);
    // Declared outside the locked block, so the run thread object is destroyed only after
    // m_runLock is released. Destroying it under the lock could deadlock with a run that needs the
    // same lock.
    std::unique_ptr<KPActionPerformerRunThread> runThread;
    {
        std::lock_guard lock(m_runLock);
        runThread = std::move(m_runThread);
    }
}

void KPActionPerformer::stop()
{
    m_queue->setActive(false);
    // The hasScheduler test matters because scheduler() makes and loads one on first use, which
    // would be wasted work just to stop it.
    if (hasScheduler())
        scheduler().setActive(false);
    // The run thread lives as long as the performer, which outlives this call.
    KPActionPerformerRunThread* runThread;
    {
        // Only the pointer is read under the lock; finishRuns is called after its release, so runs
        // that are ending can still take m_runLock.
        std::lock_guard lock(m_runLock);
        runThread = m_runThread.get();
    }
    if (runThread)
        runThread->finishRuns();
}

namespace {

// Stops the process's performer where static destruction would have destroyed it.
struct SharedPerformerExit {
    KPActionPerformer& performer;
    ~SharedPerformerExit() { performer.stop(); }
};

} // namespace

RefPtr<KPActionPerformer> KPActionPerformer::actionPerformer()
{
    static NeverDestroyed<RefPtr<KPActionPerformer>> performer(make<KPActionPerformer>());
    // Constructed after the performer and holding a plain reference to it. The reference stays
    // valid at exit because NeverDestroyed keeps the object alive while this destructor calls
    // stop().
    static SharedPerformerExit atExit { *performer.get() };
    return performer.get();
}

bool KPActionPerformer::active() const
{
    return m_queue->active();
}

void KPActionPerformer::addDelegate(const RefPtr<Object>& delegate)
{
    // An object that does not adopt the interface would never be called.
    auto* callbacks = dynamic_cast<KPActionPerformerDelegate*>(delegate.get());
    if (!callbacks)
        return;
    std::lock_guard lock(m_delegatesLock);
    // Copies the list instead of appending in place, because another thread may be walking the
    // current one through a snapshot.
    auto delegates = m_delegates ? std::make_shared<Delegates>(*m_delegates) : std::make_shared<Delegates>();
    // The interface pointer does not own anything; the reference stored beside it keeps the
    // delegate alive for as long as any list holds the entry.
    delegates->push_back({ delegate, callbacks });
    m_delegates = std::move(delegates);
    m_hasDelegates = true;
}

void KPActionPerformer::removeDelegate(const Object* delegate)
{
    std::lock_guard lock(m_delegatesLock);
    if (!m_delegates)
        return;
    auto delegates = std::make_shared<Delegates>(*m_delegates);
    // Removes every entry of the object, so a delegate added twice is gone after one call.
    std::erase_if(*delegates, [&](const auto& member) { return member.object.get() == delegate; });
    // The flag has to be computed before the next line, which moves the list away.
    m_hasDelegates = !delegates->empty();
    m_delegates = delegates->empty() ? nullptr : std::move(delegates);
}

std::shared_ptr<const KPActionPerformer::Delegates> KPActionPerformer::delegateSnapshot() const
{
    // Asked twice a task: an empty list costs no lock.
    if (!hasDelegates())
        return nullptr;
    // The list may have become null between the flag test and this lock, so callers must test the
    // result.
    std::lock_guard lock(m_delegatesLock);
    return m_delegates;
}

void KPActionPerformer::performStarted(KPRuntimeActionContext* context)
{
    // A callback may add or remove delegates without disturbing this loop. One removed meanwhile
    // is still called for this event, since the snapshot keeps it alive.
    if (auto delegates = delegateSnapshot()) {
        for (const auto& member : *delegates)
            member.callbacks->performStarted(context);
    }
}

void KPActionPerformer::performEnded(KPRuntimeActionContext* context, int64_t result)
{
    if (auto delegates = delegateSnapshot()) {
        for (const auto& member : *delegates)
            member.callbacks->performEnded(context, result);
    }
}

void KPActionPerformer::performStartedForTask(KPRuntimeActionContext* context, KPTask* task)
{
    if (auto delegates = delegateSnapshot()) {
        for (const auto& member : *delegates)
            member.callbacks->performStartedForTask(context, task);
    }
}

void KPActionPerformer::performEndedForTask(KPRuntimeActionContext* context, KPTask* task, int64_t result)
{
    if (auto delegates = delegateSnapshot()) {
        for (const auto& member : *delegates)
            member.callbacks->performEndedForTask(context, task, result);
    }
}

// The first delegate that refuses settles the answer and later ones are not asked. Without
// delegates access counts as granted.
bool KPActionPerformer::accessGranted(KPRuntimeActionContext* context)
{
    if (auto delegates = delegateSnapshot()) {
        for (const auto& member : *delegates) {
            if (!member.callbacks->accessGranted(context))
                return false;
        }
    }
    return true;
}

bool KPActionPerformer::queueAction(const RefPtr<Object>& action, RefPtr<Dictionary> arguments,
    const RefPtr<Object>& parent, const RefPtr<Object>& delegate)
{
    return m_queue->queueAction(action, std::move(arguments), parent, delegate);
}

bool KPActionPerformer::queueActionURL(const RefPtr<URL>& url)
{
    if (!url)
        return false;
    auto support = KPOrvexSupport::orvexSupport();
    // A link the host support takes counts as handled: the caller gets true although nothing was
    // queued.
    if (support && support->handleLocalURL(url.get()))
        return true;
    return m_queue->queueActionURL(url);
}

bool KPActionPerformer::scheduleActionContext(const RefPtr<KPRuntimeActionContext>& context)
{
    return m_queue->queueActionContext(context);
}

std::vector<KPActionPerformer::QueuedRun> KPActionPerformer::takeQueuedRuns()
{
    std::vector<QueuedRun> runs;
    for (const auto& entry : m_queue->takeAllQueuedActions()) {
        // An entry without an action leaves the queue as well but yields no run.
        if (entry->action())
            runs.push_back({ entry->action(), entry->arguments(), entry->parent(), entry->delegate() });
    }
    return runs;
}

namespace {

// Names that only the engine sets: the run's identity and position, the editor it runs from, what steers
// its end, and what a parked run takes back. A run's arguments never carry them. "$action", the action
// whose icon tasks change (a reminder's own action, which the store does not hold), is the caller's: an
// argument from inside the process, refused from outside as every "$" name is.
constexpr std::array engineOwnedNames {
    "$uid", "$currentTaskIndex", "$nextTask", "$actionEditor", "$actionUID", "a:actionUID",
    VAR_LAUNCH_ACTION_OUTPUTS,
};
// Names that callers inside the process set on purpose but outside input must not.
constexpr std::array callerOwnedNames {
    "orvex-root-action-uid", "noPerformEndedFeedback", "orvex-scheduledDate", VAR_CONTINUE_LOOPS,
};

bool isOneOf(const String& key, const auto& names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* reserved) { return key == reserved; });
}

// "$uid", "a:$scheduledTimesCount": the engine's own names in every scope.
bool isEngineSpelling(const String& key)
{
    if (key.startsWith("$"))
        return true;
    String prefix = KPMacroSyntax::prefixForVariable(key);
    size_t start = prefix.isNull() ? 0 : prefix.length() + 1;
    // For "a:$scheduledTimesCount" with the prefix "a", start is 2 and key[2] is "$", so the name
    // counts as the engine's. For "a:" alone start equals the length, and the bounds test prevents
    // a read past the end.
    return start < key.length() && key[start] == u'$';
}

} // namespace

bool KPActionPerformer::isEngineOwnedRunVariable(const String& name)
{
    // The list is needed beside the "$" test because "a:actionUID" holds no "$".
    return isOneOf(KPVariableReference::assignedVariable(name), engineOwnedNames);
}

bool KPActionPerformer::isReservedRunVariable(const String& name, OutsideInput input)
{
    // Decided on the name as the contexts will store it: " $uid", "a__actionUID" and "$uid.x" set what
    // "$uid" and "a:actionUID" name.
    String key = KPVariableReference::assignedVariable(name);
    if (key.isNull())
        return false;
    // Decided before the general test, which would refuse a "$" spelling of the run's input even
    // where the input may be given.
    if (key == KPVariableNames::shared().current)
        return input == OutsideInput::Refused;
    return isEngineSpelling(key) || isOneOf(key, engineOwnedNames) || isOneOf(key, callerOwnedNames);
}

bool KPActionPerformer::isOfOuterScope(const String& name)
{
    String key = KPVariableReference::assignedVariable(name);
    if (key.isNull())
        return false;
    auto scope = KPMacroSyntax::scopeKindOf(key.view());
    return scope == KPMacroSyntax::ScopeKind::Local || scope == KPMacroSyntax::ScopeKind::Family
        || scope == KPMacroSyntax::ScopeKind::System;
}

bool KPActionPerformer::isLinkKey(const String& name)
{
    // Works on the trimmed, lower-cased name, so " X-Success" matches "x-".
    String key = name.trimmed().lowercased();
    return key.startsWith("orvex-") || key.startsWith("x-");
}

RefPtr<Dictionary> KPActionPerformer::argumentsFromOutside(const Dictionary* arguments, LinkKeys linkKeys)
{
    auto filtered = Dictionary::create();
    if (!arguments)
        return filtered;
    for (const auto& [key, value] : *arguments) {
        // Where link keys are refused, a key that is not a string is dropped too; otherwise it is
        // kept.
        if (linkKeys == LinkKeys::Refused && (!key.isString() || isLinkKey(key.string())))
            continue;
        // Tested before the reserved names, so that "a:actionUID", which is both, is logged and
        // not dropped silently.
        if (key.isString() && isOfOuterScope(key.string())) {
            Log::write("The argument \"%@\" names a variable of the action, family or system and is left out: "
                       "arguments from outside are variables of the run",
                { key });
            continue;
        }
        // The default mode lets the run's input through. So "count" and "$in" are kept, while
        // "$uid" is left out without a log line.
        if (!key.isString() || !isReservedRunVariable(key.string()))
            filtered->set(key, value);
    }
    return filtered;
}
