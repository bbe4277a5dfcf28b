#pragma once

#include <functional>

namespace Orvex {
class String;
class WebView;
} // namespace Orvex

// What the program adds to web views. Main thread only.
namespace UIWebViewExtended {

// The text that the script "document.title" answers in the page, handed to the completion on the main
// thread once the engine has run it; null when the page gives no text (no page, or a failed script).
void documentTitle(Orvex::WebView&, std::function<void(const Orvex::String&)> completion);

} // namespace UIWebViewExtended
