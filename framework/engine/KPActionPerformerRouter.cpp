// The router of "orvex" and "file" links that the run queue hands out, on the main thread.

#include "engine/KPActionPerformer.h"

#include "engine/KPActionPerformerQueue.h"
#include "engine/KPLinkQuestion.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "loop/RunLoop.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "services/KPBackupSupport.h"
#include "services/KPCustomAccountManager.h"
#include "services/KPLocationManager.h"
#include "services/KPTextExpanderSupport.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIAlertControllerExtended.h"
#include <array>
#include <filesystem>

using namespace Orvex;

namespace {

// A copy of an opened file in a new folder of the temporary folder; null with the reason when it cannot
// be made. Only a regular file is copied.
String copyIntoTemporaryFolder(const URL& file, String& reason)
{
    String path = file.path();
    std::error_code error;
    if (path.isEmpty() || !std::filesystem::is_regular_file(std::filesystem::path(path.utf8()), error)) {
        reason = "the backup is not a file";
        return {};
    }
    String folder = KPActionDataSource::newTemporaryFolder(true);
    String copy = folder.isNull() ? String() : Paths::join(folder, PathText::lastPathComponent(path));
    if (copy.isNull() || !FileSystem::copyItem(path, copy, &reason))
        return {};
    return copy;
}

enum class Command : uint8_t {
    ResumeAction,
    FailAction,
    CancelAction,
    Paste,
    EnableWidget,
    OpenSharedData,
    ImportAction,
    ImportActions,
    UpdateSnippets,
    ResumeLocationManager,
    XCallbackURL,
    None,
};

// Compared lower-cased, in this order; the first match wins.
constexpr std::array<const char*, size_t(Command::None)> commandHosts {
    "resumeaction", "failaction", "cancelaction", "paste", "enablewidget", "openshareddata", "importaction",
    "importactions", "$updatetextexpandersnippets", "$resumelocationmanager", "x-callback-url",
};

Command commandForHost(const String& host)
{
    String lowered = host.lowercased();
    for (size_t index = 0; index < commandHosts.size(); ++index) {
        if (lowered == commandHosts[index])
            return Command(index);
    }
    return Command::None;
}

bool isNoAnswer(const Value& value)
{
    return value.isString() && (value.string() == "0" || value.string().equalsIgnoringCase("no"));
}

RefPtr<KPAction> catalogueAction(const String& identifier)
{
    auto directory = KPActionDirectory::actionDirectory();
    RefPtr<KPAction> action;
    if (auto entry = directory->actionDirectoryEntryForShortUID(identifier))
        action = entry->createAction();
    if (!action) {
        if (auto entry = directory->actionDirectoryEntryForUID(identifier))
            action = entry->createAction();
    }
    return action;
}

// The session a resume link names: "orvex-session", else a value that reads "orvex-session=<uid>" once
// decoded (callers that packed the whole entry into one value).
String sessionOf(const Dictionary& entries)
{
    Value named = entries.get("orvex-session");
    String session = named.isString() ? named.string() : String();
    if (named.isNil()) {
        for (const auto& [key, value] : entries) {
            if (!value.isString() || !value.string().startsWith("orvex-session"))
                continue;
            String decoded = NSStringExtended::urlDecode(value.string());
            if (decoded.isNull())
                continue;
            std::vector<String> pieces;
            size_t start = 0;
            auto units = decoded.view();
            for (size_t index = 0; index <= units.size(); ++index) {
                if (index == units.size() || units[index] == u'=' || units[index] == u'+') {
                    pieces.push_back(decoded.substring(start, index - start));
                    start = index + 1;
                }
            }
            if (pieces.size() > 1)
                session = pieces[1];
        }
    }
    return session.isNull() ? String::empty() : session.trimmed();
}

} // namespace

void KPActionPerformer::releaseQueue()
{
    m_queue->setPerformInProgress(false);
}

