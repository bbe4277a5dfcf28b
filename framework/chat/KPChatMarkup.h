#pragma once

#include "text/AttributedString.h"
#include "text/StyleBook.h"

// Text from outside (replies, contact names) inside the tag markup of the chat: escaped before it goes
// in, so that a "<b>" of its own shows as written, and taken back run by run after the markup is drawn.
namespace KPChatMarkup {

Orvex::String escape(const Orvex::String&);
Orvex::String unescape(const Orvex::String&);
// The markup drawn with the book, its escapes taken back.
Orvex::RefPtr<Orvex::AttributedString> render(const Orvex::String& markup, const Orvex::StyleBook&);

} // namespace KPChatMarkup
