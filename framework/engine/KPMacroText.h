#pragma once

#include "engine/KPVariableReference.h"

// One macro of a text: "$(" alternatives "%" format "=" default ")", parsed.
struct KPMacro {
    // The macro as written, "$(" and ")" included (the message of a macro that finds no value).
    Orvex::String text;
    std::vector<KPMacroAlternative> alternatives;
    Orvex::String format;
    bool hasDefault { false };
    // The default is the value of the variable the default text names, else the text read as a
    // literal of the Set Variables task; both are read only when the default is used.
    Orvex::RefPtr<KPVariableReference> defaultReference;
    Orvex::String defaultText;
};

// A text with macros, parsed once: the literal runs between the macros and the macros themselves.
// Tasks keep their texts in this form; the contexts parse any text they are given into it. Immutable
// once made, so it may be shared between threads.
class KPMacroText final : public Orvex::RefCounted<KPMacroText> {
public:
    static Orvex::RefPtr<KPMacroText> compile(const Orvex::String& text);

    struct Piece {
        // A literal run of the text, or the macro at `macro` when `length` is 0.
        uint32_t start;
        uint32_t length;
        uint32_t macro;
    };

    const Orvex::String& text() const { return m_text; }
    bool hasMacros() const { return !m_macros.empty(); }
    const std::vector<Piece>& pieces() const { return m_pieces; }
    const std::vector<KPMacro>& macros() const { return m_macros; }

    KPMacroText() = default;

private:
    Orvex::String m_text;
    std::vector<Piece> m_pieces;
    std::vector<KPMacro> m_macros;
};
