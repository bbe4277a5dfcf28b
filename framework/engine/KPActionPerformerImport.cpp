// Imports of action documents and the install question of catalogue actions named by links.

#include "engine/KPActionPerformer.h"

#include "engine/KPActionPerformerQueue.h"
#include "engine/KPLinkQuestion.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "services/KPOrvexSupport.h"
#include "services/KPSharedData.h"
#include "services/KPSharedDataItem.h"
#include "services/KPUtils.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

namespace {

bool isActionDocumentType(const String& type)
{
    return type.equalsIgnoringCase("com.61lanterns.orvex.Action") || type.equalsIgnoringCase("com.61lanterns.orvex.Actions");
}

// The run of an action launched from an install question does not count as a use of it.
RefPtr<Dictionary> launchArguments(const Dictionary* query)
{
    auto arguments = KPActionPerformer::argumentsFromOutside(query);
    // Set after the conversion, so it replaces any $trackUsage entry that arrived through the
    // link.
    arguments->set("$trackUsage", false);
    return arguments;
}

} // namespace

// The link's query names the document; the actions loaded from it go to importActions together
// with that query, so the link's other entries reach the install step. The failure exits release
// the queue here, while the success exit leaves that to the answer of the question.
void KPActionPerformer::importActionForURL(const RefPtr<URL>& url)
{
    auto query = NSURLExtended::queryDictionary(*url);
    // A link without a query yields a null Value, which then fails the string test just as a
    // missing entry does.
    Value address = query ? query->get("orvex-url") : Value();
    if (!address.isString() || address.string().isEmpty()) {
        refuseLink(*url, "the link names no document to import (\"orvex-url\")");
        releaseQueue();
        return;
    }
    // Only a document over https: a plain http one could have been changed on the way, and another app
    // must not make us read the person's files.
    RefPtr<URL> document = URL::create(address.string());
    RefPtr<Array> actions;
    // The scheme is lowercased first, so HTTPS passes too. With another scheme, or an address that
    // makes no URL, actions stays null and the failure path below handles it like an unreadable
    // document.
    if (document && document->scheme().lowercased() == "https")
        actions = KPActionDataSource::dataSource()->loadActionsFromURL(document.get());
    if (actions && actions->count()) {
        importActions(actions, query);
        return;
    }
    String message = format("Unable to import actions from URL: %@", { url->absoluteString() });
    refuseLink(*url, message);
    // This alert only informs and has no step waiting on it, so the queue is released right after
    // it instead of from a button.
    UIAlertControllerExtended::showWithTitle("Import Actions", message);
    releaseQueue();
}

// Here the URL is the document itself, not a link that names one. There are no link entries to
// pass on, hence the null query. A null URL releases the queue without a refusal, as there is no
// link to report.
void KPActionPerformer::importActionsForURL(const RefPtr<URL>& url)
{
    RefPtr<Array> actions = url ? KPActionDataSource::dataSource()->loadActionsFromURL(url.get()) : nullptr;
    if (!actions || !actions->count()) {
        if (url)
            refuseLink(*url, format("no actions could be read from %@", { url->isFileURL() ? url->path() : url->absoluteString() }));
        releaseQueue();
        return;
    }
    importActions(actions, nullptr);
}

void KPActionPerformer::importActionsFromSharedData(const RefPtr<KPSharedData>& sharedData)
{
    auto items = sharedData ? sharedData->items() : std::vector<RefPtr<KPSharedDataItem>> {};
    if (items.empty() || !isActionDocumentType(items.front()->type()))
        return;
    // The inbox holds files as data holders of their bytes.
    const Value& content = items.front()->data();
    // The bytes come out of a KPDataValueHolder if the value is one, otherwise from a plain Data
    // value. A value of neither kind gives null bytes.
    RefPtr<Data> bytes = content.as<KPDataValueHolder>() ? content.as<KPDataValueHolder>()->data() : RefPtr<Data>(content.as<Data>());
    RefPtr<Array> actions = KPActionDataSource::loadActionsFromData(bytes.get());
    if (!actions || !actions->count()) {
        releaseQueue();
        return;
    }
    // The inbox keeps the document until the person says yes: declining must not lose it.
    askToImport(actions, nullptr, [sharedData, items] { sharedData->clearItems(items); });
}

void KPActionPerformer::importActions(const RefPtr<Array>& actions, const RefPtr<Dictionary>& query)
{
    // The empty completion means that a yes has nothing left to do after the install, unlike the
    // inbox import, which then clears its items.
    askToImport(actions, query, {});
}

