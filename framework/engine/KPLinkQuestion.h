#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <functional>

namespace Orvex {
class AlertController;
}

// The questions of the link routes, asked over the host support's topmost presented controller. A
// question that nothing can show is answered at once with `unanswered` (0), which every route reads as
// declining: a link must never leave the run queue waiting for an answer that cannot come. Main thread.
namespace KPLinkQuestion {

inline constexpr int32_t unanswered = 0;
using Answer = std::function<void(int32_t option)>;

// The option bits of UIAlertControllerExtended; the answer gets the bit of the button chosen.
void ask(const Orvex::String& title, const Orvex::String& message, int32_t options, Answer);
// Presents an alert built by the caller; NO when nothing could show it.
bool show(const Orvex::RefPtr<Orvex::AlertController>&);

} // namespace KPLinkQuestion
