#pragma once

#include "utilities/KPDictionaryEntry.h"

// One value the run inspector shows: a variable and its value, or a macro expression and its expansion.
// Its watch expression is what the watch list stores: the key, or "key|expression" for a macro.
class KPInspectEntry final : public KPDictionaryEntry {
    ORVEX_OBJECT(KPInspectEntry, KPDictionaryEntry)
public:
    KPInspectEntry() = default;
    KPInspectEntry(Orvex::Value key, Orvex::Value value);
    static Orvex::RefPtr<KPInspectEntry> entryWithKey(Orvex::Value key, Orvex::Value value);
    // Split at "|": the key, and a macro expression when there is a second part (later parts dropped).
    static Orvex::RefPtr<KPInspectEntry> entryWithWatchExpression(const Orvex::String&);

    bool macro() const { return m_macro; }
    void setMacro(bool flag) { m_macro = flag; }
    const Orvex::String& macroExpression() const { return m_macroExpression; }
    void setMacroExpression(const Orvex::String& expression) { m_macroExpression = expression; }
    Orvex::String watchExpression() const;

private:
    bool m_macro { false };
    Orvex::String m_macroExpression;
};
