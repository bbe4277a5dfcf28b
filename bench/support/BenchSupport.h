#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace benchmark {
class State;
}

// What every benchmark program shares: the check that ours and the peer give the same output, the
// ratios against a peer or a limit measured in the same run, and the exit code that judges them.
namespace OrvexBench {

// The CPU time of every thread of the program and of the child processes it has waited for, in seconds.
double cpuSeconds();
// Reports the CPU time spent since `startedSeconds` (a cpuSeconds()) per iteration, as the counter
// `cpuTimeCounter`: a benchmark's own CPU column counts its calling thread only, not the threads and
// programs that do the work while it waits. Shown beside the wall time, which a shared machine stretches.
inline constexpr const char* cpuTimeCounter = "cpu_all_threads";
void reportCPUTime(benchmark::State&, double startedSeconds);

// Ends the program with exit code 2 unless `same`: a ratio between different work means nothing.
// Exiting runs the destructors of static objects only, so temporary data belongs in one of those.
void expectSame(std::string_view what, bool same);
// The same for two texts, naming the first position where they differ.
void expectSameText(std::string_view what, std::u16string_view ours, std::u16string_view peer);
void expectSameText(std::string_view what, std::string_view ours, std::string_view peer);

// Runs the benchmarks of one program and judges them by the real time per iteration, the time a caller
// waits: the median of five repetitions, interleaved, with the program kept on one CPU (threads started
// before `run` keep theirs). Benchmarks are named as registered, followed by "/<arg>" for each argument.
//
// The table goes to standard output after Google Benchmark's own; with $ORVEX_BENCH_RATIOS set, each
// row is also appended to that file as tab-separated fields (program, benchmark, ours, peer or limit,
// ratio, target, verdict) for scripts/bench.
class RatioTable final {
public:
    // ours / peer must stay within `target`.
    void comparePeer(std::string label, std::string ours, std::string peer, double target);
    // ours / limit must stay within 1; the limit is in seconds per iteration.
    void compareLimit(std::string label, std::string ours, double limitSeconds);
    // ours / peer where no target has been set: printed, never judged.
    void reportPeer(std::string label, std::string ours, std::string peer);
    // The same for a counter that both benchmarks report in seconds per iteration (the CPU time of every
    // thread and child process, say) in place of the real time.
    void reportPeerCounter(std::string label, std::string ours, std::string peer, std::string counter);
    // Our time alone, where there is neither a peer nor a target: printed, never judged.
    void report(std::string label, std::string ours);

    // Initialises Google Benchmark with the arguments, runs what they select and prints the table.
    // Answers the exit code: 0 when every ratio is within its target; 1 when one is over, failed, or
    // was not run although no filter was given.
    int run(int argc, char** argv);

private:
    struct Comparison {
        std::string label;
        std::string ours;
        std::string peer; // empty for a limit
        double limitSeconds { 0 };
        double target { 1 }; // 0 when none is set
        std::string counter; // empty for the real time
        bool alone { false }; // neither a peer nor a limit
    };
    std::vector<Comparison> m_comparisons;
};

} // namespace OrvexBench
