// Reading variable references: alternatives, paths, indexes, indirect names and the plain lookup
// through the context chain.

#include "engine/KPActionContext.h"

#include "engine/KPActionContextSupport.h"
#include "model/KPLikeDictionary.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "utilities/KPValueHolder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;
using namespace KPActionContextSupport;

namespace {

bool isQuotedLiteral(const String& text)
{
    return text.length() >= 2 && text.startsWith("\"") && text.endsWith("\"");
}

String withoutQuotes(const String& text)
{
    return text.substring(1, text.length() - 2);
}

bool isMacroException(const Exception& exception)
{
    return exception.name() == MACRO_VARIABLE_NOT_FOUND_EXCEPTION;
}

// The name whose modification time "@timestamp" reads: the first segment without its operators.
String timestampName(const String& first)
{
    String name = first;
    while (name.startsWith(OP_RAW_VALUE) || name.startsWith(OP_INDIRECT_ADDRESSING))
        name = name.substring(1);
    return name;
}

} // namespace

Value KPActionContext::valueForVariable(const String& name) const
{
    return valueForVariable(name, {}, true, nullptr);
}

Value KPActionContext::valueForVariable(const String& name, const Value& defaultValue) const
{
    return valueForVariable(name, defaultValue, true, nullptr);
}

Value KPActionContext::valueForVariable(const String& name, const Value& defaultValue, Array* callStack) const
{
    return valueForVariable(name, defaultValue, true, callStack);
}

Value KPActionContext::valueForVariable(
    const String& name, const Value& defaultValue, bool returnRawValue, Array* callStack) const
{
    RefPtr<Array> fresh;
    if (!callStack) {
        fresh = Array::create();
        callStack = fresh.get();
    }
    return readVariable(name, defaultValue, returnRawValue, *callStack, ReadMode::Full);
}

Value KPActionContext::getMacroValueForVariable(
    const String& name, bool, bool, Array* callStack, bool returnRawValue) const
{
    RefPtr<Array> fresh;
    if (!callStack) {
        fresh = Array::create();
        callStack = fresh.get();
    }
    return readMacroAlternative(name, *callStack, returnRawValue, ReadMode::Full);
}

Value KPActionContext::valueForPlainVariable(const String& name, bool returnRawValue, Array* callStack) const
{
    RefPtr<Array> fresh;
    if (!callStack) {
        fresh = Array::create();
        callStack = fresh.get();
    }
    return readPlainVariable(name, returnRawValue, *callStack, ReadMode::Full);
}

Value KPActionContext::readVariable(
    const String& name, const Value& defaultValue, bool returnRawValue, Array& callStack, ReadMode mode) const
{
    String reference = NSStringExtended::trim(name);
    if (reference.isNull() || reference == VAR_VOID)
        return defaultValue;
    if (reference == VAR_OUT)
        reference = VAR_CURRENT;
    if (reference.find(u'|') < 0)
        return readAlternative(reference, defaultValue, returnRawValue, callStack, mode);
    for (const auto& piece : reference.split(OP_CHOICE)) {
        if (Value value = readAlternative(NSStringExtended::trim(piece), {}, returnRawValue, callStack, mode))
            return value;
    }
    return defaultValue;
}

Value KPActionContext::readAlternative(
    const String& alternative, const Value& defaultValue, bool returnRawValue, Array& callStack, ReadMode mode) const
{
    String reference = canonicalName(NSStringExtended::trim(alternative));
    int32_t cut = findOutsideBrackets(reference, u",=");
    if (cut >= 0)
        reference = reference.substring(0, cut);

    auto segments = splitVariables(reference);
    if (segments.empty())
        return defaultValue;

    String first = NSStringExtended::trim(segments[0]);
    bool indirect = first.startsWith(OP_INDIRECT_ADDRESSING);
    if (indirect)
        first = first.substring(1);
    Value value = readPlainVariable(first, returnRawValue, callStack, mode);
    if (indirect && value.isString()) {
        if (containsName(callStack, first))
            raiseCircularReference(first);
        CallStackEntry entry(callStack, first);
        String text = value.string();
        if (text.contains(VAR_MACRO_START) && text.contains(VAR_MACRO_END))
            value = expand(text, true, false, callStack, mode);
        else
            value = readAlternative(text, defaultValue, returnRawValue, callStack, mode);
    }
    if (!value)
        return defaultValue;

    for (size_t i = 1; i < segments.size(); ++i) {
        String segment = NSStringExtended::trim(segments[i]);
        Value next;
        try {
            next = readSegment(value, segment, first, returnRawValue, callStack, mode);
        } catch (const Exception& exception) {
            if (isMacroException(exception))
                throw;
            if (segment != "@timestamp") {
                Log::exception(exception);
                return value;
            }
            next = timestampForVariable(timestampName(first));
        }
        if (!next)
            return defaultValue;
        value = std::move(next);
    }
    return value;
}

