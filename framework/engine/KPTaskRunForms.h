#pragma once

#include "engine/KPMacroText.h"
#include "engine/KPVariableReference.h"
#include <vector>

// A task's input and output fields in the form a run uses at every step: references compiled once, the
// output entries split and their marks read. Made on the first use during a run and dropped whenever one
// of the fields changes.
struct KPTaskRunForms {
    enum class Mark : uint8_t { Set, Append, Prepend };
    struct Output {
        Orvex::String name;
        Orvex::RefPtr<KPVariableReference> target;
        Mark mark { Mark::Set };
    };

    // The input variable, else "$current".
    Orvex::RefPtr<KPVariableReference> input;
    std::vector<Output> outputs;
    // The output field is "-": nothing is stored and "$current" becomes nothing.
    bool discardsOutput { false };
    // The task's output type is text, so its default value is a text with macros.
    bool defaultIsText { false };
    Orvex::RefPtr<KPMacroText> defaultText;
    Orvex::RefPtr<KPVariableReference> defaultReference;
};