// Prepares the actions first and asks afterwards, so whatever a yes installs already has its fresh
// uid. The accepted callback runs on yes only, whereas the queue is released on either answer.
void KPActionPerformer::askToImport(const RefPtr<Array>& actions, const RefPtr<Dictionary>& query, Completion accepted)
{
    String firstName;
    for (const Value& element : *actions) {
        // Elements that are not actions are passed over and do not stop the import.
        auto* action = element.as<KPActionBase>();
        if (!action)
            continue;
        // Never replaces a stored action, and asks before its first run.
        action->setUid(KPUtils::nextUIDAsString());
        // The launch prompt belongs to KPAction; other kinds of KPActionBase get just the new uid.
        if (auto* runnable = element.as<KPAction>())
            runnable->setPromptToLaunch(true);
        if (firstName.isNull())
            firstName = action->displayName();
    }
    // Three elements give "3 actions"; a single one is named, as in "action: 'Backup'". The count
    // covers the array's elements, so it can be compared with one before a name is needed.
    String subject = actions->count() > 1 ? format("%d actions", { int32_t(actions->count()) }) : format("action: '%@'", { firstName });
    // The answer arrives through a callback, so the callback holds the performer to be able to
    // release its queue then.
    RefPtr<KPActionPerformer> protector(this);
    KPLinkQuestion::ask("Import Action(s)", format("Would you like to import %@?", { subject }),
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo,
        [protector, actions, query, accepted = std::move(accepted)](int32_t option) {
            if (option == UIAlertControllerExtended::OptionYes) {
                // The install comes before the callback: the inbox must not drop its document
                // until the actions have been handed over.
                KPOrvexSupport::orvexSupport()->installActions(*actions, query.get());
                if (accepted)
                    accepted();
            }
            protector->releaseQueue();
        });
}

void KPActionPerformer::installActionWithPrompt(const RefPtr<KPAction>& action, const RefPtr<Dictionary>& query)
{
    installActionWithPrompt(action, query, "Import Actions", true);
}

// Offers the choices for one action. Either the link asks for no question and the action is queued
// at once, or an alert is shown whose buttons each do their step and then release the queue.
void KPActionPerformer::installActionWithPrompt(
    const RefPtr<KPAction>& action, const RefPtr<Dictionary>& query, const String& title, bool includeAddToMyActions)
{
    Value ask = query ? query->get("orvex-ask") : Value();
    // Only the text NO, in any letter case, skips the alert. A missing entry or another value such
    // as 0 shows it.
    if (ask.isString() && ask.string().equalsIgnoringCase("NO")) {
        // Queued before the release, so that the action is already waiting when the queue moves
        // on.
        queueAction(action, launchArguments(query.get()), nullptr, nullptr);
        releaseQueue();
        return;
    }
    auto alert = AlertController::create(title, format("\"%@\" (%@)", { action->displayName(), action->description() }));
    RefPtr<KPActionPerformer> protector(this);
    // Wraps a button's step so that the release follows it, which keeps a new button from leaving
    // the queue held. Cancel passes an empty step and just releases. The helper captures by
    // reference and must stay within this method; the stored handler captures by value because it
    // runs later.
    auto button = [&](const char* name, AlertAction::Style style, std::function<void()> step) {
        alert->addAction(AlertAction::create(name, style, [protector, step = std::move(step)](AlertAction&) {
            if (step)
                step();
            protector->releaseQueue();
        }));
    };
    auto install = [action, query](bool perform) {
        KPOrvexSupport::orvexSupport()->installAction(action, query.get(), false, perform);
    };
    button("Cancel", AlertAction::Style::Cancel, {});
    // Launch runs the action without installing it, with the same arguments as the path that skips
    // the alert.
    button("Launch", AlertAction::Style::Default, [protector, action, query] {
        protector->queueAction(action, launchArguments(query.get()), nullptr, nullptr);
    });
    button("Install", AlertAction::Style::Default, [install] { install(false); });
    button("Install and Launch", AlertAction::Style::Default, [install] { install(true); });
    if (includeAddToMyActions) {
        button("Add to My Actions", AlertAction::Style::Default,
            [action] { KPActionDirectory::actionDirectory()->addEntryForAction(*action, KPActionDirectory::User); });
    }
    // If the alert cannot be shown, no button will be pressed, so the release has to happen here.
    if (!KPLinkQuestion::show(alert))
        releaseQueue();
}
