#pragma once

#include "runtime/String.h"
#include <optional>
#include <vector>

class KPNamedValueEditor;
class KPVariableClass;
namespace Orvex {
class View;
}

// How an owner customises the named-value editor and hears its result. Every call but the report is
// optional; a check answers a null text for an acceptable entry, else an error text that is a format
// with the field's title as its one argument.
class KPNamedValueEditorDelegate {
public:
    virtual ~KPNamedValueEditorDelegate() = default;
    virtual void namedValueEditorFinished(KPNamedValueEditor&, bool saved) = 0;
    virtual Orvex::String namedValueEditorCheckName(KPNamedValueEditor&, const Orvex::String&) { return {}; }
    virtual Orvex::String namedValueEditorCheckValue(KPNamedValueEditor&, const Orvex::String&) { return {}; }
    virtual std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) { return {}; }
    virtual std::vector<Orvex::String> namedValueEditorVariableProperties(
        KPNamedValueEditor&, const Orvex::String& variable, Orvex::RefPtr<KPVariableClass>* returnVariableType)
    {
        return {};
    }
    // Nothing leaves the field without a keyboard bar (0).
    virtual std::optional<int64_t> namedValueEditorKeyboardTypeForName(KPNamedValueEditor&) { return std::nullopt; }
    virtual std::optional<int64_t> namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&) { return std::nullopt; }
    virtual bool namedValueEditorAllowSwitchKeyboardTypeForValue(KPNamedValueEditor&) { return false; }
    // An owner that shows help answers YES here; it alone makes the help button visible.
    virtual bool namedValueEditorCanShowHelp(KPNamedValueEditor&) { return false; }
    virtual void namedValueEditorShowHelp(KPNamedValueEditor&) { }
};
