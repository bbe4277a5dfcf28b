#pragma once

#include "runtime/String.h"

namespace Orvex {
class UserDefaults;
}

// The run logs of actions: one text per log key (an action's uid) in the logs suite, which the host
// application reads. Each log keeps its newest lines only, so a long-lived action's log stays bounded.
class KPLogSupport final {
public:
    static constexpr const char* suiteName = "group.61lanterns.orvex.logs";
    // The most a log keeps; older lines go first.
    static constexpr size_t maximumLogLength = 64 * 1024;

    static Orvex::RefPtr<Orvex::UserDefaults> userDefaults();
    static void startActionLog(const Orvex::String& key);
    static void clearActionLog(const Orvex::String& key);
    static void actionLog(const Orvex::String& key, const Orvex::String& message);
    static Orvex::String actionLogContents(const Orvex::String& key);
    static void endActionLog(const Orvex::String&) { }
};
