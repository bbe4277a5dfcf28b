// Reading variable references: alternatives, paths, indexes, indirect names and the lookup of a name in
// the scopes of the chain that serve it.

#include "engine/KPActionContext.h"

#include "engine/KPActionContextResolution.h"
#include "engine/KPMacroText.h"
#include "model/KPLikeDictionary.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "utilities/KPValueHolder.h"
#include "utilities/NSStringExtended.h"
#include <optional>

using namespace Orvex;

namespace {

bool isMacroException(const Exception& exception)
{
    return exception.name() == MACRO_VARIABLE_NOT_FOUND_EXCEPTION;
}

// A name that a plain lookup reads as it stands: no operators, index, path, alternatives or blanks.
bool isPlainName(const String& name)
{
    auto units = name.view();
    if (units.empty() || units == u"-")
        return false;
    for (size_t i = 0; i < units.size(); ++i) {
        switch (units[i]) {
        case u'|':
        case u'.':
        case u',':
        case u'=':
        case u'*':
        case u'~':
        case u'[':
        case u']':
        case u' ':
        case u'\t':
            return false;
        case u'_':
            if (i + 1 < units.size() && units[i + 1] == u'_')
                return false;
            break;
        default:
            if (units[i] >= 0x80)
                return false;
        }
    }
    return true;
}

// The path of a plain name, made without parsing: the common case of reads by text.
KPReferencePath plainPath(const String& name)
{
    KPReferencePath path;
    path.isEmpty = false;
    path.written = name;
    path.timestampName = name;
    path.name = KPMacroSyntax::canonicalName(name);
    path.root = path.name;
    path.key = path.name;
    path.scope = KPMacroSyntax::scopeKindOf(path.key.view());
    return path;
}

} // namespace

std::optional<int64_t> KPResolution::positionOf(const Value& value)
{
    if (value.type() == Value::Type::Int32)
        return value.intValue();
    if (value.type() == Value::Type::Int64) {
        int64_t wide = value.longLongValue();
        if (wide != static_cast<int32_t>(wide))
            return std::nullopt;
        return wide;
    }
    if (Value number = NSStringExtended::parseInt(value.description()))
        return number.intValue();
    return std::nullopt;
}

namespace {

Value elementAt(const Array& array, std::optional<int64_t> position)
{
    if (!position || *position < 0 || static_cast<uint64_t>(*position) >= array.count())
        return {};
    return array.at(static_cast<size_t>(*position));
}

} // namespace

// Entry points.

Value KPActionContext::valueForVariable(const KPVariableReference& reference, const Value& defaultValue, bool returnRawValue) const
{
    KPResolution resolution(*this, ReadMode::Full);
    return readReference(reference, defaultValue, returnRawValue, resolution);
}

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
    KPResolution resolution(*this, ReadMode::Full);
    resolution.seed(callStack);
    if (isPlainName(name)) {
        Value value = readPlainVariable(plainPath(name), returnRawValue, resolution);
        return value ? value : defaultValue;
    }
    return readReference(*KPVariableReference::compile(name), defaultValue, returnRawValue, resolution);
}

Value KPActionContext::getMacroValueForVariable(
    const String& name, bool, bool, Array* callStack, bool returnRawValue) const
{
    KPResolution resolution(*this, ReadMode::Full);
    resolution.seed(callStack);
    KPVariableReference::Budget budget;
    return readMacroAlternative(KPVariableReference::compileMacroAlternative(name, budget), returnRawValue, resolution);
}

Value KPActionContext::valueForPlainVariable(const String& name, bool returnRawValue, Array* callStack) const
{
    KPResolution resolution(*this, ReadMode::Full);
    resolution.seed(callStack);
    KPVariableReference::Budget budget;
    auto reference = KPVariableReference::compilePlainLookup(name, budget);
    if (reference->alternatives().empty())
        return {};
    return readPlainVariable(reference->alternatives().front(), returnRawValue, resolution);
}

// The resolver.

Value KPActionContext::readReference(
    const KPVariableReference& reference, const Value& defaultValue, bool returnRawValue, KPResolution& resolution) const
{
    if (reference.isVoid())
        return defaultValue;
    const auto& alternatives = reference.alternatives();
    if (alternatives.size() == 1)
        return readPath(alternatives.front(), defaultValue, returnRawValue, resolution);
    for (const auto& alternative : alternatives) {
        if (Value value = readPath(alternative, {}, returnRawValue, resolution))
            return value;
    }
    return defaultValue;
}

