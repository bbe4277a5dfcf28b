#pragma once

#include "runtime/String.h"

class KPTask;

// Opens the link a task left for after its run (the executables that can open links install one).
class KPURLHandler {
public:
    virtual ~KPURLHandler() = default;
    virtual void openURL(const Orvex::String& link, KPTask* task, const Orvex::String& errorTitle) = 0;
};
