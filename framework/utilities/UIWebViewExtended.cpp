/*
 * Runs a short script in the page and passes its text on, with a null String in place of any other
 * kind of result.
 */
#include "utilities/UIWebViewExtended.h"

#include "web/WebView.h"

using namespace Orvex;

void UIWebViewExtended::documentTitle(WebView& view, std::function<void(const String&)> completion)
{
    view.evaluateJavaScript("document.title", [completion = std::move(completion)](const Value& result, const String&) {
        if (completion)
            completion(result.isString() ? result.string() : String());
    });
}
