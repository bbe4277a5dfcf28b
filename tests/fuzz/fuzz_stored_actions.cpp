// Builds actions from the stored forms of every task class (the record keys and form fields of
// tests/tasks/golden/task-forms.txt) with values, flags and nesting taken from the input, imports them
// into a store under a private data root and runs each headless: no presenter, no network (the network
// module is not built here), no modules at all. Whatever a stored record holds, import and run end
// without a memory fault, undefined behaviour or a hang.
#include "engine/KPActionPerformer.h"
#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPVariableNames.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONWriter.h"
#include "services/KPFrameworkStartup.h"
#include "ui/Presenter.h"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvex;

namespace {

enum class Kind { Text, Number, Flag, List, Date, Icon, Color };

struct StoredForm {
    std::string className;
    bool controlFlow { false };
    std::vector<std::pair<std::string, Kind>> keys;
};

// Classes left out: those whose run waits for the clock by design (a pause the record sets, which says
// nothing of the record), and E-mail, which hands its message to the desktop's mail program, another
// process.
bool leftOut(const std::string& name)
{
    return name == "KPTask" || name == "KPTask_Sleep" || name == "KPTask_Wait" || name == "KPTask_Email";
}

std::vector<StoredForm> readStoredForms(const char* path)
{
    std::vector<StoredForm> forms;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with("== ")) {
            forms.push_back({ line.substr(3), false, {} });
            continue;
        }
        if (forms.empty())
            continue;
        StoredForm& form = forms.back();
        auto addKey = [&](const std::string& key, Kind kind) {
            if (key.empty() || key == "$class$")
                return;
            for (auto& known : form.keys) {
                if (known.first == key) {
                    // A form field tells the kind better than a record's default.
                    if (kind != Kind::Text)
                        known.second = kind;
                    return;
                }
            }
            form.keys.emplace_back(key, kind);
        };
        if (line.starts_with("answers:")) {
            form.controlFlow = line.find(" controlFlow=1") != std::string::npos;
        } else if (line.starts_with("record:")) {
            std::istringstream words(line.substr(7));
            std::string word;
            while (words >> word) {
                size_t equals = word.find('=');
                std::string key = word.substr(0, equals);
                std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
                bool numeric = !value.empty() && value.find_first_not_of("-0123456789.") == std::string::npos;
                addKey(key, value == "0" || value == "1" ? Kind::Flag : numeric ? Kind::Number : Kind::Text);
            }
        } else if (line.starts_with("  ") && line.size() > 2 && line[2] != ' ') {
            // "  key "Label" Class ...": the field's key and the class of its value.
            std::string key = line.substr(2, line.find(' ', 2) - 2);
            size_t closing = line.find("\" ", line.find('"') + 1);
            std::string valueClass = closing == std::string::npos ? std::string() : line.substr(closing + 2, line.find(' ', closing + 2) - closing - 2);
            Kind kind = valueClass == "NSNumber" ? Kind::Number
                : valueClass == "NSArray"        ? Kind::List
                : valueClass == "NSDate"         ? Kind::Date
                : valueClass == "KPActionIcon"   ? Kind::Icon
                : valueClass == "UIColor"        ? Kind::Color
                                                 : Kind::Text;
            addKey(key, kind);
        }
    }
    std::erase_if(forms, [](const StoredForm& form) { return leftOut(form.className); });
    return forms;
}

const std::vector<StoredForm>& storedForms()
{
    static const std::vector<StoredForm> forms = readStoredForms(ORVEX_TASK_FORMS_FILE);
    return forms;
}

// Texts that reach the code paths records lead to: macros, numbers as text, paths, links, lists.
const char* const sampleTexts[] = { "", "x", "$(x)", "$(input)", "$in", "a:x", "s:x", "1", "-1", "0.5", "1e308", "9999999999",
    "NaN", "$(x.count)", "[1, 2, 3]", "{\"a\": 1}", "a=1\nb=2", "..", "../../etc/hostname", "lfile:///x",
    "http://127.0.0.1:9/", "orvex://x", "%@%@%@", "%n", "\xF0\x9F\x98\x80", "((((((((((a)))))))))))", "$(", "5..5", "true" };

// Rare choices are taken on the largest value of their range: an input that runs out reads as zeros, and
// then builds plain records rather than odd ones.
Value fuzzedValue(FuzzedDataProvider& input, Kind kind, int depth);

Value fuzzedText(FuzzedDataProvider& input)
{
    if (input.ConsumeBool())
        return Value(String(sampleTexts[input.ConsumeIntegralInRange<size_t>(0, std::size(sampleTexts) - 1)]));
    return Value(String::fromUTF8(input.ConsumeRandomLengthString(64)));
}

