#include "utilities/NSStringExtended.h"

#include "net/DomainsModule.h"
#include "runtime/Log.h"
#include "text/CharacterSets.h"
#include "text/DateDetector.h"
#include "text/MathExpression.h"
#include "text/StringEncoding.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Orvex;

namespace NSStringExtended {

// The platform's integer reading: leading blanks, an optional sign, then decimal digits; saturates.
static int64_t leadingInteger(std::u16string_view units)
{
    size_t i = 0;
    while (i < units.size() && CharacterSets::isWhitespaceOrNewline(units[i]))
        ++i;
    bool negative = false;
    if (i < units.size() && (units[i] == '+' || units[i] == '-'))
        negative = units[i++] == '-';
    int64_t value = 0;
    for (; i < units.size() && units[i] >= '0' && units[i] <= '9'; ++i) {
        int digit = units[i] - '0';
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

Value parseInt(const String& text)
{
    if (text.isNull())
        return {};
    int64_t wide = leadingInteger(text.view());
    auto narrow = static_cast<int32_t>(wide);
    // Only the exact decimal form of a 32-bit value round-trips: "+5", " 5", "05" and "-0" do not.
    if (String::number(static_cast<int64_t>(narrow)).view() != text.view())
        return {};
    return Value(narrow);
}

Value evaluate(const String& text)
{
    if (text.isNull())
        return {};
    auto result = MathExpression::evaluate(text.view());
    if (!result.value) {
        Log::write(result.error);
        return {};
    }
    return Value(*result.value);
}

Value asDate(const String& text)
{
    if (text.isEmpty())
        return {};
    auto match = DateDetector::firstMatch(text.view());
    if (!match)
        return {};
    return Value(match->date);
}

static bool isIPAddress(std::u16string_view host)
{
    if (host.find(u':') != std::u16string_view::npos)
        return true; // IPv6, with or without brackets
    int labels = 0;
    size_t start = 0;
    while (true) {
        size_t dot = host.find(u'.', start);
        std::u16string_view label = host.substr(start, dot == std::u16string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > 3)
            return false;
        for (char16_t c : label) {
            if (c < '0' || c > '9')
                return false;
        }
        ++labels;
        if (dot == std::u16string_view::npos)
            break;
        start = dot + 1;
    }
    return labels == 4;
}

String domain(const String& host)
{
    if (host.isNull())
        return {};
    auto units = host.view();
    std::vector<size_t> dots;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == u'.')
            dots.push_back(i);
    }
    if (dots.size() < 2 || isIPAddress(units))
        return host;
    // How many labels the registrable domain has, by the public suffix list ("example.co.uk" is three).
    // Without the list (or its module), the last two labels.
    size_t keep = 2;
    if (const DomainsModule* module = loadModule<DomainsModule>()) {
        int labels = module->registrableLabelCount(host.lowercased().utf8().c_str());
        if (labels == 0)
            return host; // the host is itself a public suffix
        if (labels > 0)
            keep = size_t(labels);
    }
    if (keep > dots.size())
        return host;
    return host.substring(dots[dots.size() - keep] + 1);
}

String domainForText(const String& text)
{
    return domain(host(text));
}

bool appendToFile(const String& text, const String& path, uint64_t encoding)
{
    if (text.isNull() || path.isEmpty())
        return false;
    std::string file = path.utf8();
    // Opening with create covers "open, else create an empty file and open again" in one step.
    int descriptor = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    struct stat status { };
    bool empty = ::fstat(descriptor, &status) == 0 && status.st_size == 0;
    // A byte-order mark belongs at the start of a file only, not before every appended piece.
    StringEncoding::Options options;
    options.byteOrderMark = empty;
    auto bytes = StringEncoding::encode(text.view(), encoding, options);
    bool written = bytes.has_value();
    if (bytes) {
        const char* data = bytes->data();
        size_t remaining = bytes->size();
        while (remaining) {
            ssize_t count = ::write(descriptor, data, remaining);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                written = false;
                break;
            }
            data += count;
            remaining -= static_cast<size_t>(count);
        }
    }
    if (::close(descriptor) != 0)
        written = false;
    return written;
}

} // namespace NSStringExtended
