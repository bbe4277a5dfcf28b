#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <functional>

namespace Orvex {

class URL;

// The "Open In" menu: offers a file to the other applications of the machine. The completion runs once,
// on the main loop: the file went to an application, the menu was dismissed without a choice, or no
// application can open the file (nothing was shown). The process's menu is installed like other
// services; without one no application can take files this way.
class DocumentInteraction : public RefCounted<DocumentInteraction> {
public:
    enum class Outcome : uint8_t { SentToApplication, Dismissed, NoApplication };
    using Completion = std::function<void(Outcome)>;

    virtual ~DocumentInteraction() = default;
    // Main thread.
    virtual void presentOpenInMenu(const URL& file, const String& name, Completion) = 0;

    static RefPtr<DocumentInteraction> current();
    static void install(RefPtr<DocumentInteraction>);
};

} // namespace Orvex
