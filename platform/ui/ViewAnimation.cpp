/*
 * Publishes a duration in a thread-local slot while a change callback runs synchronously, then
 * hands the completion to the main run loop, never calling it directly.
 */
#include "ui/ViewAnimation.h"

#include "loop/RunLoop.h"

namespace Orvex::ViewAnimation {

namespace {

thread_local std::optional<double> changesDuration;

} // namespace

std::optional<double> currentDuration()
{
    return changesDuration;
}

void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion)
{
    if (changes) {
        // Kept so nesting unwinds, also when the changes throw: 0.1 inside 0.3 reads 0.3, 0.1,
        // then 0.3 again.
        std::optional<double> outer = changesDuration;
        changesDuration = duration > 0 ? duration : 0;
        try {
            changes();
        } catch (...) {
            changesDuration = outer;
            throw;
        }
        changesDuration = outer;
    }
    if (!completion)
        return;
    auto finish = [completion = std::move(completion)] { completion(true); };
    if (duration > 0)
        RunLoop::main().postAfter(std::chrono::duration<double>(duration), std::move(finish));
    else
        RunLoop::main().post(std::move(finish));
}

} // namespace Orvex::ViewAnimation
