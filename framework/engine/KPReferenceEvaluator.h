#pragma once

#include "engine/KPVariableReference.h"
#include <optional>

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

class KPMacroText;
class KPVariableSource;
struct KPMacro;

// The reference language over compiled references and macro texts: alternatives, paths, indexes,
// indirect names, raw reads, defaults, formats and the expansion of text. It reads variables through
// a KPVariableSource and keeps the names being resolved, so that a name met again while it resolves
// fails as a circular reference instead of recursing without end. One evaluator serves one read,
// expansion or assignment on one thread.
class KPReferenceEvaluator {
public:
    enum class Mode : uint8_t { Full, Display };
    // Deeper nesting of indirect names and macros fails like a circular reference.
    static constexpr size_t maximumDepth = 48;

    KPReferenceEvaluator(KPVariableSource&, Mode = Mode::Full);
    KPReferenceEvaluator(const KPReferenceEvaluator&) = delete;
    KPReferenceEvaluator& operator=(const KPReferenceEvaluator&) = delete;

    // The names an outside caller already has on its call stack.
    void seed(const Orvex::Array* callStack);
    KPVariableSource& source() const { return m_source; }
    bool isDisplay() const { return m_mode == Mode::Display; }

    // A whole read: the first alternative with a value, else the default.
    Orvex::Value read(const KPVariableReference&, const Orvex::Value& defaultValue, bool returnRawValue);
    // The plain lookup of a variable, its index applied.
    Orvex::Value readPlainVariable(const KPReferencePath&, bool returnRawValue);
    // One macro alternative; nothing when it finds no value.
    Orvex::Value readMacroAlternative(const KPMacroAlternative&, bool returnRawValue);
    Orvex::String expand(const KPMacroText&, bool isAllowNull, bool urlEncode);
    // For a text that is one macro without a format whose value is a whole number from 0 to under 10^15,
    // that number, which its text reads as exactly; else nothing, with the text expanded (null allowed,
    // not encoded) in `expanded`. The macro is read once either way.
    std::optional<double> expandToWholeNumber(const KPMacroText&, Orvex::String& expanded);
    // The text of a value with a format; nil gives nil.
    Orvex::String describe(const Orvex::Value&, const Orvex::String& format);
    // The map key an index names: its quoted literal, or the value of the variable it names.
    Orvex::Value indexKey(const KPReferenceIndex&);

    // The list position a value names: its description read strictly as a whole number.
    static std::optional<int64_t> positionOf(const Orvex::Value&);
    // A JSON object, or one entry per line ("key=value", "key(value)" or the line as both).
    static Orvex::RefPtr<Orvex::Dictionary> textToDictionary(const Orvex::String& text);

private:
    // Puts a name on the stack for the time of its resolution; raises "MacroVariableNotFoundException"
    // when the name is already there (with `reference` in the reason) or the stack is full.
    class Entry {
    public:
        Entry(KPReferenceEvaluator&, const Orvex::String& name, const Orvex::String& reference);
        ~Entry() { --m_evaluator.m_depth; }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        KPReferenceEvaluator& m_evaluator;
    };

    Orvex::Value readPath(const KPReferencePath&, const Orvex::Value& defaultValue, bool returnRawValue);
    // The value after each segment in turn; nothing once a segment gives nothing. A segment that raises
    // (but "@timestamp", which reads the variable's time) is logged and ends the walk `failed`, with the
    // value reached before it.
    struct SegmentWalk {
        Orvex::Value value;
        bool failed;
    };
    SegmentWalk walkSegments(Orvex::Value, const std::vector<KPReferenceSegment>&, const Orvex::String& timestampName,
        bool returnRawValue);
    Orvex::Value readSegment(
        const Orvex::Value&, const KPReferenceSegment&, const Orvex::String& timestampName, bool returnRawValue);
    Orvex::Value readKey(const Orvex::Value& target, const Orvex::String& key);
    Orvex::Value indexValue(const Orvex::Value& target, const KPReferenceIndex&, bool returnRawValue);
    Orvex::Value indexList(const Orvex::Array&, const KPReferenceIndex&);
    Orvex::Value indexMap(const Orvex::Dictionary&, const KPReferenceIndex&);
    Orvex::String expandOneMacro(const KPMacro&, bool isAllowNull, bool urlEncode);
    // The value of the macro's first alternative that has one.
    Orvex::Value readOneMacro(const KPMacro&);
    // The macro's text for its value: formatted, else its default, else empty or an exception.
    Orvex::String describeOneMacro(const KPMacro&, const Orvex::Value&, bool isAllowNull, bool urlEncode);

    KPVariableSource& m_source;
    Mode m_mode;
    // Left uninitialised: only the first m_depth are ever read.
    struct Name {
        const char16_t* units;
        size_t length;
    };
    Name m_names[maximumDepth];
    size_t m_depth { 0 };
    std::vector<Orvex::String> m_seeds;
};
