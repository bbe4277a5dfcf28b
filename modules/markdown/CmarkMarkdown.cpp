// The Markdown module: the one place that speaks to cmark (text/MarkdownModule.h).
#include "text/MarkdownModule.h"

#include <cmark.h>
#include <cstdlib>
#include <memory>

namespace Orvex {

namespace {

String htmlOfMarkdown(std::string_view source)
{
    std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(source.data(), source.size(), CMARK_OPT_DEFAULT), &std::free);
    return html ? String(std::string_view(html.get())) : String();
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::MarkdownModule* orvexMarkdownModule()
{
    static const Orvex::MarkdownModule module { Orvex::MarkdownModule::description.version, Orvex::htmlOfMarkdown };
    return &module;
}
