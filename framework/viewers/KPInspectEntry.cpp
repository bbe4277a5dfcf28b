/*
 * Converts an inspector entry to and from its watch expression. "total|a+b" gives the key "total"
 * and the macro expression "a+b", and watchExpression joins them again; plain "total" stays a
 * variable. The value isn't part of the text, so an entry read back has a nil value until someone
 * sets it.
 */
#include "viewers/KPInspectEntry.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInspectEntry)

KPInspectEntry::KPInspectEntry(Value key, Value value)
    : KPDictionaryEntry(std::move(key), std::move(value))
{
}

RefPtr<KPInspectEntry> KPInspectEntry::entryWithKey(Value key, Value value)
{
    return make<KPInspectEntry>(std::move(key), std::move(value));
}

RefPtr<KPInspectEntry> KPInspectEntry::entryWithWatchExpression(const String& expression)
{
    std::vector<String> parts = expression.split("|");
    auto entry = make<KPInspectEntry>(Value(parts.empty() ? expression : parts[0]), Value());
    if (parts.size() >= 2) {
        entry->setMacro(true);
        entry->setMacroExpression(parts[1]);
    }
    return entry;
}

String KPInspectEntry::watchExpression() const
{
    String name = key().isNil() ? String::empty() : key().description();
    return m_macro ? format("%@|%@", { name, m_macroExpression }) : name;
}
