#pragma once

#include "text/AttributedString.h"
#include "text/StyleBook.h"

namespace Orvex {

// Turns tagged text ("<var>x</var> = <num>5</num>") into styled text with a style book.
//
// An element is "<" name ">" content "</" name ">", the name made of ASCII letters, digits, "-" and
// "_"; elements nest. The book's "body" style applies to the whole text and each element's style to its
// content, inner elements over outer ones. The markers of an element disappear; a tag the book does not
// name leaves its content in the surrounding style. Contents are not escaped, so markers that pair with
// nothing (a lone "<b>", a "</i>" with no opening, elements that cross) and anything else that is not a
// marker stay in the text as written.
namespace MarkupRenderer {

RefPtr<AttributedString> render(const String& markup, const StyleBook&);

} // namespace MarkupRenderer
} // namespace Orvex
