#include "tasks/textweb/KPTask_Messaging.h"

#include "runtime/Array.h"

using namespace Orvex;

namespace {

struct Brackets {
    int32_t open;
    int32_t close;
    bool found() const { return open >= 0 && close >= 0 && open < close; }
};

Brackets bracketsOf(const String& item)
{
    return { item.find(u'<'), item.find(u'>') };
}

} // namespace

String KPTask_Messaging::composeRecipient(const String& recipient, const String& name)
{
    StringBuilder text;
    text.append(name);
    text.append(u'<');
    text.append(recipient);
    text.append(u'>');
    return text.toString();
}

String KPTask_Messaging::extractRecipient(const String& item)
{
    Brackets brackets = bracketsOf(item);
    if (!brackets.found())
        return item;
    return item.substring(brackets.open + 1, brackets.close - brackets.open - 1);
}

String KPTask_Messaging::extractRecipientName(const String& item)
{
    Brackets brackets = bracketsOf(item);
    if (!brackets.found())
        return item;
    return item.substring(0, brackets.open);
}

String KPTask_Messaging::joinGroupRecipients(const Array* recipients)
{
    StringBuilder text;
    if (!recipients)
        return String::empty();
    bool first = true;
    for (const auto& recipient : *recipients) {
        if (!first)
            text.append(u", ");
        first = false;
        text.append(recipient.isString() ? recipient.string() : recipient.description());
    }
    return text.toString();
}
