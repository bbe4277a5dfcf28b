/*
 * Turns compiled macro texts and variable references into values and text, with variables supplied
 * by a KPVariableSource. An expansion goes piece by piece: each macro tries its alternatives, an
 * alternative reads its head, then its index and its segments, and describeOneMacro makes the text
 * or falls back to the default. Names being evaluated sit on the m_names stack, which Entry checks
 * and extends to stop circular references. In display mode the reads keep to plain data and skip
 * values that would have to be loaded. A missing value travels as an empty Value and a missing
 * text as a null String, which is not the same as an empty one.
 */
#include "engine/KPReferenceEvaluator.h"

#include "engine/KPActionContextConstants.h"
#include "engine/KPEngineShims.h"
#include "engine/KPMacroText.h"
#include "engine/KPVariableSource.h"
#include "model/KPLikeDictionary.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "utilities/NSNumberExtended.h"
#include "utilities/NSStringExtended.h"
#include <cmath>

using namespace Orvex;

namespace {

// Tells this evaluator's own signals, a circular reference or a macro without a value, from errors
// raised by a key read. The first must reach the caller; the second are handled where they occur.
bool isMacroException(const Exception& exception)
{
    return exception.name() == MACRO_VARIABLE_NOT_FOUND_EXCEPTION;
}

Value elementAt(const Array& array, std::optional<int64_t> position)
{
    // With 3 elements, positions 0 to 2 answer; 3, -1 and no position give an empty value. The
    // sign is tested before the cast to unsigned.
    if (!position || *position < 0 || static_cast<uint64_t>(*position) >= array.count())
        return {};
    return array.at(static_cast<size_t>(*position));
}

} // namespace

KPReferenceEvaluator::KPReferenceEvaluator(KPVariableSource& source, Mode mode)
    : m_source(source)
    , m_mode(mode)
{
}

// Marks the names a caller is already evaluating as open, so that a reference back to one of them
// counts as circular. It expects a fresh evaluator, and entries that are not strings are passed
// over.
void KPReferenceEvaluator::seed(const Array* callStack)
{
    if (!callStack)
        return;
    for (const auto& entry : callStack->items()) {
        if (entry.isString() && m_seeds.size() < maximumDepth)
            m_seeds.push_back(entry.string());
    }
    // The stack borrows the characters of the strings, which m_seeds keeps alive. It is filled
    // only after the vector has stopped growing.
    for (const auto& name : m_seeds)
        m_names[m_depth++] = { name.units(), name.length() };
}

KPReferenceEvaluator::Entry::Entry(KPReferenceEvaluator& evaluator, const String& name, const String& reference)
    : m_evaluator(evaluator)
{
    // A full stack is reported as circular too, which bounds the recursion even when no name
    // repeats.
    bool circular = evaluator.m_depth >= maximumDepth;
    for (size_t i = 0; i < evaluator.m_depth && !circular; ++i)
        circular = std::u16string_view(evaluator.m_names[i].units, evaluator.m_names[i].length) == name.view();
    if (circular) {
        throw Exception(MACRO_VARIABLE_NOT_FOUND_EXCEPTION,
            format("Circular reference occured for macro localInVariable: %@", { reference }));
    }
    // Only a pointer and a length are stored, so the name passed in must outlive its place on the
    // stack.
    evaluator.m_names[evaluator.m_depth++] = { name.units(), name.length() };
}

std::optional<int64_t> KPReferenceEvaluator::positionOf(const Value& value)
{
    if (value.type() == Value::Type::Int32)
        return value.intValue();
    // A wide number counts only if it fits 32 bits: 4294967296 gives no position, where a plain
    // narrowing would make it 0.
    if (value.type() == Value::Type::Int64) {
        int64_t wide = value.longLongValue();
        if (wide != static_cast<int32_t>(wide))
            return std::nullopt;
        return wide;
    }
    // Other values go by their text, so a string "2" serves as position 2.
    if (auto number = KPMacroSyntax::wholeNumber(value.description().view()))
        return *number;
    return std::nullopt;
}

// Reading.

