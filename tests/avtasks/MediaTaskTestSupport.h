#pragma once

#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/FlowTestSupport.h"
#include "values/AudioFileFixtures.h"
#include <filesystem>

namespace MediaTaskTest {

// What one task run left: the output variable "result", the task's result code and the run's fail
// message.
struct Outcome {
    Orvex::Value value;
    int64_t result { -1 };
    Orvex::String failMessage;
};

// Runs the tasks in one action with the variables given; the last task's result is the outcome's.
// With `onThread`, the run goes on a thread of its own while this thread serves the main loop.
Outcome runMediaTasks(const std::vector<Orvex::RefPtr<KPTask>>&, Orvex::RefPtr<Orvex::Dictionary> variables = nullptr,
    bool onThread = false);
// One task with its input in "source" (when given) and its output in "result".
Outcome runMediaTask(const Orvex::RefPtr<KPTask>&, Orvex::Value input = {}, Orvex::RefPtr<Orvex::Dictionary> variables = nullptr,
    bool onThread = false);

// A music library of three songs in the data root of the test: "Aurora" and "Fjord" of the album
// "Northern Lights" by Nora Lind, and "Sunny" by The Beams.
void writeMusicLibrary(const std::filesystem::path& dataRoot);
Orvex::RefPtr<Orvex::MediaItem> songTitled(const char* title);

} // namespace MediaTaskTest
