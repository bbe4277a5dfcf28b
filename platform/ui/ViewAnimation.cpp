#include "ui/ViewAnimation.h"

#include "loop/RunLoop.h"

namespace Orvex::ViewAnimation {

void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion)
{
    if (changes)
        changes();
    if (!completion)
        return;
    auto finish = [completion = std::move(completion)] { completion(true); };
    if (duration > 0)
        RunLoop::main().postAfter(std::chrono::duration<double>(duration), std::move(finish));
    else
        RunLoop::main().post(std::move(finish));
}

} // namespace Orvex::ViewAnimation