void KPActionPerformer::refuseLink(const URL& url, const String& reason)
{
    NotificationCenter::defaultCenter().post(linkRefusedNotification, Value(const_cast<URL*>(&url)),
        Dictionary::create({ { "reason", reason } }));
}

bool KPActionPerformer::notAsk(const Dictionary* arguments)
{
    return arguments && replyHops(arguments->get(replyHopsKey)) <= silentReplyHops
        && (isNoAnswer(arguments->get("orvex-ask")) || isNoAnswer(arguments->get("$ask")));
}

void KPActionPerformer::performActionForURL(const RefPtr<URL>& url)
{
    if (!url) {
        releaseQueue();
        return;
    }
    String scheme = url->scheme().lowercased();
    if (scheme == "file") {
        if (KPActionDataSource::isActionURL(url.get())) {
            importActionsForURL(url);
            return;
        }
        if (NSStringExtended::utiForPath(url->absoluteString()).equalsIgnoringCase(UTI_BACKUP)) {
            // A restore that does not happen is reported like a refused link, whether it could not be
            // queued or its run ended without restoring.
            String reason;
            auto ended = [url](bool restored) {
                if (!restored)
                    RunLoop::main().post([url] { refuseLink(*url, "the backup was not restored"); });
            };
            // The restore reads files of the process's own folders only: the file the person opened is
            // copied into its temporary folder first.
            String copy = copyIntoTemporaryFolder(*url, reason);
            if (copy.isNull() || !KPBackupSupport::restoreBackup(Value(URL::fileURLWithPath(copy)), &reason, ended))
                refuseLink(*url, reason);
        } else
            handleOpenURL(url);
        releaseQueue();
        return;
    }
    if (scheme != "orvex") {
        // A sign-in's answer may come back to the account that waits for it.
        if (!KPCustomAccountManager::customInstance()->handleOpenURL(url.get()))
            refuseLink(*url, format("links of the scheme '%@' are not handled", { url->scheme() }));
        releaseQueue();
        return;
    }

    Command command = commandForHost(url->host());
    switch (command) {
    case Command::ResumeAction:
        resumeActionForURL(*url, "x-success");
        return;
    case Command::FailAction:
        failActionForURL(url);
        return;
    case Command::CancelAction:
        cancelActionForURL(url);
        return;
    case Command::Paste:
        pasteActionForURL(url);
        return;
    case Command::EnableWidget:
        enableWidget();
        return;
    case Command::OpenSharedData:
        openSharedDataWithPrompt();
        return;
    case Command::ImportAction:
    case Command::ImportActions:
        importActionForURL(url);
        return;
    case Command::UpdateSnippets:
        updateTextExpanderSnippetsFor(url.get());
        return;
    case Command::ResumeLocationManager:
        resumeLocationManager(url.get());
        return;
    case Command::XCallbackURL:
    case Command::None:
        break;
    }

    String identifier = command == Command::XCallbackURL ? url->lastPathComponent() : url->host();
    RefPtr<Dictionary> arguments = NSURLExtended::decodedQueryDictionary(*url);
    if (!arguments)
        arguments = Dictionary::create();
    if (replyHops(arguments->get(replyHopsKey)) > maximumReplyHops) {
        refuseLink(*url, format("the link continues a chain of more than %@ replies of runs", { Value(maximumReplyHops) }));
        releaseQueue();
        return;
    }
    RefPtr<KPActionBase> stored = KPActionDataSource::dataSource()->actionByUIDOrShortUID(identifier);
    if (RefPtr<KPAction> action = dynamic_cast<KPAction*>(stored.get())) {
        Value input = arguments->get("action_in");
        if (input.isString() && input.string() == "clipboard") {
            Value clipboard = clipboardDataForAction(*action);
            if (clipboard.isNil()) {
                arguments->remove("action_in");
            } else {
                arguments->set("action_in", clipboard);
                arguments->set("$in", clipboard);
            }
        } else if (!input.isNil()) {
            arguments->set("$in", input);
        }
        performActionWithPrompt(action, arguments);
        return;
    }
    if (!stored) {
        if (KPCustomAccountManager::customInstance()->handleOpenURL(url.get())) {
            releaseQueue();
            return;
        }
        if (RefPtr<KPAction> action = catalogueAction(identifier)) {
            installActionWithPrompt(action, arguments, "Launch/Install Action", false);
            return;
        }
    }
    refuseLink(*url, stored ? format("'%@' is a folder, not an action", { identifier }) : format("there is no action '%@'", { identifier }));
    failedToPerformActionForURL(*url);
    releaseQueue();
}

