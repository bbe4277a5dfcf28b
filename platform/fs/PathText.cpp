/*
 * Cuts and extends slash-separated paths purely as text. The last-component and extension
 * operations drop trailing slashes first, so "/a/b.txt/" and "/a/b.txt" give the same name and
 * extension, while pathComponents splits the whole text and skips its empty parts.
 */
#include "fs/PathText.h"

namespace Orvex::PathText {

namespace {

String trimmingTrailingSlashes(const String& path)
{
    // Stopping at one character keeps the root: "///" becomes "/", not an empty text.
    size_t end = path.length();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    return end == path.length() ? path : path.substring(0, end);
}

// The position of the extension's dot in the path, or -1.
int32_t extensionDot(const String& path)
{
    int32_t slash = path.reverseFind("/");
    int32_t dot = path.reverseFind(".");
    // Covers three cases at once: no dot at all (-1), a dot in an earlier component ("a.b/c": 1
    // against 4), and a leading dot ("/a/.rc": dot 3, slash 2).
    if (dot <= slash + 1)
        return -1;
    return dot;
}

} // namespace

String lastPathComponent(const String& path)
{
    if (path.isEmpty())
        return String::empty();
    String trimmed = trimmingTrailingSlashes(path);
    if (trimmed == "/")
        return trimmed;
    // Without a slash the search gives -1, so the cut starts at 0 and keeps the whole text.
    return trimmed.substring(trimmed.reverseFind("/") + 1);
}

String deletingLastPathComponent(const String& path)
{
    String trimmed = trimmingTrailingSlashes(path);
    int32_t slash = trimmed.reverseFind("/");
    if (slash < 0)
        return String::empty();
    if (slash == 0)
        return trimmed.length() > 1 ? String("/") : String::empty();
    return trimmed.substring(0, slash);
}

String pathExtension(const String& path)
{
    String trimmed = trimmingTrailingSlashes(path);
    int32_t dot = extensionDot(trimmed);
    return dot < 0 ? String::empty() : trimmed.substring(dot + 1);
}

String deletingPathExtension(const String& path)
{
    String trimmed = trimmingTrailingSlashes(path);
    int32_t dot = extensionDot(trimmed);
    return dot < 0 ? trimmed : trimmed.substring(0, dot);
}

String appendingPathExtension(const String& path, const String& extension)
{
    if (extension.isEmpty())
        return path;
    return trimmingTrailingSlashes(path) + "." + extension;
}

std::vector<String> pathComponents(const String& path)
{
    std::vector<String> components;
    if (path.startsWith("/"))
        components.push_back("/");
    for (const auto& part : path.split("/")) {
        if (!part.isEmpty())
            components.push_back(part);
    }
    return components;
}

} // namespace Orvex::PathText
