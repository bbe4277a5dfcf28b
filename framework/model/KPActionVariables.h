#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <vector>

class KPVariableClass;

// Variable names and declared types as actions, workflows and tasks write them: a declaration is a name,
// optionally followed by "::" and a type text ("photos::Array of Image"); only the name part takes part in
// name comparisons. Pure computations: any thread may ask.
class KPActionVariables final {
public:
    KPActionVariables() = delete;

    // The text before the first "::", trimmed of blanks and tabs (the whole text trimmed without "::");
    // null for null.
    static Orvex::String variableNameForString(const Orvex::String& declaration);
    // The second "::"-separated piece, trimmed; null when the text has no "::".
    static Orvex::String variableTypeForString(const Orvex::String& declaration);
    // The type a type text names: a key of the type table ("Contact", "Number"), or a collection key, "of"
    // and an element key ("Array of Contact", "Map of ContactPhone"), split at single blanks. Keys match
    // exactly; a key whose class is not registered in this process names nothing. Null for an empty text
    // or an unknown first key.
    static Orvex::RefPtr<KPVariableClass> variableTypeForTypeString(const Orvex::String& typeText);

    // Names without a scope prefix first, then by prefix, then by the whole name (code points).
    static std::vector<Orvex::String> sortVariables(std::vector<Orvex::String> names);
};