Value KPReferenceEvaluator::read(const KPVariableReference& reference, const Value& defaultValue, bool returnRawValue)
{
    if (reference.isVoid())
        return defaultValue;
    const auto& alternatives = reference.alternatives();
    // A lone alternative can take the default along, since nothing comes after it.
    if (alternatives.size() == 1)
        return readPath(alternatives.front(), defaultValue, returnRawValue);
    // The default is withheld from each alternative: if the first one answered with it, the second
    // would never be tried.
    for (const auto& alternative : alternatives) {
        if (Value value = readPath(alternative, {}, returnRawValue))
            return value;
    }
    return defaultValue;
}

Value KPReferenceEvaluator::readPath(const KPReferencePath& path, const Value& defaultValue, bool returnRawValue)
{
    if (path.isEmpty)
        return defaultValue;
    Value value = readPlainVariable(path, returnRawValue);
    // The variable's text is itself a reference. With macro marks in it, the expanded text becomes
    // the value; without them, it is compiled as a path and that path is read.
    if (path.indirect && value.isString()) {
        // Stays open during the nested expansion or read, so a text that leads back to the same
        // written reference ends in the circular exception, not in endless recursion.
        Entry entry(*this, path.written, path.written);
        String text = value.string();
        if (text.contains(VAR_MACRO_START) && text.contains(VAR_MACRO_END)) {
            // Nulls are allowed, so an inner macro without a value leaves an empty text in its
            // place and does not raise.
            value = expand(*KPMacroText::compile(text), true, false);
        } else {
            KPVariableReference::Budget budget;
            auto target = KPVariableReference::compileAlternative(text, budget);
            if (target->alternatives().empty())
                return defaultValue;
            return readPath(target->alternatives().front(), defaultValue, returnRawValue);
        }
    }
    if (!value)
        return defaultValue;
    if (path.segments.empty())
        return value;
    auto walk = walkSegments(std::move(value), path.segments, path.timestampName, returnRawValue);
    // A key that raises ends the read with the value reached before it.
    if (walk.failed || walk.value)
        return std::move(walk.value);
    return defaultValue;
}

KPReferenceEvaluator::SegmentWalk KPReferenceEvaluator::walkSegments(
    Value value, const std::vector<KPReferenceSegment>& segments, const String& timestampName, bool returnRawValue)
{
    for (const auto& segment : segments) {
        if (!value)
            break;
        try {
            // Read into a separate variable, because if this raises, value must still hold the
            // last step reached: that is what a failed walk hands back.
            Value next = readSegment(value, segment, timestampName, returnRawValue);
            value = std::move(next);
        } catch (const Exception& exception) {
            // A circular reference or a missing macro must end the whole expansion, not just this
            // walk.
            if (isMacroException(exception))
                throw;
            if (!segment.isTimestamp) {
                Log::exception(exception);
                return { std::move(value), true };
            }
            // A timestamp key that raises is answered by the source, and the walk goes on with the
            // next segment.
            value = m_source.timestampForVariable(timestampName);
        }
    }
    return { std::move(value), false };
}

Value KPReferenceEvaluator::readPlainVariable(const KPReferencePath& path, bool returnRawValue)
{
    if (path.isEmpty)
        return {};
    if (!path.hasIndex)
        return m_source.valueOfVariable(path.name, path.key, path.scope, isDisplay());
    // An indexed name is computed only when a computed prefix covers it ("s:te:..."); otherwise its
    // variable is read and indexed.
    if (m_source.computesVariable(path.name, path.scope))
        return m_source.valueOfVariable(path.name, path.name, path.scope, isDisplay());
    Value container = m_source.valueOfVariable(path.root, path.key, path.scope, isDisplay());
    if (!container)
        return {};
    // Either the caller or the path itself can ask for the raw value, which leaves a holder
    // unloaded.
    return indexValue(container, path.index, returnRawValue || path.raw);
}