void KPActionPerformer::performActionWithPrompt(const RefPtr<KPAction>& action, const RefPtr<Dictionary>& arguments)
{
    auto& settings = KPSettings::getInstance();
    String message;
    bool ask = !notAsk(arguments.get());
    Value scheduledDate = arguments ? arguments->get("orvex-scheduledDate") : Value();
    Value location = arguments ? arguments->get("orvex_location") : Value();
    const String& prompt = action->launchPrompt();
    if (!ask) {
    } else if (!scheduledDate.isNil()) {
        ask = settings.promptToLaunchScheduledActions();
        message = prompt.isEmpty()
            ? format("Do you want to launch action \"%@\" scheduled for %@?", { action->displayName(), scheduledDate })
            : format("Do you want to %@ scheduled for %@?", { prompt, scheduledDate });
    } else if (!location.isNil()) {
        ask = settings.promptToLaunchActionsForLocation();
        message = prompt.isEmpty()
            ? format("Do you want to launch action \"%@\" for location \"%@\"?", { action->displayName(), location })
            : format("Do you want to %@ for location \"%@\"?", { prompt, location });
    } else {
        message = format("Do you want to launch action: \"%@\"?", { action->displayName() });
    }
    if (!ask) {
        queueAction(action, argumentsFromOutside(arguments.get()), nullptr, nullptr);
        releaseQueue();
        return;
    }
    promptToLaunchAction(action, message, arguments);
}

void KPActionPerformer::promptToLaunchAction(const RefPtr<KPAction>& action, const String& message, const RefPtr<Dictionary>& arguments)
{
    RefPtr<KPActionPerformer> protector(this);
    KPLinkQuestion::ask("Launch Action", message, UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo,
        [protector, action, arguments](int32_t option) {
            if (option == UIAlertControllerExtended::OptionYes)
                protector->queueAction(action, argumentsFromOutside(arguments.get()), nullptr, nullptr);
            protector->releaseQueue();
        });
}

void KPActionPerformer::resumeActionForURL(const RefPtr<URL>& url)
{
    if (url)
        resumeActionForURL(*url, "x-success");
    else
        releaseQueue();
}

void KPActionPerformer::failActionForURL(const RefPtr<URL>& url)
{
    if (url)
        resumeActionForURL(*url, "x-error");
    else
        releaseQueue();
}

void KPActionPerformer::cancelActionForURL(const RefPtr<URL>& url)
{
    if (url)
        resumeActionForURL(*url, "x-cancel");
    else
        releaseQueue();
}

