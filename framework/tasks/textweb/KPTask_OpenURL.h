#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
}

// The browser types of the Open URL task: 0 the settings' default browser, 1 the system browser, 2 to 10
// other browsers reached through link templates, and 1002 the secure variant of type 2.
class KPTask_OpenURL final {
public:
    // 11, counting 0.
    static size_t browserTypeCount();
    // The numbers 1 to 10.
    static Orvex::RefPtr<Orvex::Array> browserTypes();
    // "Default", "Safari", else the app directory's name of the template's app; null when the directory
    // does not know it or the number has no template.
    static Orvex::String browserTypeName(int64_t browserType);
    // The "%@" template that turns a link into the browser's link; null for 0, 1 and unknown numbers.
    static Orvex::String browserTypeURL(int64_t browserType);
};
