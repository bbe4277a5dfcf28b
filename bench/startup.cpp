// Start-up of the host's commands. Each command is started as a person starts it (a new process, output
// to /dev/null, no display) beside a bare C++ program that links only the C++ runtime, started the same
// way in the same rounds, one after the other; the ratio is between the medians of their wall times.
// Targets: `orvex --help` and `orvex list` within 2x the bare program, `orvex run` of a one-task action
// within 3x. Printed beside them: the shared libraries each command maps and its peak resident memory.

#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int startupSamples = 7;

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

struct Command {
    std::string name;
    std::vector<std::string> arguments;
    // What its output must hold, so that the ratio is of a command that did its work.
    std::string expected;
    double target;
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

// Starts the program and waits for it; its standard output goes to `output` (or /dev/null).
Start start(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& variables, const std::string& output = "/dev/null")
{
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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

struct Measured {
    double oursSeconds { 0 };
    double bareSeconds { 0 };
    long residentKilobytes { 0 };
    size_t libraries { 0 };
};
std::map<std::string, Measured> s_measured;

void reportMeasured(benchmark::State& state, const std::string& name, bool ours)
{
    const Measured& measured = s_measured.at(name);
    for (auto _ : state)
        state.SetIterationTime(ours ? measured.oursSeconds : measured.bareSeconds);
    if (ours) {
        state.counters["libraries"] = static_cast<double>(measured.libraries);
        state.counters["residentKB"] = static_cast<double>(measured.residentKilobytes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string orvex = ORVEX_HOST_PROGRAM;
    const std::string bare = ORVEX_BARE_PROGRAM;
    std::string actionFile = (home().path() / "one.action").string();
    std::ofstream(actionFile) << oneTaskAction;
    // The first start fills the new store with the sample actions; the import adds the one-task action.
    OrvexBench::expectSame(
        "importing the one-task action", start(orvex, { "import", actionFile }, environment()).status == 0);

    const std::vector<Command> commands = {
        { "help", { "--help" }, "usage: orvex", 2 },
        { "list", { "list" }, "onetask", 2 },
        { "run", { "run", "onetask", "--yes" }, "42", 3 },
    };
    std::printf("%-8s %10s %12s  %s\n", "command", "libraries", "resident", "libraries mapped");
    for (const Command& command : commands) {
        // One start whose output and map are read: the command must do its work.
        std::string output = (home().path() / ("output-" + command.name)).string();
        std::string map = (home().path() / ("map-" + command.name)).string();
        Start checked = start(orvex, command.arguments,
            environment({ "LD_PRELOAD=" + std::string(ORVEX_MAP_RECORDER), "ORVEX_MAP_FILE=" + map }), output);
        OrvexBench::expectSame("orvex " + command.name + " succeeds",
            checked.status == 0 && readText(output).find(command.expected) != std::string::npos);
        std::vector<std::string> libraries = libraryNames(readText(map));
        std::string names;
        for (const auto& library : libraries)
            names += (names.empty() ? "" : " ") + library;
        s_measured[command.name].libraries = libraries.size();
        std::printf("%-8s %10zu %12s  %s\n", command.name.c_str(), libraries.size(), "", names.c_str());
    }

    // Rounds of every command, each right after a start of the bare program, so that a change of the
    // machine's load reaches both sides alike; the bare program's median is of all its starts.
    std::map<std::string, std::vector<double>> ours, resident;
    std::vector<double> peer;
    for (int round = 0; round < startupSamples; ++round) {
        for (const Command& command : commands) {
            Start bareStart = start(bare, command.arguments, environment());
            Start oursStart = start(orvex, command.arguments, environment());
            OrvexBench::expectSame(
                "orvex " + command.name + " exits with 0", oursStart.status == 0 && bareStart.status == 0);
            peer.push_back(bareStart.seconds);
            ours[command.name].push_back(oursStart.seconds);
            resident[command.name].push_back(static_cast<double>(oursStart.residentKilobytes));
        }
    }
    std::printf("\n%-8s %12s %12s %12s\n", "command", "median", "bare median", "resident");
    for (const Command& command : commands) {
        Measured& measured = s_measured[command.name];
        measured.oursSeconds = median(ours[command.name]);
        measured.bareSeconds = median(peer);
        measured.residentKilobytes = static_cast<long>(median(resident[command.name]));
        std::printf("%-8s %9.2f ms %9.2f ms %9ld KB\n", command.name.c_str(), measured.oursSeconds * 1e3,
            measured.bareSeconds * 1e3, measured.residentKilobytes);
        benchmark::RegisterBenchmark(("startup/" + command.name).c_str(),
            [name = command.name](benchmark::State& state) { reportMeasured(state, name, true); })
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("bare/" + command.name).c_str(),
            [name = command.name](benchmark::State& state) { reportMeasured(state, name, false); })
            ->UseManualTime()
            ->Iterations(1);
    }
    std::fflush(stdout);

    OrvexBench::RatioTable table;
    table.comparePeer("orvex --help / bare program", "startup/help", "bare/help", 2);
    table.comparePeer("orvex list / bare program", "startup/list", "bare/list", 2);
    table.comparePeer("orvex run of a one-task action / bare program", "startup/run", "bare/run", 3);
    return table.run(argc, argv);
}