Value fuzzedNumber(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return Value(int64_t(input.ConsumeIntegralInRange<int64_t>(-3, 12)));
    case 1:
        return Value(input.ConsumeIntegral<int64_t>());
    case 2:
        return Value(input.ConsumeFloatingPoint<double>());
    default:
        return fuzzedText(input);
    }
}

Value fuzzedValue(FuzzedDataProvider& input, Kind kind, int depth)
{
    // Now and then a value of another kind than the form's: records come from outside.
    if (input.ConsumeIntegralInRange(0, 7) == 7)
        kind = static_cast<Kind>(input.ConsumeIntegralInRange(0, 6));
    switch (kind) {
    case Kind::Number:
        return fuzzedNumber(input);
    case Kind::Flag:
        return Value(input.ConsumeBool());
    case Kind::List: {
        auto list = Array::create();
        size_t count = depth > 2 ? 0 : input.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t index = 0; index < count; ++index) {
            if (input.ConsumeBool()) {
                // Named values, as argument and header lists store them.
                list->append(Value(Dictionary::create({ { Value(String("$class$")), Value(String("KPNamedValue")) },
                    { Value(String("name")), fuzzedText(input) }, { Value(String("value")), fuzzedText(input) } })));
            } else {
                list->append(fuzzedValue(input, Kind::Text, depth + 1));
            }
        }
        return Value(list);
    }
    case Kind::Date: {
        // Stored as "NSDate(seconds)" since 2001.
        char text[64];
        std::snprintf(text, sizeof text, "NSDate(%f)", input.ConsumeFloatingPoint<double>());
        return Value(String(text));
    }
    case Kind::Icon:
        return Value(Dictionary::create({ { Value(String("$class$")), Value(String("KPActionIcon")) },
            { Value(String("icon")), fuzzedText(input) }, { Value(String("type")), fuzzedNumber(input) },
            { Value(String("backgroundColor")), fuzzedValue(input, Kind::Color, depth + 1) } }));
    case Kind::Color: {
        // Stored as "UIColor(red, green, blue, alpha)".
        if (!input.ConsumeBool())
            return fuzzedText(input);
        char text[160];
        std::snprintf(text, sizeof text, "UIColor(%g, %g, %g, %g)", input.ConsumeFloatingPoint<double>(), input.ConsumeProbability<double>(),
            input.ConsumeProbability<double>(), input.ConsumeFloatingPoint<double>());
        return Value(String(text));
    }
    case Kind::Text:
    default:
        return fuzzedText(input);
    }
}

RefPtr<Dictionary> fuzzedTask(FuzzedDataProvider& input, int depth, size_t& budget);

// Blocks as stored: each a list of tasks ending with its block end.
RefPtr<Array> fuzzedBlocks(FuzzedDataProvider& input, int depth, size_t& budget)
{
    auto blocks = Array::create();
    size_t count = input.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t block = 0; block < count; ++block) {
        auto tasks = Array::create();
        size_t inside = depth > 3 ? 0 : input.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t index = 0; index < inside && budget; ++index)
            tasks->append(Value(fuzzedTask(input, depth + 1, budget)));
        if (input.ConsumeIntegralInRange(0, 7) != 7)
            tasks->append(Value(Dictionary::create({ { Value(String("$class$")), Value(String("KPTask_ControlFlowBlockEnd")) } })));
        blocks->append(Value(Dictionary::create({ { Value(String("$class$")), Value(String("KPTask_ControlFlowBlock")) },
            { Value(String("tasks")), Value(tasks) } })));
    }
    return blocks;
}

RefPtr<Dictionary> fuzzedTask(FuzzedDataProvider& input, int depth, size_t& budget)
{
    --budget;
    const auto& forms = storedForms();
    const StoredForm& form = forms[input.ConsumeIntegralInRange<size_t>(0, forms.size() - 1)];
    auto task = Dictionary::create();
    task->set(Value(String("$class$")), Value(String::fromUTF8(form.className)));
    for (const auto& [key, kind] : form.keys) {
        // Each key is left out, given a value of its kind, or given another kind's.
        if (input.ConsumeIntegralInRange(0, 3) == 3)
            continue;
        task->set(Value(String::fromUTF8(key)), fuzzedValue(input, kind, 0));
    }
    // The switches every task stores, the run loop reads them.
    for (const char* flag : { "disabled", "mandatory", "alwaysPrompt", "stopActionOnFail", "stopActionOnCancel" }) {
        if (input.ConsumeIntegralInRange(0, 3) == 3)
            task->set(Value(String(flag)), Value(input.ConsumeBool()));
    }
    if (input.ConsumeIntegralInRange(0, 5) == 5)
        task->set(Value(String("condition")), fuzzedText(input));
    if (form.controlFlow || input.ConsumeIntegralInRange(0, 15) == 15)
        task->set(Value(String("blocks")), Value(fuzzedBlocks(input, depth, budget)));
    return task;
}

