#pragma once

#include "core/RefCounted.h"
#include "runtime/Value.h"
#include <vector>

class KPMacroText;
class KPVariableReference;

// The compiled forms of a task's fields: the reference its input is read from, the names its output is
// written to and the macros of its default value. A task makes them on first use and drops them when
// one of those fields changes; a run reads and writes through them without parsing any text.
class KPTaskReferences final : public Orvex::RefCounted<KPTaskReferences> {
public:
    enum class OutputMode : uint8_t { Replace, Append, Prepend };
    struct Output {
        Orvex::RefPtr<KPVariableReference> reference;
        OutputMode mode;
    };

    // The input field (empty: "$current"), the output field and the default value.
    static Orvex::RefPtr<KPTaskReferences> compile(
        const Orvex::String& inVariable, const Orvex::String& outVariable, const Orvex::Value& defaultValue);

    const KPVariableReference& input() const { return *m_input; }
    // The entries of the output field, each without its mark and type; none for an empty field.
    const std::vector<Output>& outputs() const { return m_outputs; }
    // The output field is "-": nothing is stored, not even "$current".
    bool discardsOutput() const { return m_discardsOutput; }
    // The default value's macros, and the same text read as one variable reference (for tasks whose
    // output is not text); null when the default is not text.
    const KPMacroText* defaultText() const { return m_defaultText.get(); }
    const KPVariableReference* defaultReference() const { return m_defaultReference.get(); }

    KPTaskReferences();
    ~KPTaskReferences();

private:
    Orvex::RefPtr<KPVariableReference> m_input;
    std::vector<Output> m_outputs;
    bool m_discardsOutput { false };
    Orvex::RefPtr<KPMacroText> m_defaultText;
    Orvex::RefPtr<KPVariableReference> m_defaultReference;
};