void KPActionPerformer::resumeActionForURL(const URL& url, const char* status)
{
    auto entries = NSURLExtended::queryDictionary(url);
    if (!entries)
        entries = Dictionary::create();
    if (auto fragment = NSURLExtended::fragmentDictionary(url)) {
        for (const auto& [key, value] : *fragment)
            entries->set(key, value);
    }

    // Only a run that the link names by its uid resumes: another app cannot pick up the last parked run.
    String session = sessionOf(*entries);
    RefPtr<KPRuntimeActionContext> context = session.isEmpty() ? nullptr : KPRuntimeActionContext::loadFromFile(session);
    auto* action = context ? dynamic_cast<KPAction*>(context->action().get()) : nullptr;
    if (!action) {
        refuseLink(url, session.isEmpty() ? String("the link names no parked run") : format("there is no parked run '%@'", { session }));
        releaseQueue();
        return;
    }
    KPRuntimeActionContext::deleteFile(session);
    action->setResumedAction(true);
    // What a parked Launch Action expects goes with this resume.
    Value expected = context->valueForVariable(VAR_LAUNCH_ACTION_OUTPUTS);
    context->setValueForVariable(VAR_LAUNCH_ACTION_OUTPUTS, Value());
    context->addVariables(*resumeVariables(*entries, status, expected));
    releaseQueue();
    if (!KPSettings::getInstance().promptToResumeActions()) {
        scheduleActionContext(context);
        return;
    }
    RefPtr<KPActionPerformer> protector(this);
    KPLinkQuestion::ask("Resume Action", format("Do you want to resume action: \"%@\"?", { action->displayName() }),
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo, [protector, context](int32_t option) {
            if (option == UIAlertControllerExtended::OptionYes)
                protector->scheduleActionContext(context);
        });
}

RefPtr<Dictionary> KPActionPerformer::resumeVariables(const Dictionary& entries, const String& status, const Value& expected)
{
    // Expected outputs that are not a list (no Launch Action wrote them) let nothing through.
    bool restricted = !expected.isNil();
    const Array* declared = expected.asArray();
    auto variables = Dictionary::create();
    for (const auto& [key, value] : entries) {
        if (!key.isString())
            continue;
        String name = restricted ? KPAction::variableNameForString(key.string()) : key.string();
        if (restricted && (!declared || !declared->contains(Value(name))))
            continue;
        // The caller's entries are the answer's values; names of the engine ("$…") and the run's input
        // stay the run's own.
        if (isReservedRunVariable(name, OutsideInput::Refused) || name == "x-status")
            continue;
        variables->set(name, value.isString() ? Value(NSURLExtended::decodeValue(value.string())) : value);
    }
    // The router says how the other app answered, whatever the link carries.
    variables->set("x-status", status);
    return variables;
}

void KPActionPerformer::failedToPerformActionForURL(const URL& url)
{
    auto entries = NSURLExtended::queryDictionary(url);
    Value target = entries ? entries->get("x-error") : Value();
    if (!target.isString() || target.string().isEmpty())
        return;
    RefPtr<URL> reply = URL::create(target.string());
    if (!reply)
        return;
    // Another app hears not to ask before it handles the failure. A reply of our own scheme goes to the
    // router with its own questions: the caller cannot chain a run past its launch question through it.
    auto added = Dictionary::create({ { "x-status", "x-error" } });
    if (reply->scheme().lowercased() != "orvex")
        added->set("orvex-ask", "NO");
    reply = NSURLExtended::urlByAddingQuery(*reply, *added);
    if (!reply)
        return;
    String caller = entries->get("x-source").string();
    RefPtr<KPActionPerformer> protector(this);
    RunLoop::main().post([protector, reply, caller] { protector->returnToCaller(reply, caller, false); });
}

void KPActionPerformer::enableWidget()
{
    auto& settings = KPSettings::getInstance();
    if (!settings.widgetEnabled()) {
        settings.setWidgetEnabled(true);
        UIAlertControllerExtended::showWithTitle("Orvex", "Widget is enabled now.");
    }
    releaseQueue();
}

void KPActionPerformer::updateTextExpanderSnippetsFor(const URL*)
{
    KPLinkQuestion::ask("Update TextExpander Snippets", "Would you like to update TextExpander snippets now?",
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo, [](int32_t option) {
            if (option == UIAlertControllerExtended::OptionYes)
                KPTextExpanderSupport::updateTextExpanderSnippets();
            else if (option == UIAlertControllerExtended::OptionNo)
                KPTextExpanderSupport::setTextExpanderEnabled(false);
        });
    releaseQueue();
}

void KPActionPerformer::resumeLocationManager(const URL*)
{
    if (auto manager = KPLocationManager::locationManager())
        manager->resume();
    releaseQueue();
}
