#include "HostCommands.h"

#include "HostURLHandler.h"
#include "engine/KPActionContextConstants.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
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
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

using namespace Orvex;

namespace {

// Keeps what the command prints once the run has ended. It hears every run of the performer and keeps
// to the first that starts, its own: a run parked for a reply (a launched action's) and resumed later
// carries the same "$uid", and its end is the one that counts. Runs end on their own threads.
class RunWatcher final : public Object, public KPActionPerformerDelegate {
public:
    void performStarted(KPRuntimeActionContext* context) override
    {
        std::lock_guard lock(m_lock);
        if (m_uid.isNull())
            m_uid = uidOf(context);
    }

    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        {
            std::lock_guard lock(m_lock);
            // A run that failed before it started is still the command's own. Another run's end (one
            // the run launched) only wakes the command, to look whether all is done.
            if (m_uid.isNull()) {
                m_uid = uidOf(context);
            } else if (uidOf(context) != m_uid) {
                RunLoop::main().wake();
                return;
            }
            m_current = context->valueForVariable(KPVariableNames::shared().current);
            m_failMessage = context->failMessage();
            m_result = result;
        }
        ended = true;
        RunLoop::main().wake();
    }


    Value current() const
    {
        std::lock_guard lock(m_lock);
        return m_current;
    }
    String failMessage() const
    {
        std::lock_guard lock(m_lock);
        return m_failMessage;
    }
    int64_t result() const
    {
        std::lock_guard lock(m_lock);
        return m_result;
    }

    std::atomic<bool> ended { false };

private:
    static String uidOf(KPRuntimeActionContext* context)
    {
        return context ? context->valueForVariable(KPVariableNames::shared().uid).string() : String();
    }

    mutable std::mutex m_lock;
    String m_uid;
    Value m_current;
    String m_failMessage;
    int64_t m_result { 0 };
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

// Whole doubles inside lists and dictionaries as integers, so that their JSON shows the plain decimal text
// ("42", not "42.0"); beyond 1e17 the exponent form stays, as a number alone shows it.
Value withPlainNumbers(const Value& value)
{
    if (value.type() == Value::Type::Double || value.type() == Value::Type::Float) {
        double number = value.doubleValue();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e17)
            return Value(static_cast<int64_t>(number));
        return value;
    }
    if (auto* list = value.asArray()) {
        auto copy = Array::create();
        for (const Value& element : list->items())
            copy->append(withPlainNumbers(element));
        return Value(copy);
    }
    if (auto* map = value.asDictionary()) {
        auto copy = Dictionary::create();
        for (const auto& [key, element] : map->entries())
            copy->set(key, withPlainNumbers(element));
        return Value(copy);
    }
    return value;
}

void printValue(const Value& value)
{
    if (!value)
        return;
    // Texts as they are, numbers as their plain decimal text.
    if (value.isString() || value.isNumber()) {
        std::printf("%s\n", value.description().utf8().c_str());
        return;
    }
    if (auto json = JSONWriter::write(withPlainNumbers(value)))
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
    performer->addDelegate(watcher);
    performer->setActive(true);
    // Snippets changed since they were last taken are offered first, so that the run expands the new ones.
    KPTextExpanderSupport::maybeUpdateTextExpanderSnippets();
    if (!performer->queueAction(action, variables, nullptr, watcher))
        return HostStore::fail(1, "the action could not be queued");
    // The run's end steps go on after it told its delegates (replies, logs, the scheduler); the process
    // ends only once the performer has let the run go and its run thread is done, or its exit would tear
    // down what that thread still uses.
    auto settled = [&] { return watcher->ended.load() && performerSettled(*performer); };
    // The run's end may post a reply of ours to the main loop (a launched action answering the run it
    // parked): the command ends once the main loop has nothing left to hand over and the performer is
    // settled, so that a resumed run ends here too.
    while (true) {
        RunLoop::main().runUntil(settled, std::chrono::milliseconds(200));
        while (RunLoop::main().runOnce()) { }
        if (settled())
            break;
    }
    performer->setActive(false);
    performer->removeDelegate(watcher.get());

    printValue(watcher->current());
    if (action->enableLog()) {
        String log = KPLogSupport::actionLogContents(action->uid());
        if (!log.isEmpty())
            std::printf("%s\n", log.utf8().c_str());
    }
    // A link the run left to open after it ended (Open URL, Web Search) that could not be opened fails
    // the command: the person learns that nothing was opened.
    if (auto* links = dynamic_cast<HostURLHandler*>(KPTask::urlHandler())) {
        std::string failure = links->failure();
        if (!failure.empty() && runExitStatus(watcher->result(), watcher->failMessage()) == 0)
            return HostStore::fail(1, failure);
    }
    return runExitStatus(watcher->result(), watcher->failMessage());
}

int runExitStatus(int64_t result, const String& failMessage)
{
    switch (static_cast<KPTaskResult>(result)) {
    case KPTaskResult::Success:
    case KPTaskResult::StoppedAsSuccess:
    case KPTaskResult::Suspended:
        return 0;
    case KPTaskResult::Cancelled:
        std::fprintf(stderr, "orvex: the run was cancelled\n");
        return 2;
    default:
        return HostStore::fail(1, failMessage.isEmpty() ? std::string("the run failed") : failMessage.utf8());
    }
}
