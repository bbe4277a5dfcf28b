/*
 * Converts Markdown to HTML through a module loaded on demand, answering null and empty input
 * before loading it; `error` may be null and is written only on failure.
 */
#include "utilities/NSStringMarkdown.h"

#include "text/MarkdownModule.h"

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
    // Collected locally because `error` may be null.
    String reason;
    const Orvex::MarkdownModule* module = Orvex::loadModule<Orvex::MarkdownModule>(&reason);
    if (!module) {
        if (error)
            *error = reason;
        return {};
    }
    String html = module->htmlOfMarkdown(markdown.utf8());
    if (html.isNull() && error)
        *error = "Unable to convert the Markdown text";
    return html;
}

} // namespace NSStringMarkdown
