/*
 * Turns alias names into one canonical name, cuts reference text at separators and keeps the call
 * stack that circular references are found with. A CallStackEntry appends its entry for its own
 * lifetime, containsName tests whether a name is already on that stack, and raiseCircularReference
 * throws. The functions keep no state between calls; the stack belongs to the caller and must
 * outlive each entry on it.
 */
#include "engine/KPActionContextSupport.h"

#include "engine/KPActionContextConstants.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"

using namespace Orvex;

namespace KPActionContextSupport {

String canonicalName(const String& name)
{
    if (name == VAR_IN || name == VAR_IN_ALT || name == VAR_OUT)
        return VAR_CURRENT;
    if (name == VAR_ACTION_IN_ALT)
        return VAR_ACTION_IN;
    return name;
}

bool hasIndex(const String& name)
{
    return name.endsWith("]") && name.find(u'[') >= 0 && static_cast<size_t>(name.find(u'[')) < name.length() - 1;
}

bool isOfClassNamed(const Value& value, const char* className)
{
    if (!value.isObject())
        return false;
    for (const ClassInfo* info = value.classInfo(); info; info = info->superclass()) {
        if (info->name() == className)
            return true;
    }
    return false;
}

// A single pass with two flags, not a depth count: the first unquoted "]" closes the brackets. In
// people[name="Bob"]="x" the "=" at 11 is skipped and 18 is returned.
int32_t findOutsideBrackets(const String& text, std::u16string_view wanted)
{
    auto units = text.view();
    bool inQuotes = false;
    bool inBrackets = false;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (unit == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && unit == u'[')
            inBrackets = true;
        else if (!inQuotes && unit == u']')
            inBrackets = false;
        else if (!inQuotes && !inBrackets && wanted.find(unit) != std::u16string_view::npos)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<String> splitOutsideBrackets(const String& text, char16_t separator)
{
    std::vector<String> pieces;
    String rest = text;
    std::u16string_view separators(&separator, 1);
    // Each cut lies outside quotes and brackets, so scanning the rest with fresh flags is sound.
    // "a=b=" gives "a", "b" and an empty piece; text without a separator comes back as one piece.
    for (int32_t position = findOutsideBrackets(rest, separators); position >= 0;
         position = findOutsideBrackets(rest, separators)) {
        pieces.push_back(rest.substring(0, position));
        rest = rest.substring(position + 1);
    }
    pieces.push_back(rest);
    return pieces;
}

bool containsName(const Array& callStack, const String& name)
{
    for (const auto& entry : callStack) {
        if (entry.isString() && entry.string() == name)
            return true;
    }
    return false;
}

CallStackEntry::CallStackEntry(Array& callStack, Value entry) : m_callStack(callStack), m_entry(std::move(entry))
{
    m_callStack.append(m_entry);
}

CallStackEntry::~CallStackEntry()
{
    // The entry is the last one unless something below forgot its own; remove ours from the end.
    auto& items = m_callStack.mutableItems();
    for (size_t i = items.size(); i-- > 0;) {
        // Text entries match by content, others by object identity. Only the last match goes, so
        // an outer entry of the same name stays.
        if (items[i].isString() ? (m_entry.isString() && items[i].string() == m_entry.string())
                                : items[i].object() == m_entry.object()) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void raiseCircularReference(const String& reference)
{
    throw Exception(MACRO_VARIABLE_NOT_FOUND_EXCEPTION,
        format("Circular reference occured for macro localInVariable: %@", { reference }));
}

} // namespace KPActionContextSupport
