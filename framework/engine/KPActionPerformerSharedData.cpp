// The share inbox, open-with and paste routes: outside content handed to actions.

#include "engine/KPActionPerformer.h"

#include "engine/KPLinkQuestion.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "services/KPSavedDataDataSource.h"
#include "services/KPSharedData.h"
#include "services/KPSharedDataItem.h"
#include "types/TypeIdentifiers.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/TextField.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

namespace {

// Each identifier serves twice in builtInAction: as the uid looked up in the store and, with
// ".action" added, as the system file's name. "openWithAction" is thus loaded from
// "openWithAction.action".
constexpr const char* openWithActionUID = "openWithAction";
constexpr const char* pasteWithActionUID = "pasteWithAction";

// A stored action of that identifier comes first; else the system data file of that name, which the
// store then holds as a system action.
RefPtr<KPAction> builtInAction(const char* uid)
{
    auto store = KPActionDataSource::dataSource();
    RefPtr<KPActionBase> found = store->actionByUID(uid);
    // The store can return another kind of KPActionBase. The cast then gives null and the lookup
    // goes on to the system file.
    if (RefPtr<KPAction> action(dynamic_cast<KPAction*>(found.get())); action)
        return action;
    auto action = store->loadSystemAction(String(uid) + ".action");
    // The loaded action must carry the uid it was asked for. A file with a different uid is
    // neither registered nor returned, so callers get null and queue nothing.
    if (action && action->uid() == uid)
        store->registerSystemAction(action);
    else
        action = nullptr;
    return action;
}

} // namespace

// An empty inbox ends at once: the queue is released and completion runs without an alert.
// Otherwise the choice is left to the alert's buttons, whose handlers run after this method has
// returned.
void KPActionPerformer::openSharedDataWithPrompt(Completion completion)
{
    auto shared = KPSharedData::sharedData();
    shared->synchronize();
    auto items = shared->items();
    if (items.empty()) {
        releaseQueue();
        if (completion)
            completion();
        return;
    }
    auto alert = AlertController::create(
        "Open Shared Data", format("There is %@ shared with app. Do you want to open it?", { shared->shareDisplayTitle() }));
    // The handlers hold this reference, which keeps the performer alive until the alert is
    // answered.
    RefPtr<KPActionPerformer> protector(this);
    auto button = [&](const char* name, AlertAction::Style style, std::function<void()> step) {
        alert->addAction(AlertAction::create(name, style, [step = std::move(step)](AlertAction&) { step(); }));
    };
    // Shared ending of "No", "Open Later" and the case where no alert can be shown. It leaves the
    // inbox untouched, so "No" has to clear it first.
    auto later = [protector, completion] {
        protector->releaseQueue();
        if (completion)
            completion();
    };
    button("Yes", AlertAction::Style::Default, [protector] {
        protector->openSharedData();
        protector->releaseQueue();
    });
    button("No", AlertAction::Style::Default, [shared, later] {
        shared->clear();
        later();
    });
    // Only the first item decides, and the early return above guarantees there is one. With a link
    // first and an image second, the save button is left out.
    if (!items.front()->type().equalsIgnoringCase(kUTTypeURL)) {
        button("Save to Local File Storage", AlertAction::Style::Default, [protector, shared, completion] {
            // Completion travels with the save and runs from its callback, while the queue is
            // released as soon as this call returns.
            protector->saveSharedData(shared, completion);
            protector->releaseQueue();
        });
    }
    button("Open Later", AlertAction::Style::Cancel, later);
    // Nothing can ask: the inbox waits, as after "Open Later".
    if (!KPLinkQuestion::show(alert))
        later();
}

// Hands over the shared inbox object itself as the action's argument and does not clear it here.
// Without a built-in action nothing is queued.
void KPActionPerformer::openSharedData()
{
    if (auto action = builtInAction(openWithActionUID))
        queueAction(action, Dictionary::create({ { "$openWithActionUserInfo", Value(KPSharedData::sharedData()) } }), nullptr, nullptr);
}

void KPActionPerformer::saveSharedData(const RefPtr<KPSharedData>& shared, Completion completion)
{
    UIAlertControllerExtended::showPromptWithTitle("File Name (Optional)", "Please specify file name for shared data items",
        [shared, completion](AlertController& alert, int32_t) {
            // An alert without text fields gives an empty name, which is passed on like a typed
            // one.
            String name = alert.textFields().empty() ? String() : alert.textFields().front()->text();
            KPSavedDataDataSource::savedDataDataSource()->saveSharedData(shared, name, [completion](auto&&...) {
                if (completion)
                    completion();
            });
        },
        UIAlertControllerExtended::OptionOK, false, shared->shareTitle());
}

// A null link, or a missing built-in action, makes this a no-op.
void KPActionPerformer::handleOpenURL(const RefPtr<URL>& url)
{
    auto action = builtInAction(openWithActionUID);
    if (!action || !url)
        return;
    // A file URL is wrapped in a data value holder, while any other URL is passed as it is.
    Value content = url->isFileURL() ? Value(KPDataValueHolder::holderWithValue(Value(url))) : Value(url);
    queueAction(action, Dictionary::create({ { "$openWithActionUserInfo", content } }), nullptr, nullptr);
}

// Runs the action named by the link's "orvex-action" parameter with the clipboard as its input. If
// the parameter is absent, is not a string or matches no KPAction, the general paste action is
// queued instead and the queue is released.
void KPActionPerformer::pasteActionForURL(const RefPtr<URL>& url)
{
    auto query = NSURLExtended::queryDictionary(*url);
    Value named = query ? query->get("orvex-action") : Value();
    RefPtr<KPActionBase> found = named.isString() ? KPActionDataSource::dataSource()->actionByUIDOrShortUID(named.string()) : nullptr;
    RefPtr<KPAction> action(dynamic_cast<KPAction*>(found.get()));
    if (!action) {
        paste();
        releaseQueue();
        return;
    }
    auto arguments = Dictionary::create();
    Value clipboard = clipboardDataForAction(*action);
    // With nothing on the clipboard both keys stay absent, rather than being set to nil. Otherwise
    // the same value goes under each.
    if (!clipboard.isNil()) {
        arguments->set("$current", clipboard);
        arguments->set("action_in", clipboard);
    }
    // Any app can send this link: the action asks before it runs, as any action link does.
    for (const char* key : { "orvex-ask", "$ask" }) {
        // The query cannot be null here, because the action was found through a name taken from
        // it.
        if (Value ask = query->get(key); !ask.isNil())
            arguments->set(key, ask);
    }
    performActionWithPrompt(action, arguments);
}

void KPActionPerformer::paste()
{
    if (auto action = builtInAction(pasteWithActionUID))
        queueAction(action, nullptr, nullptr, nullptr);
}
