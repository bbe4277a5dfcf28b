/*
 * Escapes plain text so that it can sit inside tag markup, and renders markup with the escapes
 * undone in each run.
 */
#include "chat/KPChatMarkup.h"

#include "text/MarkupRenderer.h"

using namespace Orvex;

namespace KPChatMarkup {

String escape(const String& text)
{
    // The ampersand goes first: "&lt;" becomes "&amp;lt;". In the other order a fresh "&lt;" would
    // be escaped again.
    return text.replaceAll("&", "&amp;").replaceAll("<", "&lt;");
}

String unescape(const String& text)
{
    return text.replaceAll("&lt;", "<").replaceAll("&amp;", "&");
}

RefPtr<AttributedString> render(const String& markup, const StyleBook& book)
{
    RefPtr<AttributedString> rendered = MarkupRenderer::render(markup, book);
    // An escape never spans a tag, so it lies within one run.
    AttributedString::Builder unescaped;
    for (const auto& run : rendered->runs())
        unescaped.append(unescape(rendered->string().substring(run.location, run.length)).view(), run.attributes);
    return unescaped.build();
}

} // namespace KPChatMarkup
