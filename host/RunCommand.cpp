#include "HostCommands.h"

#include "engine/KPActionContextConstants.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONWriter.h"
#include "services/KPLogSupport.h"
#include "services/KPTextExpanderSupport.h"
#include <atomic>
#include <cstdio>

using namespace Orvex;

namespace {

// Keeps what the command prints once the run has ended; the run thread writes it before `ended`.
class RunWatcher final : public Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        current = context->valueForVariable(KPVariableNames::shared().current);
        failMessage = context->failMessage();
        this->result = result;
        ended = true;
        RunLoop::main().wake();
    }

    Value current;
    String failMessage;
    int64_t result { 0 };
    std::atomic<bool> ended { false };
};

struct RunOptions {
    std::string identifier;
    std::string workflow;
    std::vector<std::pair<std::string, std::string>> arguments;
    std::optional<std::string> input;
    bool background { false };
    bool yes { false };
};

const char* usage = "usage: orvex run UID|SHORTUID [--workflow UID|NAME] [--arg KEY=VALUE]... [--input TEXT|@FILE] "
                    "[--background] [--yes]";

bool parse(const HostArguments& arguments, RunOptions& options)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool hasValue = i + 1 < arguments.size();
        if (argument == "--workflow" && hasValue) {
            options.workflow = arguments[++i];
        } else if (argument == "--arg" && hasValue) {
            const std::string& pair = arguments[++i];
            size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            options.arguments.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else if (argument == "--input" && hasValue) {
            options.input = arguments[++i];
        } else if (argument == "--background") {
            options.background = true;
        } else if (argument == "--yes") {
            options.yes = true;
        } else if (argument.starts_with("--") || !options.identifier.empty()) {
            return false;
        } else {
            options.identifier = argument;
        }
    }
    return !options.identifier.empty();
}

RefPtr<KPTasks> findWorkflow(const KPAction& action, const std::string& identifier)
{
    String name(identifier);
    if (auto workflow = action.workflowByUID(name))
        return workflow;
    if (auto workflows = action.allWorkflows()) {
        for (const auto& element : *workflows) {
            auto* workflow = element.as<KPTasks>();
            if (workflow && (workflow->displayName() == name || KPTasks::displayNameForTasksType(workflow->tasksType()) == name))
                return RefPtr<KPTasks>(workflow);
        }
    }
    return nullptr;
}

void printValue(const Value& value)
{
    if (!value)
        return;
    if (value.isString()) {
        std::printf("%s\n", value.string().utf8().c_str());
        return;
    }
    if (auto json = JSONWriter::write(value))
        std::printf("%s\n", json->c_str());
    else
        std::printf("%s\n", value.description().utf8().c_str());
}

} // namespace

int runCommand(const HostArguments& arguments)
{
    RunOptions options;
    if (!parse(arguments, options))
        return HostStore::fail(2, usage);
    auto [store, object, status] = HostStore::openAndFind(options.identifier);
    if (status)
        return status;
    RefPtr<KPAction> action(dynamic_cast<KPAction*>(object.get()));
    if (!action)
        return HostStore::fail(1, "'" + options.identifier + "' is a folder, not an action");

    // What comes from the command line is outside input: names that steer the engine are dropped.
    auto given = Dictionary::create();
    for (const auto& [key, value] : options.arguments)
        given->set(Value(String(KPAction::variableNameForString(String(key)))), Value(String(value)));
    if (options.input) {
        String input(*options.input);
        if (options.input->starts_with("@")) {
            auto contents = FileSystem::readFile(String(options.input->substr(1)));
            if (!contents)
                return HostStore::fail(1, "cannot read " + options.input->substr(1));
            input = String(contents->asStringView());
        }
        given->set(Value(KPVariableNames::shared().current), Value(input));
    }
    auto variables = KPActionPerformer::argumentsFromOutside(given.get());
    if (!options.workflow.empty()) {
        auto workflow = findWorkflow(*action, options.workflow);
        if (!workflow)
            return HostStore::fail(1, "the action has no workflow '" + options.workflow + "'");
        variables->set(Value(String("orvex-workflow")), Value(workflow->uid()));
    }
    if (options.background) {
        variables->set(Value(KPVariableNames::shared().actionPerformType), Value(int64_t(4)));
        action->setSkipActionPerformerPlaceHolder(true);
    }
    // As a person at the terminal who answers the launch question with "Yes": it is not asked again.
    if (options.yes && action->promptToLaunch()) {
        store->updateActionWithUID(action->uid(), [](KPAction& stored) { stored.setPromptToLaunch(false); });
        action->setPromptToLaunch(false);
    }
    // And lets a long loop go on whenever the loop guard would ask; questions of access are still asked.
    if (options.yes)
        variables->set(Value(String(VAR_CONTINUE_LOOPS)), Value(true));

    auto performer = KPActionPerformer::actionPerformer();
    auto watcher = make<RunWatcher>();
    performer->setActive(true);
    // Snippets changed since they were last taken are offered first, so that the run expands the new ones.
    KPTextExpanderSupport::maybeUpdateTextExpanderSnippets();
    if (!performer->queueAction(action, variables, nullptr, watcher))
        return HostStore::fail(1, "the action could not be queued");
    // The run's end steps go on after it told its delegates (replies, logs, the scheduler); the process
    // ends only once the performer has let the run go and its run thread is done, or its exit would tear
    // down what that thread still uses.
    RunLoop::main().runUntil([&] { return watcher->ended.load() && performerSettled(*performer); });
    performer->setActive(false);

    printValue(watcher->current);
    if (action->enableLog()) {
        String log = KPLogSupport::actionLogContents(action->uid());
        if (!log.isEmpty())
            std::printf("%s\n", log.utf8().c_str());
    }
    switch (static_cast<KPTaskResult>(watcher->result)) {
    case KPTaskResult::Success:
    case KPTaskResult::StoppedAsSuccess:
    case KPTaskResult::Suspended:
        return 0;
    case KPTaskResult::Cancelled:
        std::fprintf(stderr, "orvex: the run was cancelled\n");
        return 2;
    default:
        return HostStore::fail(1, watcher->failMessage.isEmpty() ? std::string("the run failed") : watcher->failMessage.utf8());
    }
}
