#include "utilities/NSStringMarkdown.h"

#include <cmark.h>
#include <cstdlib>
#include <memory>

using Orvex::String;

namespace NSStringMarkdown {

String taggedStringWithMarkdown(const String& markdown, String* error)
{
    if (markdown.isNull()) {
        if (error)
            *error = "No Markdown text";
        return {};
    }
    if (markdown.isEmpty())
        return String::empty();
    std::string source = markdown.utf8();
    std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(source.data(), source.size(), CMARK_OPT_DEFAULT), &std::free);
    if (!html) {
        if (error)
            *error = "Unable to convert the Markdown text";
        return {};
    }
    return String(std::string_view(html.get()));
}

} // namespace NSStringMarkdown