Value KPActionContext::readPath(
    const KPReferencePath& path, const Value& defaultValue, bool returnRawValue, KPResolution& resolution) const
{
    if (path.isEmpty)
        return defaultValue;
    Value value = readPlainVariable(path, returnRawValue, resolution);
    if (path.indirect && value.isString()) {
        KPResolution::Entry entry(resolution, path.written, path.written);
        String text = value.string();
        if (text.contains(VAR_MACRO_START) && text.contains(VAR_MACRO_END)) {
            value = expand(*KPMacroText::compile(text), true, false, resolution);
        } else {
            KPVariableReference::Budget budget;
            auto target = KPVariableReference::compileAlternative(text, budget);
            if (target->alternatives().empty())
                return defaultValue;
            return readPath(target->alternatives().front(), defaultValue, returnRawValue, resolution);
        }
    }
    if (!value)
        return defaultValue;

    for (const auto& segment : path.segments) {
        Value next;
        try {
            next = readSegment(value, segment, path.timestampName, returnRawValue, resolution);
        } catch (const Exception& exception) {
            if (isMacroException(exception))
                throw;
            if (!segment.isTimestamp) {
                Log::exception(exception);
                return value;
            }
            next = timestampForVariable(path.timestampName);
        }
        if (!next)
            return defaultValue;
        value = std::move(next);
    }
    return value;
}

Value KPActionContext::readPlainVariable(const KPReferencePath& path, bool returnRawValue, KPResolution& resolution) const
{
    if (path.isEmpty)
        return {};
    returnRawValue = returnRawValue || path.raw;
    if (!path.hasIndex)
        return lookUp(path.name, path.key, path.scope, resolution);
    // An indexed name is computed only when a computed name begins the same ("s:te:..."); otherwise its
    // variable is read and indexed.
    const auto& chain = resolution.chain();
    const auto& computers = chain.computers(path.scope);
    for (uint8_t i = 0; i < computers.count; ++i) {
        if (chain.context(computers.at[i]).computesVariable(path.name))
            return resolution.isDisplay() ? Value() : computeDynamicVariable(path.name, computers.at[i], resolution);
    }
    Value container = lookUp(path.root, path.key, path.scope, resolution);
    if (!container)
        return {};
    return indexValue(container, path.index, returnRawValue, resolution);
}

Value KPActionContext::lookUp(
    const String& name, const String& key, ScopeKind kind, KPResolution& resolution, const KPActionContext** owner) const
{
    const auto& chain = resolution.chain();
    const auto& computers = chain.computers(kind);
    for (uint8_t i = 0; i < computers.count; ++i) {
        if (chain.context(computers.at[i]).computesVariable(name)) {
            if (owner)
                *owner = nullptr;
            return resolution.isDisplay() ? Value() : computeDynamicVariable(name, computers.at[i], resolution);
        }
    }
    const auto& stores = chain.stores(kind);
    for (uint8_t i = 0; i < stores.count; ++i) {
        const KPActionContext& context = chain.context(stores.at[i]);
        // The run thread reads its own scope as it stands.
        if (!stores.at[i] && resolution.ownsStart()) {
            if (const Value* value = context.m_store.find(key)) {
                if (owner)
                    *owner = &context;
                return *value;
            }
            continue;
        }
        if (Value value = context.ownValue(key)) {
            if (owner)
                *owner = &context;
            return value;
        }
    }
    return {};
}

Value KPActionContext::readMacroAlternative(
    const KPMacroAlternative& alternative, bool returnRawValue, KPResolution& resolution) const
{
    KPResolution::Entry entry(resolution, alternative.name, alternative.name);
    if (alternative.isEmpty)
        return {};
    Value value = readReference(
        *alternative.head, alternative.segments.empty() ? alternative.defaultValue : Value(), true, resolution);
    if (value && alternative.hasIndex)
        value = indexValue(value, alternative.index, returnRawValue, resolution);
    for (const auto& segment : alternative.segments) {
        if (!value)
            break;
        try {
            value = readSegment(value, segment, alternative.timestampName, returnRawValue, resolution);
        } catch (const Exception& exception) {
            if (isMacroException(exception))
                throw;
            if (!segment.isTimestamp) {
                Log::exception(exception);
                return {};
            }
            value = timestampForVariable(alternative.timestampName);
        }
    }
    return value;
}