Value KPReferenceEvaluator::readMacroAlternative(const KPMacroAlternative& alternative, bool returnRawValue)
{
    Entry entry(*this, alternative.name, alternative.name);
    if (alternative.isEmpty)
        return {};
    // With segments to walk, the default is held back; otherwise the walk would look for keys in
    // the default as if it were the variable's value.
    const Value& defaultValue = alternative.segments.empty() ? alternative.defaultValue : Value();
    Value value;
    if (alternative.headIsVoid)
        value = defaultValue;
    else if (alternative.headAlternatives)
        value = read(*alternative.headAlternatives, defaultValue, true);
    else
        value = readPath(alternative.head, defaultValue, true);
    // The head was read raw above; the caller's own choice applies from this index on.
    if (value && alternative.hasIndex)
        value = indexValue(value, alternative.index, returnRawValue);
    if (alternative.segments.empty())
        return value;
    auto walk = walkSegments(std::move(value), alternative.segments, alternative.timestampName, returnRawValue);
    // Unlike readPath, which keeps the value reached before the failing key, this gives nothing,
    // so that the next alternative or the macro's default gets its turn.
    if (walk.failed)
        return {};
    return std::move(walk.value);
}

Value KPReferenceEvaluator::readSegment(
    const Value& value, const KPReferenceSegment& segment, const String& timestampName, bool returnRawValue)
{
    Value next;
    if (segment.hasIndex) {
        // A segment without a key indexes the current value itself; with a key, that key is read
        // first and its result is indexed.
        Value base = segment.key.isEmpty() ? value : readKey(value, segment.key);
        if (base)
            next = indexValue(base, segment.index, returnRawValue);
    } else {
        next = readKey(value, segment.key);
    }
    // Dictionaries answer "@" keys of their own without raising; the time is meant there too.
    if (!next && segment.isTimestamp)
        next = m_source.timestampForVariable(timestampName);
    return next;
}

Value KPReferenceEvaluator::readKey(const Value& target, const String& key)
{
    if (isDisplay()) {
        // Only entries of plain maps: every other key read may run code of the value's class.
        auto* dictionary = target.asDictionary();
        return dictionary && !key.startsWith(OWN_VAR_PREFIX) ? dictionary->get(key) : Value();
    }
    return target.valueForKey(key);
}

Value KPReferenceEvaluator::indexValue(const Value& target, const KPReferenceIndex& index, bool returnRawValue)
{
    // The kind of target decides how the index is used: a position or a match in a list, a key in
    // a map. A text is parsed into a map first, and a dictionary-like object is asked by key
    // outside display mode only.
    Value found;
    if (auto* array = target.asArray()) {
        found = indexList(*array, index);
    } else if (auto* dictionary = target.asDictionary()) {
        found = indexMap(*dictionary, index);
    } else if (target.isString()) {
        if (auto map = textToDictionary(target.string()))
            found = indexMap(*map, index);
    } else if (!isDisplay() && target.conformsTo(KPLikeDictionary::protocolName)) {
        if (Value key = indexKey(index))
            found = target.valueForKey(key.description());
    }
    // What was found may be a holder that gets its value on demand. It is loaded unless the caller
    // wants it raw; display mode answers nothing here, since it must not start a load.
    if (!returnRawValue && found.isObject() && m_source.loadsOnDemand(found))
        return isDisplay() ? Value() : m_source.loadedValue(found);
    return found;
}

