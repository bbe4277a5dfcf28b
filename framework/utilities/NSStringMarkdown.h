#pragma once

#include "runtime/String.h"

namespace NSStringMarkdown {
// The Markdown text converted to HTML (CommonMark); an empty text for an empty input; nil with the
// reason in `error` (when given) when it cannot be converted. Raw HTML in the input and links with
// unsafe schemes ("javascript:") are not passed through.
Orvex::String taggedStringWithMarkdown(const Orvex::String& markdown, Orvex::String* error);
} // namespace NSStringMarkdown
