/*
 * Prints nested containers as indented text by mutual recursion. propertyListDescription lays out
 * one container and hands its keys and elements to appendElement, which quotes strings where
 * needed, sends containers back one level deeper and takes the own description of other values.
 * The level passed along sets the indent and also bounds the recursion. A nested container is
 * built as its own String and then appended to the builder of its parent.
 */
#include "runtime/PropertyListDescription.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"

namespace Orvex {

// An empty text is not plain, so it prints as a visible pair of quotes. A space or a hyphen forces
// quotes, while units from 0x80 up do not.
static bool isPlainWord(const String& text)
{
    if (text.isEmpty())
        return false;
    for (char16_t unit : text.view()) {
        bool plain = (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')
            || unit == '_' || unit == '$' || unit == '.' || unit == '/' || unit == ':' || unit >= 0x80;
        if (!plain)
            return false;
    }
    return true;
}

static void appendQuotedIfNeeded(StringBuilder& out, const String& text)
{
    if (isPlainWord(text)) {
        out.append(text);
        return;
    }
    out.append(u'"');
    for (char16_t unit : text.view()) {
        switch (unit) {
        case '"':
            out.append(u"\\\"");
            break;
        case '\\':
            out.append(u"\\\\");
            break;
        case '\n':
            out.append(u"\\n");
            break;
        case '\t':
            out.append(u"\\t");
            break;
        default:
            out.append(unit);
        }
    }
    out.append(u'"');
}

static void appendIndent(StringBuilder& out, unsigned level)
{
    for (unsigned i = 0; i < level; ++i)
        out.append(u"    ");
}

// Writes no indent before the value: the caller has already placed one, or the " = " of a
// dictionary entry, on the line.
static void appendElement(StringBuilder& out, const Value& value, unsigned level)
{
    if (value.isString())
        appendQuotedIfNeeded(out, value.string());
    else if (value.isArray() || value.isDictionary() || value.as<Set>())
        out.append(propertyListDescription(value, level));
    else
        out.append(value.description());
}

// Deeper containers print as "(...)" or "{...}": a container that holds itself (or a very deep one)
// ends there instead of exhausting the stack.
constexpr unsigned maximumLevel = 64;

String propertyListDescription(const Value& value, unsigned level)
{
    // Elements of a container at level 63 arrive here with level 64, and the containers among them
    // are cut short. Other values fall through to their plain description below.
    if (level >= maximumLevel) {
        if (value.isDictionary())
            return "{...}";
        if (value.isArray())
            return "(...)";
        if (value.as<Set>())
            return "{(...)}";
    }
    StringBuilder out;
    if (auto* dictionary = value.asDictionary()) {
        out.append(u"{\n");
        for (const auto& [key, element] : *dictionary) {
            appendIndent(out, level + 1);
            appendElement(out, key, level + 1);
            out.append(u" = ");
            appendElement(out, element, level + 1);
            out.append(u";\n");
        }
        appendIndent(out, level);
        out.append(u'}');
        return out.toString();
    }
    std::span<const Value> items;
    bool isSet = false;
    if (auto* array = value.asArray()) {
        items = array->items();
    } else if (auto* set = value.as<Set>()) {
        items = set->items();
        isSet = true;
    } else {
        return value.description();
    }
    out.append(isSet ? u"{(\n" : u"(\n");
    for (size_t i = 0; i < items.size(); ++i) {
        appendIndent(out, level + 1);
        appendElement(out, items[i], level + 1);
        // Commas separate items, unlike the semicolons that end every dictionary entry: items a
        // and b give the lines "a," and "b".
        if (i + 1 < items.size())
            out.append(u',');
        out.append(u'\n');
    }
    appendIndent(out, level);
    out.append(isSet ? u")}" : u")");
    return out.toString();
}

} // namespace Orvex