Value KPReferenceEvaluator::indexList(const Array& array, const KPReferenceIndex& index)
{
    // An index into a list takes one of three forms: a fixed number, a name whose value is the
    // position, or a key with the value to match.
    if (index.isNumber)
        return elementAt(array, index.number);
    if (!index.isKeyValue) {
        // If the named variable holds "2", the third element is taken; if it is missing or no
        // whole number, nothing is.
        Value named = index.named ? read(*index.named, {}, false) : Value();
        return named ? elementAt(array, positionOf(named)) : Value();
    }
    if (!index.keyValueValid || index.key.isEmpty())
        return {};
    Value wanted;
    if (index.matchIsLiteral)
        wanted = index.matchLiteral;
    else if (index.matchName)
        wanted = read(*index.matchName, {}, false);
    // An empty wanted text matches nothing, not even an element whose key holds an empty text.
    if (!wanted || (wanted.isString() && wanted.string().isEmpty()))
        return {};
    // The first match wins. An element that raises on the key ends the search with nothing found,
    // and the exception goes to the log.
    try {
        for (const auto& candidate : array.items()) {
            // Reading a key of anything but a plain map may run code of its class, so display mode
            // passes such elements over.
            if (isDisplay() && !candidate.asDictionary())
                continue;
            if (candidate.valueForKey(index.key).isEqual(wanted))
                return candidate;
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return {};
}

Value KPReferenceEvaluator::indexMap(const Dictionary& dictionary, const KPReferenceIndex& index)
{
    Value key = indexKey(index);
    if (!key)
        return {};
    // The direct lookup comes first. The scan below compares texts, so an index "1" also finds an
    // entry whose key is the number 1; if several keys share that text, the first entry met is
    // used.
    if (Value value = dictionary.get(key))
        return value;
    String keyText = key.description();
    for (const auto& [entryKey, value] : dictionary.entries()) {
        if (entryKey.isEqual(key) || entryKey.description() == keyText)
            return value;
    }
    return {};
}

Value KPReferenceEvaluator::indexKey(const KPReferenceIndex& index)
{
    if (index.isLiteral)
        return index.literal;
    // An index with neither a literal nor a name gives no key, and the callers then find nothing.
    return index.plainName ? read(*index.plainName, {}, false) : Value();
}

// Expansion.

String KPReferenceEvaluator::expand(const KPMacroText& text, bool isAllowNull, bool urlEncode)
{
    // A text without macros comes back as it is, even when URL encoding is asked for: only what
    // macros put in gets encoded.
    if (!text.hasMacros())
        return text.text();
    // A text that is one macro is that macro's text, without a copy.
    if (text.pieces().size() == 1 && !text.pieces().front().length)
        return expandOneMacro(text.macros()[text.pieces().front().macro], isAllowNull, urlEncode);
    auto units = text.text().view();
    StringBuilder output;
    output.reserve(units.size() + units.size() / 4);
    // A piece with a length is a stretch of the source text; length 0 marks a macro, given by its
    // position in macros().
    for (const auto& piece : text.pieces()) {
        if (piece.length)
            output.append(units.substr(piece.start, piece.length));
        else
            output.append(expandOneMacro(text.macros()[piece.macro], isAllowNull, urlEncode));
    }
    return output.toString();
}

// Answers in one of two ways: a number is returned and expanded is left untouched, or nothing is
// returned and expanded holds the text. Callers must look at the return value first.
std::optional<double> KPReferenceEvaluator::expandToWholeNumber(const KPMacroText& text, String& expanded)
{
    bool oneMacro = text.pieces().size() == 1 && !text.pieces().front().length;
    // Text around the macro, or a format on it, can change the digits, so those cases go through
    // the normal expansion.
    if (!oneMacro || !text.macros()[text.pieces().front().macro].format.isEmpty()) {
        expanded = expand(text, true, false);
        return std::nullopt;
    }
    const KPMacro& macro = text.macros()[text.pieces().front().macro];
    Value value = readOneMacro(macro);
    // These are the numbers whose text is their plain digits (String::number), read back exactly.
    double number = 0;
    switch (value.type()) {
    case Value::Type::Int32:
    case Value::Type::Int64:
    case Value::Type::Double:
        number = value.doubleValue();
        // 42.0 passes as 42; 2.5, -3, 1e15 and NaN do not. Negative zero compares equal to 0, so
        // its sign needs a test of its own.
        if (number >= 0 && number < 1e15 && number == std::trunc(number) && !std::signbit(number))
            return number;
        break;
    default:
        break;
    }
    // Reuses the value already read, so the macro's variables are not evaluated a second time.
    expanded = describeOneMacro(macro, value, true, false);
    return std::nullopt;
}

Value KPReferenceEvaluator::readOneMacro(const KPMacro& macro)
{
    Value value;
    for (const auto& alternative : macro.alternatives) {
        // The first alternative with a value wins, and those after it are not read at all.
        value = alternative.isLiteral ? Value(alternative.literal) : readMacroAlternative(alternative, false);
        if (value)
            break;
    }
    return value;
}

String KPReferenceEvaluator::expandOneMacro(const KPMacro& macro, bool isAllowNull, bool urlEncode)
{
    return describeOneMacro(macro, readOneMacro(macro), isAllowNull, urlEncode);
}

String KPReferenceEvaluator::describeOneMacro(const KPMacro& macro, const Value& value, bool isAllowNull, bool urlEncode)
{
    String text = describe(value, macro.format);
    // Only a null text calls for the default; a variable that holds an empty text keeps it.
    if (text.isNull()) {
        // The default: the variable its text names, else the text as a literal.
        Value defaultValue;
        if (macro.hasDefault) {
            defaultValue = read(*macro.defaultReference, {}, true);
            if (!defaultValue)
                defaultValue = m_source.literalValue(macro.defaultText);
        }
        // A default that has a value but no text counts as missing as well, so it can still end in
        // the exception below.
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
    // Only the top-level expansion is encoded, not text expanded for an indirect reference.
    if (urlEncode && m_depth == 0)
        text = NSStringExtended::urlEncode(text);
    return text;
}

String KPReferenceEvaluator::describe(const Value& value, const String& format)
{
    // The null text returned here is what sends describeOneMacro to the default.
    if (!value)
        return {};
    // A holder's text may need its value, which loads from a store, a file or the network.
    if (isDisplay() && value.isObject() && m_source.loadsOnDemand(value))
        return {};
    if (format.isEmpty()) {
        if (value.isDate())
            return KPEngineShims::localizedDateDescription(value.date());
        return value.description();
    }
    // Dates are tried before numbers, so a value that dateValue accepts is formatted as a date
    // even if it is a number too.
    if (auto date = KPEngineShims::dateValue(value)) {
        String dateFormat = format;
        String timeZone;
        // The last delimiter parts the format from the zone, so earlier ones stay in the format.
        int32_t at = dateFormat.reverseFind(DATE_TIMEZONE_FORMAT_DELIMITER);
        if (at >= 0) {
            String zoneName = dateFormat.substring(static_cast<size_t>(at) + 1);
            dateFormat = dateFormat.substring(0, static_cast<size_t>(at));
            KPReferenceEvaluator zoneEvaluator(m_source, m_mode);
            Value zone = zoneEvaluator.read(*KPVariableReference::compile(zoneName), {}, true);
            // The zone may be a known identifier, or a string or number giving seconds from GMT.
            // If no variable answers to the name, the name itself is read as seconds: "3600" means
            // one hour ahead.
            if (String identifier = KPEngineShims::timeZoneIdentifier(zone); !identifier.isNull())
                timeZone = identifier;
            else if (zone.isString() || zone.isNumber())
                timeZone = KPEngineShims::timeZoneWithSecondsFromGMT(zone.longLongValue());
            else if (!zone)
                timeZone = KPEngineShims::timeZoneWithSecondsFromGMT(Value(KPMacroSyntax::trim(zoneName)).longLongValue());
        }
        // A date object whose format is empty or just the bare specifier takes its format from its
        // picker mode; other date values keep what was written.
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
    // A format has no effect on values that are neither dates nor numbers.
    if (value.isNumber())
        return NSNumberExtended::descriptionWithFormat(value, format);
    return value.description();
}

RefPtr<Dictionary> KPReferenceEvaluator::textToDictionary(const String& text)
{
    if (text.isNull())
        return nullptr;
    String trimmed = text.trimmed();
    // Text that opens with a brace but does not parse to a map falls through and is read line by
    // line.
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
        // An equals sign takes precedence over a parenthesis, and a second one ends the value:
        // "a=b=c" gives key "a" and value "b".
        if (assign >= 0) {
            key = line.substring(0, static_cast<size_t>(assign));
            String rest = line.substring(static_cast<size_t>(assign) + 1);
            int32_t next = rest.find(u'=');
            value = next < 0 ? rest : rest.substring(0, static_cast<size_t>(next));
        } else if (open >= 0) {
            // "Size (10)" gives key "Size" and value "10". The value is trimmed before the closing
            // parenthesis is looked for, so trailing blanks do not hide it.
            key = line.substring(0, static_cast<size_t>(open));
            String rest = line.substring(static_cast<size_t>(open) + 1);
            int32_t next = rest.find(u'(');
            value = (next < 0 ? rest : rest.substring(0, static_cast<size_t>(next))).trimmed();
            if (value.endsWith(")"))
                value = value.substring(0, value.length() - 1);
        } else {
            // A bare line such as "red" stands for itself, as both key and value.
            key = line;
            value = line;
        }
        // Splitting at "\n" leaves the "\r" of Windows line ends behind, which would otherwise
        // become part of the key. When a key occurs twice, the later line replaces the earlier
        // one.
        key = key.replaceAll("\r", "").replaceAll("\n", "").trimmed();
        result->set(key, value.trimmed());
    }
    return result;
}
