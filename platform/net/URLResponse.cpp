/*
 * Looks up response headers and derives a file name to save under. The name comes from the
 * Content-Disposition header, found through the same header lookup callers use, then from the URL,
 * then from a fixed word, so the result is not empty.
 */
#include "net/URLResponse.h"

namespace Orvex {

String URLResponse::valueForHTTPHeaderField(const String& field) const
{
    // Fields are tried in stored order, so the first of several same-named fields wins and the
    // values are not joined.
    for (const auto& [name, value] : m_headerFields) {
        if (name.equalsIgnoringCase(field))
            return value;
    }
    return {};
}

String URLResponse::suggestedFilename() const
{
    String disposition = valueForHTTPHeaderField("Content-Disposition");
    if (!disposition.isNull()) {
        for (String parameter : disposition.split(";")) {
            parameter = parameter.trimmed();
            if (!parameter.lowercased().startsWith("filename="))
                continue;
            // The prefix "filename=" is 9 characters long, so the rest is the value.
            String name = parameter.substring(9).trimmed();
            if (name.length() >= 2 && name.startsWith("\"") && name.endsWith("\""))
                name = name.substring(1, name.length() - 2);
            // Only the last component: a server must not steer where a caller writes.
            int32_t slash = std::max(name.reverseFind("/"), name.reverseFind("\\"));
            // With "a/b\c.txt" the later separator is the backslash, which leaves "c.txt".
            if (slash >= 0)
                name = name.substring(slash + 1);
            // A name refused here lets the loop try the next parameter, and after the last one the
            // URL.
            if (!name.isEmpty() && name != "." && name != "..")
                return name;
        }
    }
    if (m_url) {
        String last = m_url->lastPathComponent();
        if (!last.isEmpty() && last != "/")
            return last;
    }
    return "Unknown";
}

} // namespace Orvex
