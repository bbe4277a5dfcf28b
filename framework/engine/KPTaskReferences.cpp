/*
 * Turns a task's input, output and default fields into compiled references once, so that a run
 * need not parse them. `compile` fills a new object, which offers only const access afterwards.
 */
#include "engine/KPTaskReferences.h"

#include "engine/KPMacroSyntax.h"
#include "engine/KPMacroText.h"
#include "engine/KPVariableNames.h"
#include "engine/KPVariableReference.h"

using namespace Orvex;

KPTaskReferences::KPTaskReferences() = default;

KPTaskReferences::~KPTaskReferences() = default;

RefPtr<KPTaskReferences> KPTaskReferences::compile(const String& inVariable, const String& outVariable, const Value& defaultValue)
{
    auto references = make<KPTaskReferences>();
    references->m_input = KPVariableReference::compile(inVariable.isEmpty() ? KPVariableNames::shared().current : inVariable);
    // Only a field that is "-" as a whole discards the output; in a list such as "a,-" the dash is
    // compiled as a name.
    references->m_discardsOutput = KPMacroSyntax::trim(outVariable).view() == u"-";
    if (!references->m_discardsOutput && !outVariable.isEmpty()) {
        for (const auto& piece : outVariable.split(",")) {
            // The name is the text before "::" (a declared type), then without its mark.
            auto entry = KPMacroSyntax::trim(piece.view());
            // The type goes before the mark is read: "+log::Text" becomes "+log", then an Append
            // entry for "log".
            if (size_t type = entry.find(u"::"); type != std::u16string_view::npos)
                entry = KPMacroSyntax::trim(entry.substr(0, type));
            OutputMode mode = OutputMode::Replace;
            if (entry.starts_with(u"(+)")) {
                mode = OutputMode::Prepend;
                entry.remove_prefix(3);
            } else if (entry.starts_with(u"+")) {
                mode = OutputMode::Append;
                entry.remove_prefix(1);
            } else if (entry.starts_with(u"*") || entry.starts_with(u"~")) {
                // Both marks are dropped and the mode stays Replace.
                entry.remove_prefix(1);
            }
            // Skips the gaps in "a,,b" and entries that are only a mark.
            if (entry.empty())
                continue;
            references->m_outputs.push_back({ KPVariableReference::compile(String(entry)), mode });
        }
    }
    // Both forms are set together, so a caller that finds `defaultText` may use `defaultReference`
    // too.
    if (defaultValue.isString()) {
        references->m_defaultText = KPMacroText::compile(defaultValue.string());
        references->m_defaultReference = KPVariableReference::compile(defaultValue.string());
    }
    return references;
}
