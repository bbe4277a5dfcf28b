// Start-up of the host's commands, each started as a person starts it (a new process, output to a file,
// no display), in rounds in which every program is started once, one after the other, so that a change
// of the machine's load reaches every side alike; a judged row is the median of the ratios of the two
// sides' wall times in each round (the counting row, which has no target, the ratio of their medians).
//
// The yardsticks: a bare C++ program that links only the C++ runtime and prints a line; the floor, the
// same program linked to the framework library (so its load, relocations and initialisers) that returns
// at once; and python3, what a person would otherwise script with. Targets: the floor within 3x the bare
// program; `orvex --help` (answered by the launcher alone) within 2x the bare program; `orvex list` and
// `orvex run` of a one-task action within 1.5x the floor; that run at most as long as `python3 -c pass`.
// The extension executables beside them: the intents extension answering an intent for a one-task
// action within 2x the floor, and the share extension, which links the platform layer alone, within
// 1.5x the bare program. Reported beside them: a stored action counting to 100,000 with "$(n) + 1" run through `orvex run
// --yes`, against python3 running the same loop, and its cost per step once started. The shared
// libraries each command maps and the peak resident memory of each program are printed.

#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int startupRounds = 9;
constexpr int countedSteps = 100000;

// An action of one task, whose run prints 42.
constexpr const char* oneTaskAction = R"({
  "$class$": "KPAction",
  "uid": "B0000000-0000-4000-8000-000000000001",
  "shortUID": "onetask",
  "name": "One Task",
  "runtimeTasks": {
    "$class$": "KPTasks",
    "uid": "B0000000-0000-4000-8000-000000000002",
    "tasksType": 1,
    "tasks": [ { "$class$": "KPTask_Evaluate", "uid": "B0000000-0000-4000-8000-000000000003", "defaultValue": "6*7" } ]
  }
})";

// n from 0 to 100,000 by "$(n) + 1" in a While, then n as the result.
constexpr const char* countingAction = R"json({
  "$class$": "KPAction",
  "uid": "B0000000-0000-4000-8000-000000000011",
  "shortUID": "counting",
  "name": "Counting",
  "runtimeTasks": {
    "$class$": "KPTasks",
    "tasksType": 1,
    "tasks": [
      { "$class$": "KPTask_InitVariables", "statements": [ { "$class$": "KPNamedValue", "name": "n", "value": "0" } ] },
      { "$class$": "KPTask_While", "expression": "$(n) < 100000", "blocks": [ { "$class$": "KPTask_ControlFlowBlock", "tasks": [
          { "$class$": "KPTask_Evaluate", "localOutVariable": "n", "defaultValue": "$(n) + 1" },
          { "$class$": "KPTask_ControlFlowBlockEnd" } ] } ] },
      { "$class$": "KPTask_Evaluate", "defaultValue": "$(n)" }
    ]
  }
})json";

// The same task in a Siri workflow, for the intents extension.
constexpr const char* siriAction = R"({
  "$class$": "KPAction",
  "uid": "B0000000-0000-4000-8000-000000000021",
  "shortUID": "siritask",
  "name": "Siri Task",
  "runtimeTasks": { "$class$": "KPTasks", "uid": "B0000000-0000-4000-8000-000000000022", "tasksType": 1, "tasks": [] },
  "workflows": [ { "$class$": "KPTasks", "uid": "B0000000-0000-4000-8000-000000000023", "tasksType": 1024,
    "tasks": [ { "$class$": "KPTask_Evaluate", "uid": "B0000000-0000-4000-8000-000000000024", "defaultValue": "6*7" } ] } ]
})";

constexpr const char* countingScript = "n = 0\nwhile n < 100000:\n    n = n + 1\nprint(n)\n";

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> arguments;
    // What its output must hold, so that the time is of a program that did its work: a text, or the
    // number it prints when `number` is set.
    std::string expected;
    std::optional<double> number;
    // Whether its map is read and printed (ours only).
    bool recordsMap { false };
    // The file its standard input reads; /dev/null without one.
    std::string input;
};

