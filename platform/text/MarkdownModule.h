#pragma once

#include "modules/ModuleLoader.h"
#include "runtime/String.h"
#include <string_view>

namespace Orvex {

// What the Markdown module (cmark) offers; see modules/ModuleLoader.h.
struct MarkdownModule {
    static constexpr ModuleLoader::Description description { "liborvex-markdown.so", "orvexMarkdownModule", 1,
        "Markdown texts" };

    int version { 0 };
    // The UTF-8 Markdown text as HTML (CommonMark, without raw HTML or links of unsafe schemes); null
    // when it cannot be converted.
    String (*htmlOfMarkdown)(std::string_view) { nullptr };
};

} // namespace Orvex