Value KPActionContext::readPlainVariable(const String& name, bool returnRawValue, Array& callStack, ReadMode mode) const
{
    String plain = canonicalName(name);
    if (plain.startsWith(OP_RAW_VALUE)) {
        plain = canonicalName(plain.substring(1));
        returnRawValue = true;
    }
    if (isDynamicVariable(plain))
        return mode == ReadMode::Display ? Value() : valueForDynamicVariable(plain);

    if (hasIndex(plain)) {
        Value container = readVariable(variableForIndexedVariable(plain), {}, returnRawValue, callStack, mode);
        if (container) {
            if (Value value = indexValue(container, indexForIndexedVariable(plain), returnRawValue, callStack, mode))
                return value;
        }
    } else {
        String key = plain.replaceAll(VAR_PREFIX_ALT, VAR_PREFIX);
        LockedVariables own(*this);
        if (Value value = own->get(key))
            return value;
    }
    auto parent = parentContext();
    return parent ? parent->readPlainVariable(name, returnRawValue, callStack, mode) : Value();
}

Value KPActionContext::readMacroAlternative(
    const String& reference, Array& callStack, bool returnRawValue, ReadMode mode) const
{
    auto pieces = splitOutsideBrackets(reference, u'=');
    String name = pieces[0];
    Value defaultValue = pieces.size() > 1 ? Value(pieces[1]) : Value();
    if (containsName(callStack, name))
        raiseCircularReference(reference);
    CallStackEntry entry(callStack, name);

    auto segments = splitVariables(name);
    if (segments.empty())
        return {};
    String first = NSStringExtended::trim(segments[0]);
    String index;
    if (hasIndex(first)) {
        index = indexForIndexedVariable(first);
        first = NSStringExtended::trim(variableForIndexedVariable(first));
    }
    Value value = readVariable(first, segments.size() == 1 ? defaultValue : Value(), true, callStack, mode);
    if (value && !index.isNull())
        value = indexValue(value, index, returnRawValue, callStack, mode);

    for (size_t i = 1; i < segments.size() && value; ++i) {
        String segment = NSStringExtended::trim(segments[i]);
        try {
            value = readSegment(value, segment, first, returnRawValue, callStack, mode);
        } catch (const Exception& exception) {
            if (isMacroException(exception))
                throw;
            if (segment != "@timestamp") {
                Log::exception(exception);
                return {};
            }
            value = timestampForVariable(timestampName(first));
        }
    }
    return value;
}

Value KPActionContext::readSegment(const Value& value, const String& segment, const String& first, bool returnRawValue,
    Array& callStack, ReadMode mode) const
{
    Value next;
    if (hasIndex(segment)) {
        String key = NSStringExtended::trim(variableForIndexedVariable(segment));
        Value base = key.isEmpty() ? value : readKey(value, key, mode);
        if (base)
            next = indexValue(base, indexForIndexedVariable(segment), returnRawValue, callStack, mode);
    } else {
        next = readKey(value, segment, mode);
    }
    // Dictionaries answer "@" keys of their own without raising; the time is meant there too.
    if (!next && segment == "@timestamp")
        next = timestampForVariable(timestampName(first));
    return next;
}

Value KPActionContext::readKey(const Value& target, const String& key, ReadMode mode) const
{
    if (mode == ReadMode::Display) {
        // Only entries of plain maps: every other key read may run code of the value's class.
        auto* dictionary = target.asDictionary();
        return dictionary && !key.startsWith(OWN_VAR_PREFIX) ? dictionary->get(key) : Value();
    }
    return target.valueForKey(key);
}

Value KPActionContext::indexValue(
    const Value& target, const String& index, bool returnRawValue, Array& callStack, ReadMode mode) const
{
    String text = NSStringExtended::trim(index);
    Value found;
    if (auto* array = target.asArray()) {
        found = indexList(*array, text, callStack, mode);
    } else if (auto* dictionary = target.asDictionary()) {
        found = indexMap(*dictionary, text, callStack, mode);
    } else if (target.isString()) {
        if (auto map = textToDictionary(target.string()))
            found = indexMap(*map, text, callStack, mode);
    } else if (target.conformsTo(KPLikeDictionary::protocolName) && mode == ReadMode::Full) {
        if (Value key = indexKey(text, callStack, mode))
            found = target.valueForKey(key.description());
    }
    if (auto* holder = found.as<KPValueHolder>(); holder && !returnRawValue)
        return mode == ReadMode::Display ? Value() : holder->value();
    return found;
}

