// Macro expansion in text and the formatting of values: the entry points of KPActionContext.

#include "engine/KPActionContext.h"

#include "engine/KPActionContextResolution.h"
#include "engine/KPMacroText.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/Set.h"

using namespace Orvex;

String KPActionContext::expandMacro(const KPMacroText& text, bool isAllowNull, bool urlEncode) const
{
    // The entry points here that evaluate make their own KPResolution on the stack, so its state
    // lasts for one call and is not shared between calls or threads.
    KPResolution resolution(*this);
    return resolution.evaluator.expand(text, isAllowNull, urlEncode);
}

std::optional<double> KPActionContext::expandMacroToWholeNumber(const KPMacroText& text, String& expanded) const
{
    KPResolution resolution(*this);
    return resolution.evaluator.expandToWholeNumber(text, expanded);
}

String KPActionContext::expandText(const String& text, bool isAllowNull, bool urlEncode, Array* callStack) const
{
    // Shortcut for text without "$(": it comes back untouched and no evaluator is set up. This
    // holds with urlEncode too, so "a b" stays "a b".
    if (text.isEmpty() || !text.contains(VAR_MACRO_START))
        return text;
    KPResolution resolution(*this);
    // Must come before expand, so that the expansion starts from the caller's call stack. The text
    // overload of expandMacro has none and passes null.
    resolution.evaluator.seed(callStack);
    // The result of compile is a temporary that lasts until the end of this statement, and so
    // through the whole expansion.
    return resolution.evaluator.expand(*KPMacroText::compile(text), isAllowNull, urlEncode);
}

String KPActionContext::expandMacro(const String& text, bool isAllowNull, bool urlEncode) const
{
    return expandText(text, isAllowNull, urlEncode, nullptr);
}

String KPActionContext::expandMacro(const String& text, bool isAllowNull) const
{
    return expandMacro(text, isAllowNull, false);
}

String KPActionContext::expandMacro(const String& text) const
{
    // The short form allows null and does no URL encoding.
    return expandMacro(text, true, false);
}

String KPActionContext::expandMacroForDisplay(const String& text) const
{
    if (text.isEmpty() || !text.contains(VAR_MACRO_START))
        return text;
    // Display mode is set here alone; the other entry points use the default mode of the
    // resolution.
    KPResolution resolution(*this, KPReferenceEvaluator::Mode::Display);
    try {
        return resolution.evaluator.expand(*KPMacroText::compile(text), true, false);
    } catch (const Exception& exception) {
        // A circular reference in a name shown on screen: show it as written.
        Log::exception(exception);
        // The whole text is returned as written, not the part expanded before the exception.
        return text;
    }
}

String KPActionContext::description(const Value& value, const String& format) const
{
    KPResolution resolution(*this);
    return resolution.evaluator.describe(value, format);
}

String KPActionContext::macroForVariable(const String& name)
{
    return KPMacroSyntax::macroForVariable(name);
}

String KPActionContext::variableForMacro(const String& text)
{
    return KPMacroSyntax::variableForMacro(text);
}

// Returns null, not an empty set, when the text has no macro, so callers must test the result. A
// root name used by several macros is in the set once.
RefPtr<Set> KPActionContext::listVariablesForMacro(const String& text)
{
    RefPtr<Set> names;
    KPMacroSyntax::forEachMacro(text.view(), [&](size_t start, size_t end) {
        if (!names)
            names = Set::create();
        // The callback gives start and end offsets while substring takes a length: 2 and 6 select
        // four characters.
        names->add(KPMacroSyntax::macroRootName(text.substring(start, end - start)));
    });
    return names;
}
