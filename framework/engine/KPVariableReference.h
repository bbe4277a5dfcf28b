#pragma once

#include "core/RefCounted.h"
#include "engine/KPMacroSyntax.h"
#include "runtime/Value.h"
#include <vector>

class KPVariableReference;

// An index in square brackets, parsed once. Whether it indexes a list or a map is known only when the
// value is reached, so it keeps what either needs.
struct KPReferenceIndex {
    // The trimmed index text.
    Orvex::String text;
    // The strict whole number the text is ("%d" of a 32-bit value), when it is one.
    bool isNumber { false };
    int32_t number { 0 };
    // A text in double quotes: a literal map key (quotes removed).
    bool isLiteral { false };
    Orvex::String literal;
    // List positions: the whole read of the text (a name, a path or alternatives).
    Orvex::RefPtr<KPVariableReference> named;
    // Map keys: the plain lookup of the text.
    Orvex::RefPtr<KPVariableReference> plainName;
    // key "=" value: the element of a list whose value for the key equals the literal, or the plain
    // lookup of the value text. `keyValueValid` is false when the text does not split into two pieces.
    bool isKeyValue { false };
    bool keyValueValid { false };
    Orvex::String key;
    bool matchIsLiteral { false };
    Orvex::String matchLiteral;
    Orvex::RefPtr<KPVariableReference> matchName;
    // Assignments to list elements: "[" name "]" finds the position of the value of the name.
    Orvex::RefPtr<KPVariableReference> bracketedName;
};

// One step of a path after the variable: a key read, a key read followed by an index, or an index.
struct KPReferenceSegment {
    Orvex::String text;
    Orvex::String key;
    bool hasIndex { false };
    KPReferenceIndex index;
    bool isTimestamp { false };
};

// One alternative of a reference as a plain read resolves it: an optional "*" (indirect) or "~" (raw)
// before the variable, then the variable (with an optional index) and the keys of a path.
struct KPReferencePath {
    bool isEmpty { true };
    bool indirect { false };
    bool raw { false };
    // The variable as written after "*" (the name put on the call stack while an indirect value
    // resolves); "@timestamp" reads the time of this name less its operators.
    Orvex::String written;
    Orvex::String timestampName;
    // The plain name looked up, index included, after the renaming of "$in", "input" and "$out"; with
    // an index, `root` is the variable that is indexed.
    Orvex::String name;
    Orvex::String root;
    // The key of the variable in a store ("__" read as ":"), without the index.
    Orvex::String key;
    KPMacroSyntax::ScopeKind scope { KPMacroSyntax::ScopeKind::Unprefixed };
    bool hasIndex { false };
    KPReferenceIndex index;
    std::vector<KPReferenceSegment> segments;
};

// One alternative of a macro ("$(" alternatives "%" format "=" default ")"): a double-quoted literal,
// or a reference whose first segment is read whole and whose index and keys follow.
struct KPMacroAlternative {
    bool isLiteral { false };
    Orvex::String literal;
    // The reference as written, which the call stack holds while it resolves.
    Orvex::String name;
    Orvex::Value defaultValue;
    bool isEmpty { true };
    // The first segment, read whole: "-" reads the default, alternatives (only from callers that pass
    // an alternative of their own) are a reference, anything else is one path.
    bool headIsVoid { false };
    KPReferencePath head;
    Orvex::RefPtr<KPVariableReference> headAlternatives;
    bool hasIndex { false };
    KPReferenceIndex index;
    std::vector<KPReferenceSegment> segments;
    Orvex::String timestampName;
};

// Where an assignment puts a value: a variable, an element of a list or map (an index), or a key of
// a value reached by a path.
struct KPAssignmentTarget {
    enum class Kind : uint8_t { Void, Variable, Indexed, Dotted };
    Kind kind { Kind::Void };
    // The name holds a path ("."): it is assigned where its root variable is, whatever its prefix.
    bool isPath { false };
    // The target after the renaming of "$in" and "input"; its prefix chooses the scope that stores it.
    Orvex::String name;
    KPMacroSyntax::ScopeKind scope { KPMacroSyntax::ScopeKind::Unprefixed };
    // Variable: the store key ("__" read as ":"). Indexed and Dotted: the key of the variable at the
    // root of the path, where the changed value is stored.
    Orvex::String key;
    // Indexed: the container is the whole read of the name less its index. Dotted: the target object
    // is the whole read of the path less its last segment, which names the key that is set.
    Orvex::RefPtr<KPVariableReference> container;
    KPReferenceIndex index;
    Orvex::String lastKey;
};

// A variable reference parsed once: what a read resolves (alternatives separated by "|") and what an
// assignment changes. Tasks keep the references of their fields in this form, and the contexts parse
// any reference given as text into it. Immutable once made, so it may be shared between threads.
class KPVariableReference final : public Orvex::RefCounted<KPVariableReference> {
public:
    // Nested indexes and references beyond a fixed depth, or beyond a fixed number of parts per text,
    // compile to references that find nothing: hostile text costs bounded time and stack.
    class Budget {
    public:
        bool enter();
        void leave() { --m_depth; }

    private:
        unsigned m_depth { 0 };
        unsigned m_parts { 0 };
    };

    // A reference to read and to assign.
    static Orvex::RefPtr<KPVariableReference> compile(const Orvex::String& text);
    // The store key of the variable that an assignment to the text changes: the root of its path or
    // index, trimmed and renamed as the compiled target is ("__" read as ":"); null for the void name.
    // Whoever screens names that others give decides on this key, as the contexts store it.
    static Orvex::String assignedVariable(const Orvex::String& text);
    // A reference that is only read (the parts of other references and macros): no assignment target.
    static Orvex::RefPtr<KPVariableReference> compile(const Orvex::String& text, Budget&);
    // One alternative, not split at "|" (the value of an indirect reference is read so).
    static Orvex::RefPtr<KPVariableReference> compileAlternative(const Orvex::String& text, Budget&);
    static KPMacroAlternative compileMacroAlternative(const Orvex::String& text, Budget&);
    // The plain lookup of a name, as index variables and map keys are read: no alternatives, path or
    // indirection.
    static Orvex::RefPtr<KPVariableReference> compilePlainLookup(const Orvex::String& text, Budget&);

    KPVariableReference() = default;

    const Orvex::String& text() const { return m_text; }
    // "-": reads give the default, assignments store nothing.
    bool isVoid() const { return m_isVoid; }
    const std::vector<KPReferencePath>& alternatives() const { return m_alternatives; }
    const KPAssignmentTarget& target() const { return m_target; }
    // A single variable without index, path or operators, read from a store by its key.
    bool isPlainVariable() const { return m_alternatives.size() == 1 && m_isPlainVariable; }

    static constexpr unsigned maximumDepth = 24;
    static constexpr unsigned maximumParts = 512;

private:
    static Orvex::RefPtr<KPVariableReference> findsNothing(const Orvex::String& text);
    static void compileTarget(KPVariableReference&, Budget&);

    Orvex::String m_text;
    bool m_isVoid { false };
    bool m_isPlainVariable { false };
    std::vector<KPReferencePath> m_alternatives;
    KPAssignmentTarget m_target;
};
