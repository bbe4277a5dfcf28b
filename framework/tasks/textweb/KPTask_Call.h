#pragma once

#include "runtime/String.h"

// The kinds of call of the Call task, each placed by opening a link made from its template.
class KPTask_Call final {
public:
    static size_t callTypeCount();
    // The "%@" template of the kind; null outside 0 to 3.
    static Orvex::String callTypeUrl(int64_t callType);
    // The app directory's name of the template's app; null when the directory does not know it.
    static Orvex::String callTypeName(int64_t callType);
};
