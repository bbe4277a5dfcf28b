// Macro expansion in text and the formatting of values.

#include "engine/KPActionContext.h"

#include "engine/KPActionContextSupport.h"
#include "engine/KPEngineShims.h"
#include "engine/KPTaskInitVariablesLiteral.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "utilities/KPValueHolder.h"
#include "utilities/NSNumberExtended.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;
using namespace KPActionContextSupport;

namespace {

// Scans the text as the expansion does: "$" followed by "(" and at least one more unit opens a macro (a
// later opening moves the start), ")" closes it. Calls `macro` with the output so far, the start of the
// macro in it and its text; the function answers what replaces the macro.
template<typename MacroHandler> String scanMacros(const String& text, const MacroHandler& macro)
{
    auto units = text.view();
    std::u16string output;
    output.reserve(units.size());
    size_t start = std::u16string::npos;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        output.push_back(unit);
        if (unit == u'$' && i + 2 < units.size() && units[i + 1] == u'(') {
            start = output.size() - 1;
        } else if (unit == u')' && start != std::u16string::npos) {
            String macroText(std::u16string_view(output).substr(start));
            String replacement = macro(macroText);
            output.resize(start);
            output.append(replacement.view());
            start = std::u16string::npos;
        }
    }
    return String(std::move(output));
}

} // namespace

String KPActionContext::expandText(const String& text, bool isAllowNull, bool urlEncode, Array* callStack) const
{
    RefPtr<Array> fresh;
    if (!callStack) {
        fresh = Array::create();
        callStack = fresh.get();
    }
    return expand(text, isAllowNull, urlEncode, *callStack, ReadMode::Full);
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
    return expandMacro(text, true, false);
}

String KPActionContext::expandMacroForDisplay(const String& text) const
{
    auto callStack = Array::create();
    try {
        return expand(text, true, false, *callStack, ReadMode::Display);
    } catch (const Exception& exception) {
        // A circular reference in a name shown on screen: show it as written.
        Log::exception(exception);
        return text;
    }
}

String KPActionContext::expand(
    const String& text, bool isAllowNull, bool urlEncode, Array& callStack, ReadMode mode) const
{
    if (text.isNull() || text.isEmpty())
        return text;
    if (!text.contains(VAR_MACRO_START))
        return text;
    return scanMacros(text,
        [&](const String& macroText) { return expandOneMacro(macroText, isAllowNull, urlEncode, callStack, mode); });
}

String KPActionContext::expandOneMacro(
    const String& macroText, bool isAllowNull, bool urlEncode, Array& callStack, ReadMode mode) const
{
    String body = NSStringExtended::trim(macroText.substring(2, macroText.length() - 3));
    String reference = body;
    Value defaultValue;
    auto pieces = splitOutsideBrackets(body, u'=');
    if (pieces.size() >= 2) {
        reference = NSStringExtended::trim(pieces[0]);
        String defaultText = pieces[1];
        defaultValue = readVariable(defaultText, {}, true, callStack, mode);
        if (!defaultValue)
            defaultValue = KPTaskInitVariablesLiteral::objectForValue(defaultText, defaultText);
    }

    String format;
    int32_t percent = reference.find(u'%');
    if (percent >= 0) {
        format = reference.substring(percent);
        reference = reference.substring(0, percent);
    }

    Value value;
    for (const auto& piece : reference.split(OP_CHOICE)) {
        String alternative = NSStringExtended::trim(piece);
        if (alternative.startsWith("\""))
            value = NSStringExtended::unQuote(alternative);
        else
            value = readMacroAlternative(alternative, callStack, false, mode);
        if (value)
            break;
    }

    String text = describe(value, format, mode);
    if (text.isNull()) {
        String fallback = defaultValue ? defaultValue.description() : String();
        if (!fallback.isNull()) {
            text = fallback;
        } else {
            text = String::empty();
            if (!isAllowNull) {
                throw Exception(MACRO_VARIABLE_NOT_FOUND_EXCEPTION,
                    Orvex::format("No macro localInVariable found: %@", { macroText }));
            }
        }
    }
    if (urlEncode && callStack.isEmpty())
        text = NSStringExtended::urlEncode(text);
    return text;
}

String KPActionContext::description(const Value& value, const String& format) const
{
    return describe(value, format, ReadMode::Full);
}

String KPActionContext::describe(const Value& value, const String& format, ReadMode mode) const
{
    if (!value)
        return {};
    // A holder's text may need its value, which loads from a store, a file or the network.
    if (mode == ReadMode::Display && value.as<KPValueHolder>())
        return {};
    if (format.isEmpty()) {
        if (value.isDate())
            return KPEngineShims::localizedDateDescription(value.date());
        return value.description();
    }
    if (auto date = KPEngineShims::dateValue(value)) {
        String dateFormat = format;
        String timeZone;
        int32_t at = dateFormat.reverseFind(DATE_TIMEZONE_FORMAT_DELIMITER);
        if (at >= 0) {
            String zoneName = dateFormat.substring(at + 1);
            dateFormat = dateFormat.substring(0, at);
            auto callStack = Array::create();
            Value zone = readVariable(zoneName, {}, true, *callStack, mode);
            if (String identifier = KPEngineShims::timeZoneIdentifier(zone); !identifier.isNull())
                timeZone = identifier;
            else if (zone.isString() || zone.isNumber())
                timeZone = KPEngineShims::timeZoneWithSecondsFromGMT(zone.longLongValue());
            else if (!zone)
                timeZone = KPEngineShims::timeZoneWithSecondsFromGMT(
                    Value(NSStringExtended::trim(zoneName)).longLongValue());
        }
        if ((dateFormat.isEmpty() || dateFormat == FORMAT_SPECIFIER) && KPEngineShims::isDateObject(value)) {
            switch (KPEngineShims::datePickerMode(value)) {
            case 0:
                dateFormat = "%,s";
                break;
            case 1:
                dateFormat = "%s";
                break;
            case 2:
                dateFormat = "%s,s";
                break;
            default:
                dateFormat = FORMAT_SPECIFIER + dateFormat;
                break;
            }
        }
        return KPEngineShims::dateDescriptionWithFormat(*date, dateFormat, timeZone);
    }
    if (value.isNumber())
        return NSNumberExtended::descriptionWithFormat(value, format);
    return value.description();
}

String KPActionContext::macroForVariable(const String& name)
{
    return VAR_MACRO_START + name + VAR_MACRO_END;
}

String KPActionContext::variableForMacro(const String& text)
{
    String variable = text.trimmed();
    if (variable.startsWith(VAR_MACRO_START)) {
        variable = variable.substring(2);
        if (variable.endsWith(VAR_MACRO_END))
            variable = variable.substring(0, variable.length() - 1);
    }
    return variable;
}

RefPtr<Set> KPActionContext::listVariablesForMacro(const String& text)
{
    if (text.isNull() || !text.contains(VAR_MACRO_START))
        return nullptr;
    RefPtr<Set> names;
    scanMacros(text, [&names](const String& macroText) {
        String name = variableForMacro(macroText);
        int32_t assign = name.find(u'=');
        if (assign >= 0)
            name = name.substring(0, assign).trimmed();
        int32_t dot = name.find(u'.');
        if (dot >= 0)
            name = name.substring(0, dot).trimmed();
        if (!names)
            names = Set::create();
        names->add(name);
        return macroText;
    });
    return names;
}
