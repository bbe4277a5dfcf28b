#pragma once

#include "runtime/Dictionary.h"

// Names of the help pages (HTML resources the web view screen shows) for value types, task classes and
// workflow types. The maps are built once and never change.
class KPHelpSupport final {
public:
    KPHelpSupport() = delete;

    // The page of a value class by its runtime name, or null.
    static Orvex::String helpFileForType(const Orvex::String& className);
    // "KPTask_If" gives "task-if": the class prefix dropped, "_" made "-", lower-cased; names shorter than
    // three characters as they are.
    static Orvex::String helpFileForTaskType(const Orvex::String& taskClassName);
    // The page of a workflow type bit, or null.
    static Orvex::String helpFileForWorkflowType(int64_t workflowType);

    static const Orvex::Dictionary& type2HelpFileMap();
    static const Orvex::Dictionary& helpFileForWorkflowTypeMap();
};
