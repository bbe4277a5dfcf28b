/*
 * Turns task input into documents, links and encoded query text. For a document, the forms of a
 * value are tried in turn: raw bytes, a data holder, a link to download and, last, the text
 * itself. A document is its bytes plus a flag that says whether they are XML.
 */
#include "tasks/textweb/KPWebDocuments.h"

#include "net/URL.h"
#include "net/URLCharacterSet.h"
#include "net/URLLoader.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include "model/KPSettings.h"

using namespace Orvex;

RefPtr<Data> KPWebDocuments::fetchBytes(const URL& url, double timeoutSeconds)
{
    String scheme = url.scheme();
    if (!scheme.equalsIgnoringCase("http") && !scheme.equalsIgnoringCase("https"))
        return nullptr;
    // The request takes a counted reference to the caller's URL, so url must be an object held by
    // a RefPtr, not one on the stack.
    URLRequest request(RefPtr<URL>(const_cast<URL*>(&url)), timeoutSeconds);
    request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
    URLLoadResult result = URLLoader::sendSynchronousRequest(request);
    if (result.error)
        return nullptr;
    // An empty body gives empty data; null is kept for failure.
    return result.data ? result.data : Data::create();
}

bool KPWebDocuments::isXML(const String& text)
{
    // Only a leading declaration counts, in any letter case: XML that starts straight with its
    // root element gives false.
    return NSStringExtended::trimSpacesAndTabs(text).lowercased().startsWith("<?xml");
}

std::optional<KPWebDocuments::Document> KPWebDocuments::documentForValue(const Value& value)
{
    if (!value)
        return std::nullopt;
    if (auto* bytes = value.as<Data>()) {
        RefPtr<Data> data(bytes);
        return Document { data, isXML(String(data->asStringView())) };
    }
    if (auto* holder = value.as<KPDataValueHolder>()) {
        RefPtr<Data> data = holder->data();
        if (!data)
            return std::nullopt;
        // Here the holder's type decides; the bytes are not looked at.
        return Document { data, holder->uti().equalsIgnoringCase("public.xml") };
    }
    String text = value.description();
    if (text.isEmpty())
        return std::nullopt;
    // The link must be as long as the whole text: a link of 10 units for a text of 14 leaves the
    // text itself as the document.
    if (RefPtr<URL> url = NSURLExtended::urlForValue(value); url && url->absoluteString().length() == text.length()) {
        if (RefPtr<Data> data = fetchBytes(*url))
            return Document { data, isXML(String(data->asStringView())) };
        // A web link that failed to load gives no document; otherwise its address would be parsed
        // as content.
        if (url->scheme().equalsIgnoringCase("http") || url->scheme().equalsIgnoringCase("https"))
            return std::nullopt;
    }
    std::string utf8 = text.utf8();
    return Document { Data::create(std::string_view(utf8)), isXML(text) };
}

String KPWebDocuments::encodeQueryComponent(const String& text)
{
    static const URLCharacterSet unreserved("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    // Works on UTF-8 bytes: "a&é" becomes "a%26%C3%A9".
    return String(percentEncode(text.utf8(), unreserved));
}

RefPtr<URL> KPWebDocuments::linkForValue(const Value& value)
{
    if (auto* url = value.as<URL>())
        return url;
    if (auto* holder = value.as<KPURLValueHolder>())
        return holder->url();
    if (value.isString() && !value.string().isEmpty())
        return URL::create(NSStringExtended::trimSpacesAndTabs(value.string()));
    // Other values give no link; their description is not tried.
    return nullptr;
}
