/*
 * Runs media tasks inside a throwaway action and boils the run down to an Outcome, and supplies
 * the small music library they work on. runMediaTask is the one-task form: it wires the input and
 * output variables and hands over to runMediaTasks.
 */
#include "avtasks/MediaTaskTestSupport.h"

#include "engine/KPRuntimeActionContext.h"
#include "media/MediaLibrary.h"

using namespace Orvex;
using namespace OrvexTest;

namespace MediaTaskTest {

Outcome runMediaTasks(const std::vector<RefPtr<KPTask>>& tasks, RefPtr<Dictionary> variables, bool onThread)
{
    auto action = FlowTest::makeAction(tasks);
    // The microphone, the one access these tasks ask for.
    action->setAccessGranted(Array::create({ Value(8) }));
    auto arguments = variables ? variables : Dictionary::create();
    // The lambda captures action and arguments by value, so it holds its own references to both
    // while the other thread runs.
    std::unique_ptr<RunResult> run = onThread ? FlowTest::runOnThread([action, arguments] { return FlowTest::run(action, arguments.get()); })
                                              : FlowTest::run(action, arguments.get());
    Outcome outcome;
    outcome.value = run->variable("result");
    // -1 means that no task ended at all, which sets it apart from the result codes of tasks that
    // did.
    outcome.result = run->recorder.ended.empty() ? -1 : run->recorder.ended.back().second;
    outcome.failMessage = run->context ? run->context->failMessage() : String();
    return outcome;
}

// Overwrites the task's variable names, so names set by the caller do not survive.
Outcome runMediaTask(const RefPtr<KPTask>& task, Value input, RefPtr<Dictionary> variables, bool onThread)
{
    task->setLocalInVariable("source");
    task->setLocalOutVariable("result");
    // A dictionary passed in is shared, not copied: the input is added to the caller's own.
    auto arguments = variables ? variables : Dictionary::create();
    if (input)
        arguments->set(Value(String("source")), input);
    return runMediaTasks({ task }, arguments, onThread);
}

void writeMusicLibrary(const std::filesystem::path& dataRoot)
{
    using W = MediaTest::AudioFileWriter;
    // An ASSERT inside this lambda leaves only the lambda, so the remaining songs are still
    // written.
    auto write = [&](const char* relative, const W::Bytes& bytes) {
        auto path = dataRoot / "Music" / relative;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(FileSystem::writeAtomically(String(path.string()), bytes));
    };
    write("Nora Lind/Northern Lights/01 Aurora.mp3",
        W::mp3({ { "TIT2", "Aurora" }, { "TPE1", "Nora Lind" }, { "TALB", "Northern Lights" }, { "TRCK", "1" } }));
    write("Nora Lind/Northern Lights/02 Fjord.mp3",
        W::mp3({ { "TIT2", "Fjord" }, { "TPE1", "Nora Lind" }, { "TALB", "Northern Lights" }, { "TRCK", "2" } }));
    write("The Beams/Summer/01 Sunny.mp3", W::mp3({ { "TIT2", "Sunny" }, { "TPE1", "The Beams" }, { "TALB", "Summer" } }));
}

// Gives the first item with this title. A missing one is recorded as a failure and returned as
// null.
RefPtr<MediaItem> songTitled(const char* title)
{
    for (const auto& item : MediaLibrary::defaultLibrary()->contents().items) {
        if (item->title() == title)
            return item;
    }
    ADD_FAILURE() << "no song " << title;
    return nullptr;
}

} // namespace MediaTaskTest
