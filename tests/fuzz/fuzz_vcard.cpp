// vCards come from other programs and from users: any text must parse without fault, and what the
// writer makes of a parsed card must read back as the same card.

#include "contacts/ContactLabels.h"
#include "contacts/VCard.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Orvex;

namespace {

// Standard labels come back wrapped whether they went out wrapped or not; carriage returns are not
// written; an absent name comes back empty.
String normalizedLabel(const String& label)
{
    if (label.startsWith("_$!<") && label.endsWith(">!$_"))
        return label.substring(4, label.length() - 8);
    return label;
}

String normalized(const String& text)
{
    return text.isNull() ? String::empty() : text.replaceAll("\r", "");
}

bool sameTexts(const std::vector<LabeledText>& a, const std::vector<LabeledText>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (normalizedLabel(a[i].label) != normalizedLabel(b[i].label)
            || normalized(a[i].value) != normalized(b[i].value))
            return false;
    }
    return true;
}

void check(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "round trip differs: line %d\n", line);
        std::abort();
    }
}
#define check(condition) check(condition, __LINE__)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto cards = VCard::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& card : cards) {
        auto again = VCard::parse(VCard::serialize(*card));
        check(again.size() == 1);
        const Contact& copy = *again[0];
        check(normalized(copy.givenName()) == normalized(card->givenName()));
        check(normalized(copy.familyName()) == normalized(card->familyName()));
        check(normalized(copy.organizationName()) == normalized(card->organizationName()));
        check(normalized(copy.jobTitle()) == normalized(card->jobTitle()));
        check(normalized(copy.note()) == normalized(card->note()));
        check(copy.birthday() == card->birthday());
        check(sameTexts(copy.phoneNumbers(), card->phoneNumbers()));
        check(sameTexts(copy.emailAddresses(), card->emailAddresses()));
        check(sameTexts(copy.urlAddresses(), card->urlAddresses()));
        check(copy.postalAddresses().size() == card->postalAddresses().size());
        // Services are parameter values, written in a safe form; two that differ only in what that
        // form drops come back as one account.
        check(copy.instantMessageAddresses().size() <= card->instantMessageAddresses().size());
        check(!copy.imageData() == !card->imageData() || (card->imageData() && !card->imageData()->length()));
    }
    return 0;
}
