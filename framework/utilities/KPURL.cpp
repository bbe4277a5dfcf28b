/*
 * Makes named links from a text or from an existing URL. A text is first parsed as a plain URL,
 * then both ways meet in the same copying step, which leaves the name unset.
 */
#include "utilities/KPURL.h"

#include "net/URLParser.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPURL, b.property<&KPURL::name, &KPURL::setName>("name"))

KPURL::KPURL(String relativeString, RefPtr<URL> base, std::unique_ptr<URLParts> parts)
    : URL(std::move(relativeString), std::move(base), std::move(parts))
{
}

RefPtr<KPURL> KPURL::create(const String& text)
{
    RefPtr<URL> url = URL::create(text);
    return url ? create(*url) : nullptr;
}

RefPtr<KPURL> KPURL::create(const URL& url)
{
    return make<KPURL>(url.relativeString(), url.baseURL(), std::make_unique<URLParts>(url.parts()));
}
