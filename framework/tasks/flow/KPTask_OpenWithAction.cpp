/*
 * Finds the stored actions that accept some content, lets the person pick one and queues that
 * action with the content. perform() builds pairs of an action and the value it would receive,
 * sorts them by display name and passes names and uids to a Choice task through two run variables.
 * The uid that comes back is looked up in the same pairs, so the queued action gets exactly the
 * value it was matched with. The share inbox is cleared only after the queueing, so a failed or
 * cancelled pick leaves its items there.
 */
#include "tasks/flow/KPTask_OpenWithAction.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPSharedData.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPResourceValueHolder.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_OpenWithAction,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Open With", .taskFunctionName = "openWithAction", .isVoidTaskFunction = true });
    table.field<&KPTask_OpenWithAction::m_readClipboard>("readClipboard");
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.describe(KPPropertyRecipe("readClipboard", "Read Clipboard", KPEditors::boolean()).ofClass("NSNumber")))

namespace {

// The built-in actions that hand content on are never offered to themselves.
bool isBuiltInAction(const KPAction& action)
{
    return action.uid() == "openWithAction" || action.uid() == "pasteWithAction";
}

// Collects the type identifiers of a value in the order they are met, without empty ones or
// duplicates. Lists are walked recursively: a list of a text and a file URL gives the three text
// types, then the file URL type.
void addTypesOf(const Value& value, std::vector<String>& types)
{
    auto add = [&types](const String& type) {
        if (!type.isEmpty() && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    };
    if (auto* holder = value.as<KPResourceValueHolder>()) {
        add(holder->uti());
    } else if (auto* url = value.as<URL>()) {
        add(url->isFileURL() ? kUTTypeFileURL : kUTTypeURL);
    } else if (value.isString()) {
        add(kUTTypeUTF8PlainText);
        add(kUTTypePlainText);
        add(kUTTypeText);
    } else if (auto* list = value.asArray()) {
        for (const Value& element : std::vector<Value>(list->items()))
            addTypesOf(element, types);
    }
}

// The values of the inbox's items, one alone or several as a list.
Value sharedContent(const KPSharedData& shared)
{
    auto items = shared.sharedItemData();
    if (!items || items->isEmpty())
        return {};
    return items->count() == 1 ? items->first() : Value(items);
}

} // namespace

Value KPTask_OpenWithAction::contentForAction(const KPAction& action, const Value& content)
{
    Value offered = content;
    if (auto* shared = content.as<KPSharedData>())
        offered = sharedContent(*shared);
    std::vector<String> types;
    addTypesOf(offered, types);
    // Once a supported type is found the whole content is offered, not just the elements of that
    // type.
    if (types.empty() || KPActionPerformer::supportedUTIForAction(action, types).isEmpty())
        return {};
    return offered;
}

KPTaskResult KPTask_OpenWithAction::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // With the clipboard on, the content stays nil and the input is not read, so the inbox steps
    // here and at the end are skipped.
    Value content = m_readClipboard ? Value() : valueForInVariable();
    if (auto* shared = content.as<KPSharedData>())
        shared->synchronize();

    std::vector<std::pair<RefPtr<KPAction>, Value>> candidates;
    auto entries = KPActionDataSource::dataSource()->allActionEntries(false);
    // A null entry list counts as empty and ends in the "No action accepts" failure below.
    for (const Value& element : entries ? std::vector<Value>(entries->items()) : std::vector<Value> {}) {
        auto* entry = element.as<KPActionEntry>();
        RefPtr<KPActionBase> stored = entry ? entry->action() : nullptr;
        RefPtr<KPAction> action(dynamic_cast<KPAction*>(stored.get()));
        if (!action || isBuiltInAction(*action))
            continue;
        // In clipboard mode the value is worked out for each action separately, so two candidates
        // may hold different values.
        Value value = m_readClipboard ? KPActionPerformer::clipboardDataForAction(*action) : contentForAction(*action, content);
        if (!value.isNil())
            candidates.emplace_back(action, value);
    }
    if (candidates.empty()) {
        String message = format("No action accepts %@", { Value(String(m_readClipboard ? "the clipboard" : "the content")) });
        Log::write("%@: %@", { Value(displayTitle()), Value(message) });
        run->setFailMessage(message);
        return KPTaskResult::Failed;
    }
    // The stable sort keeps actions that share a display name in the data source's order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.first->displayName() < b.first->displayName();
    });

    // Outside content never goes to an action nobody picked, not even the only one that accepts it.
    if (!KPInteractionSupport::canAsk(*this)) {
        Log::write("%@: nobody can be asked here to pick an action", { Value(displayTitle()) });
        run->setFailMessage("Nobody can be asked here to pick an action");
        return KPTaskResult::Failed;
    }
    // The Choice task asks, so the pick reads as any choice does and follows its rule where nobody can
    // be asked.
    auto items = Array::create();
    // The display name is what the person reads and the uid is what comes back, so two actions
    // with the same name stay distinct.
    for (const auto& [action, value] : candidates)
        items->append(Value(Dictionary::create({ { "name", Value(action->displayName()) }, { "value", Value(action->uid()) } })));
    auto choice = KPTask::newTask<KPTask_ChoiceV2>(1);
    choice->setTitle(displayTitle());
    choice->setAlwaysPrompt(true);
    choice->setSingeSelection(true);
    choice->setLocalInVariable("openWithChoices");
    choice->setLocalOutVariable("openWithChoice");
    // The Choice task finds its list in the run under the name given above, so the variable has to
    // be set before perform() is called.
    run->setValueForVariable("openWithChoices", Value(items));
    KPTaskResult result = choice->perform(context, parent);
    // The cleanup comes before the result is looked at, so it happens for a cancelled or failed
    // choice as well.
    choice->cleanupAfterPerform();
    // Any outcome but Success becomes this task's own result, and nothing is queued.
    if (result != KPTaskResult::Success)
        return result;
    String uid = run->valueForVariable("openWithChoice").description();
    auto chosen = std::find_if(candidates.begin(), candidates.end(), [&uid](const auto& candidate) { return candidate.first->uid() == uid; });
    // A uid that matches no candidate queues nothing and counts as a cancel.
    if (chosen == candidates.end())
        return KPTaskResult::Cancelled;

    auto arguments = Dictionary::create({ { "$current", chosen->second }, { "action_in", chosen->second } });
    KPActionPerformer::actionPerformer()->queueAction(chosen->first, arguments, nullptr, nullptr);
    // The chosen action holds the inbox's items: the inbox is consumed.
    if (auto* shared = content.as<KPSharedData>())
        shared->clear();
    return KPTaskResult::Success;
}

String KPTask_OpenWithAction::descriptionMarkup() const
{
    if (m_readClipboard)
        return "Choose an action that accepts the clipboard and run it with the clipboard";
    return format("Choose an action that accepts %@ and run it with it", { taggedVariable(Value(inVariableTitle())) });
}
