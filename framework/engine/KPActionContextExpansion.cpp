// Macro expansion in text and the formatting of values.

#include "engine/KPActionContext.h"

#include "engine/KPActionContextResolution.h"
#include "engine/KPEngineShims.h"
#include "engine/KPMacroText.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "utilities/KPValueHolder.h"
#include "utilities/NSNumberExtended.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

String KPActionContext::expandMacro(const KPMacroText& text, bool isAllowNull, bool urlEncode) const
{
    KPResolution resolution(*this, ReadMode::Full);
    return expand(text, isAllowNull, urlEncode, resolution);
}

String KPActionContext::expandText(const String& text, bool isAllowNull, bool urlEncode, Array* callStack) const
{
    if (text.isEmpty() || !text.contains(VAR_MACRO_START))
        return text;
    KPResolution resolution(*this, ReadMode::Full);
    resolution.seed(callStack);
    return expand(*KPMacroText::compile(text), isAllowNull, urlEncode, resolution);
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
    if (text.isEmpty() || !text.contains(VAR_MACRO_START))
        return text;
    KPResolution resolution(*this, ReadMode::Display);
    try {
        return expand(*KPMacroText::compile(text), true, false, resolution);
    } catch (const Exception& exception) {
        // A circular reference in a name shown on screen: show it as written.
        Log::exception(exception);
        return text;
    }
}

String KPActionContext::expand(const KPMacroText& text, bool isAllowNull, bool urlEncode, KPResolution& resolution) const
{
    if (!text.hasMacros())
        return text.text();
    auto units = text.text().view();
    StringBuilder output;
    output.reserve(units.size() + units.size() / 4);
    for (const auto& piece : text.pieces()) {
        if (piece.length)
            output.append(units.substr(piece.start, piece.length));
        else
            output.append(expandOneMacro(text.macros()[piece.macro], isAllowNull, urlEncode, resolution));
    }
    return output.toString();
}

String KPActionContext::expandOneMacro(
    const KPMacro& macro, bool isAllowNull, bool urlEncode, KPResolution& resolution) const
{
    Value value;
    for (const auto& alternative : macro.alternatives) {
        value = alternative.isLiteral ? Value(alternative.literal) : readMacroAlternative(alternative, false, resolution);
        if (value)
            break;
    }

    String text = describe(value, macro.format, resolution);
    if (text.isNull()) {
        Value defaultValue;
        if (macro.hasDefault) {
            defaultValue = readReference(*macro.defaultReference, {}, true, resolution);
            if (!defaultValue) {
                if (!macro.defaultError.isNull())
                    throw Exception(macro.defaultError, macro.defaultErrorReason);
                defaultValue = macro.defaultLiteral;
            }
        }
        String fallback = defaultValue ? defaultValue.description() : String();
        if (!fallback.isNull()) {
            text = fallback;
        } else {
            text = String::empty();
            if (!isAllowNull) {
                throw Exception(MACRO_VARIABLE_NOT_FOUND_EXCEPTION,
                    Orvex::format("No macro localInVariable found: %@", { macro.text }));
            }
        }
    }
    if (urlEncode && resolution.isTopLevel())
        text = NSStringExtended::urlEncode(text);
    return text;
}

String KPActionContext::description(const Value& value, const String& format) const
{
    KPResolution resolution(*this, ReadMode::Full);
    return describe(value, format, resolution);
}

String KPActionContext::describe(const Value& value, const String& format, KPResolution& resolution) const
{
    if (!value)
        return {};
    // A holder's text may need its value, which loads from a store, a file or the network.
    if (resolution.isDisplay() && value.as<KPValueHolder>())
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
            String zoneName = dateFormat.substring(static_cast<size_t>(at) + 1);
            dateFormat = dateFormat.substring(0, static_cast<size_t>(at));
            KPResolution zoneResolution(*this, resolution.mode());
            Value zone = readReference(*KPVariableReference::compile(zoneName), {}, true, zoneResolution);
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
    return KPMacroSyntax::macroForVariable(name);
}

String KPActionContext::variableForMacro(const String& text)
{
    return KPMacroSyntax::variableForMacro(text);
}

RefPtr<Set> KPActionContext::listVariablesForMacro(const String& text)
{
    RefPtr<Set> names;
    KPMacroSyntax::forEachMacro(text.view(), [&](size_t start, size_t end) {
        if (!names)
            names = Set::create();
        names->add(KPMacroSyntax::macroRootName(text.substring(start, end - start)));
    });
    return names;
}
