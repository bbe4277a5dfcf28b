#pragma once

#include <functional>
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

// Runs `ours` and `peer` twice each within every iteration (ours, peer, peer, ours), each timed by the
// wall clock, the time a caller waits, and reports the seconds a run of each took as the counters
// `oursInTurnCounter` and `peerInTurnCounter`: a drift of the machine's speed, which reaches 2x within a
// minute on a shared machine, then falls on both sides of an iteration alike. Either side answers false
// to fail the benchmark.
inline constexpr const char* oursInTurnCounter = "ours_s";
inline constexpr const char* peerInTurnCounter = "peer_s";
void measureInTurn(benchmark::State&, const std::function<bool()>& ours, const std::function<bool()>& peer);

// Starts the program again with OpenMP kept to one thread, unless it already is. The program keeps to
// one CPU, where a peer's OpenMP workers would only take turns, spinning while they wait, which stretches
// the peer's side at random. The OpenMP runtime reads its limit as it loads, hence the new start.
void keepOpenMPToOneThread(char** argv);

// The texts as a list of C strings ended by a null, as exec and posix_spawn take them; the list points
// into the texts.
std::vector<char*> cStrings(const std::vector<std::string>& texts);

// Runs a program found on the PATH with the arguments (the program's name first), in `folder` when one
// is given, its output discarded, and answers whether it exited with 0. No shell starts in between, so a
// peer's time is the program's own.
bool runProgram(const std::vector<std::string>& arguments, const std::string& folder = {});

// Ends the program with exit code 2 unless `same`: a ratio between different work means nothing.
// Exiting runs the destructors of static objects only, so temporary data belongs in one of those.
void expectSame(std::string_view what, bool same);
// The same for two texts, naming the first position where they differ.
void expectSameText(std::string_view what, std::u16string_view ours, std::u16string_view peer);
void expectSameText(std::string_view what, std::string_view ours, std::string_view peer);

// Runs the benchmarks of one program and judges them by the real time per iteration, the time a caller
// waits: the median of five repetitions, interleaved (or of the repetitions a benchmark sets itself), with
// the program kept on one CPU (threads started before `run` keep theirs). Rows whose two sides were
// measured together are judged by the median of the pairs' ratios (`comparePaired`, `compareInTurn`).
// Benchmarks are named as registered, followed by "/<arg>" for each argument.
//
// The table goes to standard output after Google Benchmark's own; with $ORVEX_BENCH_RATIOS set, each
// row is also appended to that file as tab-separated fields (program, benchmark, ours, peer or limit,
// ratio, target, verdict) for scripts/bench.
class RatioTable final {
public:
    // ours / peer must stay within `target`.
    void comparePeer(std::string label, std::string ours, std::string peer, double target);
    // The same for two benchmarks whose k-th repetitions were taken at the same time (figures measured in
    // rounds and reported a round a repetition): judged by the median of the ratios of the pairs, so that
    // a drift of the machine's speed falls on both sides of each. The times shown are each side's median.
    void comparePaired(std::string label, std::string ours, std::string peer, double target);
    // ours / limit must stay within 1; the limit is in seconds per iteration.
    void compareLimit(std::string label, std::string ours, double limitSeconds);
    // ours / peer where no target has been set: printed, never judged.
    void reportPeer(std::string label, std::string ours, std::string peer);
    // The same for a counter that both benchmarks report in seconds per iteration (the CPU time of every
    // thread and child process, say) in place of the real time.
    void reportPeerCounter(std::string label, std::string ours, std::string peer, std::string counter);
    // The two sides of a benchmark that measures them in turn (`measureInTurn`): ours / peer must stay
    // within `target`, judged by the median of the repetitions' ratios.
    void compareInTurn(std::string label, std::string benchmark, double target);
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
        std::string peerCounter; // the peer's counter where it differs from ours
        bool alone { false }; // neither a peer nor a limit
        bool paired { false }; // the k-th repetitions of both sides were taken at the same time
    };
    std::vector<Comparison> m_comparisons;
};

} // namespace OrvexBench