// The action as a share file holds it: a main workflow and, sometimes, another workflow to call.
std::string fuzzedActionDocument(FuzzedDataProvider& input)
{
    size_t budget = 12;
    auto workflowOf = [&](const char* uid, int64_t type) {
        auto tasks = Array::create();
        size_t count = input.ConsumeIntegralInRange<size_t>(1, 6);
        for (size_t index = 0; index < count && budget; ++index)
            tasks->append(Value(fuzzedTask(input, 0, budget)));
        return Value(Dictionary::create({ { Value(String("$class$")), Value(String("KPTasks")) }, { Value(String("uid")), Value(String(uid)) },
            { Value(String("tasksType")), Value(type) }, { Value(String("tasks")), Value(tasks) } }));
    };
    auto action = Dictionary::create({ { Value(String("$class$")), Value(String("KPAction")) },
        { Value(String("uid")), Value(String("F0220000-0000-4000-8000-000000000001")) }, { Value(String("shortUID")), Value(String("fuzzed")) },
        { Value(String("name")), Value(String("Fuzzed")) } });
    action->set(Value(String("runtimeTasks")), workflowOf("F0220000-0000-4000-8000-0000000000A1", 1));
    if (input.ConsumeBool())
        action->set(Value(String("workflows")), Value(Array::create({ workflowOf("F0220000-0000-4000-8000-0000000000B2", 16) })));
    auto json = JSONWriter::write(Value(Array::create({ Value(action) })));
    return json ? *json : std::string("[]");
}

// The run loop's hooks as a plain caller has them; nothing is parked.
class FuzzRunClient final : public KPWorkflowRunnerClient {
public:
    explicit FuzzRunClient(KPActionPerformer& performer)
        : m_performer(performer)
    {
    }
    void runContinuesAfterTask(KPRuntimeActionContext& context, KPTask& task) override { m_performer.maybeEndLinkedWorkflowForTask(task, context); }
    bool showsAccessMessages() override { return false; }

private:
    KPActionPerformer& m_performer;
};

// One imported action run as the performer runs it, on a thread of its own while the main loop is
// served; a run still going after a while is cancelled (a loop a record makes endless is no fault).
void runHeadless(const RefPtr<KPAction>& stored)
{
    RefPtr<KPAction> action(static_cast<KPAction*>(stored->clone().get()));
    auto context = KPRuntimeActionContext::initWithAction(action);
    // A background run: tasks that would ask end as the background rules say.
    context->setValueForVariable(KPVariableNames::shared().actionPerformType, Value(int64_t(4)));
    std::atomic<bool> finished { false };
    {
        Thread thread("orvex.fuzz.run", [&] {
            auto performer = make<KPActionPerformer>();
            KPWorkflowRunner::prepareRunContext(*context, *action);
            if (performer->includeActions(*context)) {
                performer->linkWorkflows(*context);
                FuzzRunClient client(*performer);
                KPFlatWorkflow workflow(KPWorkflowRunner::tasksForRun(*action));
                KPWorkflowRunner(*context, workflow, client).run();
            }
            finished = true;
            RunLoop::main().wake();
        });
        RunLoop::main().runUntil([&] { return finished.load(); }, std::chrono::seconds(2));
        if (!finished) {
            thread.cancel();
            RunLoop::main().runUntil([&] { return finished.load(); }, std::chrono::seconds(5));
        }
        if (!finished) {
            std::fprintf(stderr, "a run did not end within 5 s of its cancel\n");
            std::abort();
        }
    }
    context->setAction(nullptr);
    while (RunLoop::main().runOnce()) { }
}

std::string dataRoot;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/orvex-fuzz-actions-XXXXXX";
    if (!mkdtemp(folder))
        abort();
    dataRoot = folder;
    setenv("ORVEX_HOME", folder, 1);
    if (!getenv("ORVEX_RESOURCES"))
        setenv("ORVEX_RESOURCES", ORVEX_RESOURCES_FOLDER, 1);
    Presenter::setCurrent(nullptr);
    KPFrameworkStartup::start();
    // The forms are what the fuzzer builds from: without them it would fuzz nothing.
    if (storedForms().size() < 100)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::string document = fuzzedActionDocument(input);
    std::string file = dataRoot + "/fuzzed.actions";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << document;
    }
    RefPtr<KPActionDataSource> store = KPActionDataSource::dataSource();
    if (!store)
        abort();
    RefPtr<Array> imported = store->importActionsFromFile(String::fromUTF8(file));
    if (imported) {
        for (const Value& element : *imported) {
            if (auto* action = element.as<KPAction>())
                runHeadless(RefPtr<KPAction>(action));
        }
    }
    store->removeAllActions();
    return 0;
}