Value KPActionContext::readSegment(const Value& value, const KPReferenceSegment& segment, const String& timestampName,
    bool returnRawValue, KPResolution& resolution) const
{
    Value next;
    if (segment.hasIndex) {
        Value base = segment.key.isEmpty() ? value : readKey(value, segment.key, resolution);
        if (base)
            next = indexValue(base, segment.index, returnRawValue, resolution);
    } else {
        next = readKey(value, segment.key, resolution);
    }
    // Dictionaries answer "@" keys of their own without raising; the time is meant there too.
    if (!next && segment.isTimestamp)
        next = timestampForVariable(timestampName);
    return next;
}

Value KPActionContext::readKey(const Value& target, const String& key, KPResolution& resolution) const
{
    if (resolution.isDisplay()) {
        // Only entries of plain maps: every other key read may run code of the value's class.
        auto* dictionary = target.asDictionary();
        return dictionary && !key.startsWith(OWN_VAR_PREFIX) ? dictionary->get(key) : Value();
    }
    return target.valueForKey(key);
}

Value KPActionContext::indexValue(
    const Value& target, const KPReferenceIndex& index, bool returnRawValue, KPResolution& resolution) const
{
    Value found;
    if (auto* array = target.asArray()) {
        found = indexList(*array, index, resolution);
    } else if (auto* dictionary = target.asDictionary()) {
        found = indexMap(*dictionary, index, resolution);
    } else if (target.isString()) {
        if (auto map = textToDictionary(target.string()))
            found = indexMap(*map, index, resolution);
    } else if (!resolution.isDisplay() && target.conformsTo(KPLikeDictionary::protocolName)) {
        if (Value key = indexKey(index, resolution))
            found = target.valueForKey(key.description());
    }
    if (auto* holder = found.as<KPValueHolder>(); holder && !returnRawValue)
        return resolution.isDisplay() ? Value() : holder->value();
    return found;
}

Value KPActionContext::indexList(const Array& array, const KPReferenceIndex& index, KPResolution& resolution) const
{
    if (index.isNumber)
        return elementAt(array, index.number);
    if (!index.isKeyValue) {
        Value named = index.named ? readReference(*index.named, {}, false, resolution) : Value();
        return named ? elementAt(array, KPResolution::positionOf(named)) : Value();
    }
    if (!index.keyValueValid || index.key.isEmpty())
        return {};
    Value wanted;
    if (index.matchIsLiteral)
        wanted = index.matchLiteral;
    else if (index.matchName)
        wanted = readReference(*index.matchName, {}, false, resolution);
    if (!wanted || (wanted.isString() && wanted.string().isEmpty()))
        return {};
    try {
        for (const auto& candidate : array.items()) {
            if (resolution.isDisplay() && !candidate.asDictionary())
                continue;
            if (candidate.valueForKey(index.key).isEqual(wanted))
                return candidate;
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return {};
}

Value KPActionContext::indexMap(const Dictionary& dictionary, const KPReferenceIndex& index, KPResolution& resolution) const
{
    Value key = indexKey(index, resolution);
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

Value KPActionContext::indexKey(const KPReferenceIndex& index, KPResolution& resolution) const
{
    if (index.isLiteral)
        return index.literal;
    return index.plainName ? readReference(*index.plainName, {}, false, resolution) : Value();
}

// Names.

String KPActionContext::prefixForVariable(const String& name)
{
    return KPMacroSyntax::prefixForVariable(name);
}

String KPActionContext::variableForIndexedVariable(const String& name)
{
    return KPMacroSyntax::variableForIndexedVariable(name);
}

String KPActionContext::indexForIndexedVariable(const String& name)
{
    return KPMacroSyntax::indexForIndexedVariable(name);
}

String KPActionContext::rootVariable(const String& reference)
{
    auto segments = KPMacroSyntax::splitVariables(reference);
    String first = segments.empty() ? reference : segments[0];
    return KPMacroSyntax::variableForIndexedVariable(first.replaceAll(" ", ""));
}

std::vector<String> KPActionContext::splitVariables(const String& path)
{
    return KPMacroSyntax::splitVariables(path);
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
            key = line.substring(0, static_cast<size_t>(assign));
            String rest = line.substring(static_cast<size_t>(assign) + 1);
            int32_t next = rest.find(u'=');
            value = next < 0 ? rest : rest.substring(0, static_cast<size_t>(next));
        } else if (open >= 0) {
            key = line.substring(0, static_cast<size_t>(open));
            String rest = line.substring(static_cast<size_t>(open) + 1);
            int32_t next = rest.find(u'(');
            value = (next < 0 ? rest : rest.substring(0, static_cast<size_t>(next))).trimmed();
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