struct Start {
    double seconds { 0 };
    long residentKilobytes { 0 };
    int status { -1 };
};

OrvexBench::TemporaryFolder& home()
{
    static OrvexBench::TemporaryFolder folder("startup");
    return folder;
}

// The environment of every start: this one without a display, with the bench's own data root.
std::vector<std::string> environment(const std::vector<std::string>& extra = {})
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view variable(*entry);
        if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=")
            || variable.starts_with("ORVEX_HOME=") || variable.starts_with("LD_PRELOAD="))
            continue;
        variables.emplace_back(variable);
    }
    variables.push_back("ORVEX_HOME=" + home().path().string());
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
}

// Starts the program and waits for it; its standard output goes to `output`.
Start start(const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
    const std::string& output, const std::string& input = {})
{
    std::vector<std::string> words { program };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = OrvexBench::cStrings(words);
    std::vector<char*> envp = OrvexBench::cStrings(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Start result;
    auto began = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage {};
        if (wait4(child, &status, 0, &usage) == child) {
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            result.residentKilobytes = usage.ru_maxrss;
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

std::string readText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The file names of the libraries the map recorder wrote, one path a line.
std::vector<std::string> libraryNames(const std::string& recorded)
{
    std::vector<std::string> names;
    std::istringstream lines(recorded);
    for (std::string path; std::getline(lines, path);) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name != "libprocess-map-recorder.so")
            names.push_back(name);
    }
    return names;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The system's interpreter, as a script names it, rather than a wrapper in front of it on this PATH.
std::string pythonProgram()
{
    for (const char* candidate : { "/usr/bin/python3", "/usr/local/bin/python3" }) {
        if (access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string outputPath(const std::string& name)
{
    return (home().path() / ("output-" + name)).string();
}

bool didItsWork(const Program& program)
{
    std::string output = readText(outputPath(program.name));
    if (program.number)
        return !output.empty() && std::strtod(output.c_str(), nullptr) == *program.number;
    return output.find(program.expected) != std::string::npos;
}

// The medians of the figures that the benchmarks below report, by program name.
std::map<std::string, double> s_seconds;

// Reports one figure a repetition, in the order they were taken: a program's k-th repetition is its
// start in round k, which the table pairs with the other programs' k-th.
void registerFigures(const std::string& name, std::vector<double> figures)
{
    s_seconds[name] = median(figures);
    auto next = std::make_shared<size_t>(0);
    auto repetitions = static_cast<int>(figures.size());
    benchmark::RegisterBenchmark(name.c_str(), [figures = std::move(figures), next](benchmark::State& state) {
        double seconds = figures[std::min((*next)++, figures.size() - 1)];
        for (auto _ : state)
            state.SetIterationTime(seconds);
    })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repetitions);
}

std::string megabytes(double kilobytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", kilobytes / 1024);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string orvex = ORVEX_HOST_PROGRAM;
    const std::string python = pythonProgram();
    OrvexBench::expectSame("python3 is installed", !python.empty());
    for (auto [name, text] : { std::pair { "one", oneTaskAction }, std::pair { "counting", countingAction }, std::pair { "siri", siriAction } }) {
        std::string file = (home().path() / (std::string(name) + ".action")).string();
        std::ofstream(file) << text;
        // The first start fills the new store with the sample actions; the import adds the action.
        OrvexBench::expectSame(std::string("importing the action ") + name,
            start(orvex, { "import", file }, environment(), outputPath("import")).status == 0);
    }

    std::string intentFile = (home().path() / "intent.json").string();
    std::ofstream(intentFile) << "{\"actionURL\":\"orvex://siritask\",\"actionName\":\"Siri Task\"}\n";
    const std::vector<Program> programs = {
        { "bare", ORVEX_BARE_PROGRAM, { "--help" }, "usage: bench-bare-program" },
        { "floor", ORVEX_FLOOR_PROGRAM, { "--help" }, "usage: bench-framework-floor", {}, true },
        { "help", orvex, { "--help" }, "usage: orvex", {}, true },
        { "list", orvex, { "list" }, "onetask", {}, true },
        { "run", orvex, { "run", "onetask", "--yes" }, "", 42, true },
        { "python", python, { "-c", "pass" }, "" },
        { "counting", orvex, { "run", "counting", "--yes" }, "", countedSteps, true },
        { "pythonCounting", python, { "-c", countingScript }, "", countedSteps },
        { "intents", ORVEX_INTENTS_PROGRAM, {}, "\"code\":4", {}, true, intentFile },
        { "share", ORVEX_SHARE_PROGRAM, { "--text", "words", "https://example.com/" }, ".url", {}, true },
    };
    // One start of each whose output is read, and whose map is read for ours.
    std::printf("%-15s %10s  %s\n", "program", "libraries", "libraries mapped");
    for (const Program& program : programs) {
        std::string map = (home().path() / ("map-" + program.name)).string();
        std::vector<std::string> extra;
        if (program.recordsMap)
            extra = { "LD_PRELOAD=" + std::string(ORVEX_MAP_RECORDER), "ORVEX_MAP_FILE=" + map };
        Start checked = start(program.path, program.arguments, environment(extra), outputPath(program.name), program.input);
        OrvexBench::expectSame(program.name + " succeeds", checked.status == 0 && didItsWork(program));
        if (!program.recordsMap)
            continue;
        std::vector<std::string> libraries = libraryNames(readText(map));
        std::string names;
        for (const auto& library : libraries)
            names += (names.empty() ? "" : " ") + library;
        std::printf("%-15s %10zu  %s\n", program.name.c_str(), libraries.size(), names.c_str());
        if (program.name == "floor") {
            bool mapsFramework = std::any_of(libraries.begin(), libraries.end(),
                [](const std::string& name) { return name.starts_with("libOrvexFramework"); });
            OrvexBench::expectSame("the floor program maps the framework", mapsFramework);
        }
    }

    std::map<std::string, std::vector<double>> seconds, resident;
    for (int round = 0; round < startupRounds; ++round) {
        for (const Program& program : programs) {
            Start started = start(program.path, program.arguments, environment(), outputPath(program.name), program.input);
            OrvexBench::expectSame(program.name + " exits with 0", started.status == 0 && didItsWork(program));
            seconds[program.name].push_back(started.seconds);
            resident[program.name].push_back(static_cast<double>(started.residentKilobytes));
        }
    }
    std::printf("\n%-15s %12s %12s\n", "program", "median", "resident");
    for (const Program& program : programs) {
        double typical = median(seconds[program.name]);
        std::printf("%-15s %9.2f ms %12s\n", program.name.c_str(), typical * 1e3, megabytes(median(resident[program.name])).c_str());
        registerFigures("start/" + program.name, seconds[program.name]);
    }
    // What a step costs once the program has started: the counting run less the one-task run.
    double perStep = (s_seconds["start/counting"] - s_seconds["start/run"]) / countedSteps;
    std::printf("a step of the counting run after start-up: %.2f us\n", perStep * 1e6);
    registerFigures("step/counting", { perStep });
    std::fflush(stdout);

    OrvexBench::RatioTable table;
    table.comparePaired("the floor: a program linked to the framework / bare program", "start/floor", "start/bare", 3);
    table.comparePaired("orvex --help / bare program", "start/help", "start/bare", 2);
    table.comparePaired("orvex list / the floor", "start/list", "start/floor", 1.5);
    table.comparePaired("orvex run of a one-task action / the floor", "start/run", "start/floor", 1.5);
    table.comparePaired("orvex run of a one-task action (" + megabytes(median(resident["run"])) + ") / python3 -c pass ("
            + megabytes(median(resident["python"])) + ")",
        "start/run", "start/python", 1);
    table.comparePaired("orvex-intents answering for a one-task action / the floor", "start/intents", "start/floor", 2);
    table.comparePaired("orvex-share (the platform layer alone) / bare program", "start/share", "start/bare", 1.5);
    table.reportPeer("orvex run counting to 100,000 / python3 counting to 100,000", "start/counting", "start/pythonCounting");
    table.report("a step of that run after start-up", "step/counting");
    return table.run(argc, argv);
}
