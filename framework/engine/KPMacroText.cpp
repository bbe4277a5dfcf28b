/*
 * Turns a text into a list of pieces, literal runs and macros in their order, so that expanding it
 * later needs no parsing. The macro scan of KPMacroSyntax finds the ranges, and compileMacro()
 * cuts each one into default, format and alternatives.
 */
#include "engine/KPMacroText.h"

#include "engine/KPActionContextConstants.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;
using namespace KPMacroSyntax;

namespace {

KPMacro compileMacro(const String& macroText, KPVariableReference::Budget& budget)
{
    KPMacro macro;
    macro.text = macroText;
    // The scan reports ranges of at least three units, so the count cannot fall below 0 ("$()").
    String reference = trim(macroText.substring(2, macroText.length() - 3));
    // The default is split off first, so that a "%" or "|" in it is not read as format or choice.
    // "$(price|total%.2f=0)" gives default "0", format "%.2f" and alternatives "price" and
    // "total".
    auto pieces = reference.find(u'=') < 0 ? std::vector<String> { reference } : splitOutsideBrackets(reference, u'=');
    if (pieces.size() >= 2) {
        reference = trim(pieces[0]);
        const String& defaultText = pieces[1];
        macro.hasDefault = true;
        macro.defaultReference = KPVariableReference::compile(defaultText, budget);
        macro.defaultText = defaultText;
    }
    if (int32_t percent = reference.find(u'%'); percent >= 0) {
        macro.format = reference.substring(static_cast<size_t>(percent));
        reference = reference.substring(0, static_cast<size_t>(percent));
    }
    auto alternatives = reference.find(u'|') < 0 ? std::vector<String> { reference } : reference.split(OP_CHOICE);
    macro.alternatives.reserve(alternatives.size());
    for (const auto& piece : alternatives) {
        String alternative = trim(piece);
        // The check for empty guards the access to the first unit; an empty alternative is
        // compiled like a name.
        if (!alternative.isEmpty() && alternative[0] == u'"') {
            KPMacroAlternative literal;
            literal.isLiteral = true;
            literal.literal = NSStringExtended::unQuote(alternative);
            macro.alternatives.push_back(std::move(literal));
        } else {
            macro.alternatives.push_back(KPVariableReference::compileMacroAlternative(alternative, budget));
        }
    }
    return macro;
}

} // namespace

RefPtr<KPMacroText> KPMacroText::compile(const String& text)
{
    auto compiled = make<KPMacroText>();
    compiled->m_text = text;
    auto units = text.view();
    size_t count = 0;
    forEachMacro(units, [&count](size_t, size_t) { ++count; });
    compiled->m_macros.reserve(count);
    // Each macro adds at most one literal before it, and one more may follow the last.
    compiled->m_pieces.reserve(2 * count + 1);
    uint32_t literalStart = 0;
    forEachMacro(units, [&](size_t start, size_t end) {
        // Empty runs are skipped, because length 0 marks a macro. "Hi $(a)!" gives { 0, 3, 0 }, {
        // 3, 0, 0 } and { 7, 1, 0 }.
        if (start > literalStart)
            compiled->m_pieces.push_back({ literalStart, static_cast<uint32_t>(start - literalStart), 0 });
        // Each macro gets a budget of its own, so that one hostile macro cannot starve the others.
        KPVariableReference::Budget budget;
        compiled->m_macros.push_back(compileMacro(text.substring(start, end - start), budget));
        compiled->m_pieces.push_back({ static_cast<uint32_t>(start), 0, static_cast<uint32_t>(compiled->m_macros.size() - 1) });
        literalStart = static_cast<uint32_t>(end);
    });
    if (literalStart < units.size())
        compiled->m_pieces.push_back({ literalStart, static_cast<uint32_t>(units.size() - literalStart), 0 });
    return compiled;
}