Value KPActionContext::indexList(const Array& array, const String& index, Array& callStack, ReadMode mode) const
{
    auto element = [&array](const Value& position) -> Value {
        if (!position)
            return {};
        int32_t at = position.intValue();
        return at >= 0 && static_cast<size_t>(at) < array.count() ? array.at(at) : Value();
    };
    if (Value position = NSStringExtended::parseInt(index))
        return element(position);

    if (index.find(u'=') < 0) {
        Value named = readVariable(index, {}, false, callStack, mode);
        return named ? element(NSStringExtended::parseInt(named.description())) : Value();
    }

    auto pieces = index.split(OP_ASSIGN);
    if (pieces.size() != 2)
        return {};
    String key = NSStringExtended::trim(pieces[0]);
    String valueText = NSStringExtended::trim(pieces[1]);
    Value wanted;
    if (isQuotedLiteral(valueText))
        wanted = withoutQuotes(valueText);
    else
        wanted = lastContextOnStack(callStack)->readPlainVariable(valueText, false, callStack, mode);
    if (!wanted || key.isEmpty() || (wanted.isString() && wanted.string().isEmpty()))
        return {};
    try {
        for (const auto& candidate : array.items()) {
            if (mode == ReadMode::Display && !candidate.asDictionary())
                continue;
            if (candidate.valueForKey(key).isEqual(wanted))
                return candidate;
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return {};
}

Value KPActionContext::indexMap(
    const Dictionary& dictionary, const String& index, Array& callStack, ReadMode mode) const
{
    Value key = indexKey(index, callStack, mode);
    if (!key)
        return {};
    if (Value value = dictionary.get(key))
        return value;
    String keyText = key.description();
    for (const auto& [entryKey, value] : dictionary.entries()) {
        if (entryKey.isEqual(key) || entryKey.description() == keyText)
            return value;
    }
    return {};
}

Value KPActionContext::indexKey(const String& index, Array& callStack, ReadMode mode) const
{
    if (isQuotedLiteral(index))
        return withoutQuotes(index);
    return lastContextOnStack(callStack)->readPlainVariable(index, false, callStack, mode);
}

const KPActionContext* KPActionContext::lastContextOnStack(const Array& callStack) const
{
    const auto& items = callStack.items();
    for (size_t i = items.size(); i-- > 0;) {
        if (auto* context = items[i].as<KPActionContext>())
            return context;
    }
    return this;
}

String KPActionContext::prefixForVariable(const String& name)
{
    int32_t colon = name.find(u':');
    int32_t alternative = name.find(VAR_PREFIX_ALT);
    int32_t position = colon < 0 ? alternative : (alternative < 0 ? colon : std::min(colon, alternative));
    return position < 0 ? String() : name.substring(0, position);
}

String KPActionContext::variableForIndexedVariable(const String& name)
{
    if (!hasIndex(name))
        return name;
    return name.substring(0, name.find(u'['));
}

String KPActionContext::indexForIndexedVariable(const String& name)
{
    if (!hasIndex(name))
        return {};
    size_t open = name.find(u'[');
    return NSStringExtended::trim(name.substring(open + 1, name.length() - open - 2));
}

String KPActionContext::rootVariable(const String& reference)
{
    auto segments = splitVariables(reference);
    String first = segments.empty() ? reference : segments[0];
    return variableForIndexedVariable(first.replaceAll(" ", ""));
}

std::vector<String> KPActionContext::splitVariables(const String& path)
{
    std::vector<String> segments;
    auto units = path.view();
    bool inQuotes = false;
    bool inBrackets = false;
    size_t start = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (unit == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && unit == u'[') {
            inBrackets = true;
        } else if (!inQuotes && unit == u']') {
            inBrackets = false;
        } else if (unit == u'.' && !inQuotes && !inBrackets) {
            segments.push_back(path.substring(start, i - start));
            start = i + 1;
        }
    }
    if (start < units.size())
        segments.push_back(path.substring(start));
    return segments;
}

RefPtr<Dictionary> KPActionContext::textToDictionary(const String& text)
{
    if (text.isNull())
        return nullptr;
    String trimmed = text.trimmed();
    if (trimmed.startsWith("{")) {
        Value parsed = JSONReader::readText(trimmed);
        if (auto* map = parsed.asDictionary())
            return map;
    }
    auto result = Dictionary::create();
    for (const auto& line : text.split("\n")) {
        String key;
        String value;
        int32_t assign = line.find(u'=');
        int32_t open = line.find(u'(');
        if (assign >= 0) {
            key = line.substring(0, assign);
            String rest = line.substring(assign + 1);
            int32_t next = rest.find(u'=');
            value = next < 0 ? rest : rest.substring(0, next);
        } else if (open >= 0) {
            key = line.substring(0, open);
            String rest = line.substring(open + 1);
            int32_t next = rest.find(u'(');
            value = (next < 0 ? rest : rest.substring(0, next)).trimmed();
            if (value.endsWith(")"))
                value = value.substring(0, value.length() - 1);
        } else {
            key = line;
            value = line;
        }
        key = key.replaceAll("\r", "").replaceAll("\n", "").trimmed();
        result->set(key, value.trimmed());
    }
    return result;
}
