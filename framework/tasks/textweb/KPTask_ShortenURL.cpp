/*
 * Sends the input's links to the configured shortener one at a time and outputs the short links
 * that come back. perform() fills the inherited request's fields once, then for each link binds
 * "$element" and runs KPTask_HTTPRequest::perform(). The answers arrive through the overridden
 * setValueForOutVariable(), which gathers them in m_shortenedLinks instead of writing the output
 * variable. After the loop perform() turns the gathered texts into URLs and writes them through
 * KPTask's own setter.
 */
#include "tasks/textweb/KPTask_ShortenURL.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSettings.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "serialization/JSONWriter.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ShortenURL,
    using Row = KPPropertyRecipe;
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Shorten URL", .taskFunctionName = "shortenURL" });
    table.show(KPTaskRows::input | KPTaskRows::defaultValue);
    table.redescribe(Row("defaultValue", "Default", KPEditors::note("url", 2, 3), Row::Advanced).ofClass("NSString"));
    table.hide({ "url", "method", "header", "body", "binaryBody", "user", "password", "allowPasswordOverHTTP" }))
// clang-format on

namespace {

bool isLoopbackHost(const String& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

} // namespace

String KPTask_ShortenURL::serviceURL()
{
    auto& settings = KPSettings::getInstance();
    String host = NSStringExtended::trimSpacesAndTabs(settings.linkShortenerHost());
    if (host.isEmpty())
        return {};
    // A bare host name gets https; a setting that brings its own scheme keeps it and must pass the
    // check below.
    String base = host.contains("://") ? host : String("https://") + host;
    RefPtr<URL> url = URL::create(base);
    // The key travels in the link: never in the clear but to this machine.
    if (!url || url->host().isEmpty() || (!url->scheme().equalsIgnoringCase("https") && !isLoopbackHost(url->host())))
        return {};
    // The path added below starts with a slash, so "host//" is cut back to "host" first.
    while (base.endsWith("/"))
        base = base.substring(0, base.length() - 1);
    String key = settings.secretForKey("linkShortener.apiKey");
    // Without a stored key the parameter is sent empty; a missing key does not count as "not set
    // up".
    return base + "/urlshortener/v1/url?key=" + KPWebDocuments::encodeQueryComponent(key.isNull() ? String::empty() : key);
}

RefPtr<KPVariableClass> KPTask_ShortenURL::primaryVariableType() const
{
    return KPVariableClass::variableClass(&URL::staticClass());
}

String KPTask_ShortenURL::descriptionMarkup() const
{
    return format("Shorten %@ URL and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

void KPTask_ShortenURL::setValueForOutVariable(const Value& value)
{
    // An answer that is no data holder, or whose JSON is no object, adds nothing, and the run goes
    // on with the next link.
    auto* holder = value.as<KPDataValueHolder>();
    if (!holder)
        return;
    Value json = holder->asJSON();
    auto* object = json.as<Dictionary>();
    if (!object)
        return;
    // A link whose answer has no "id" leaves no gap or placeholder, so the collected list can be
    // shorter than the input and its positions need not match.
    Value identifier = object->get("id");
    if (identifier && !identifier.description().isEmpty())
        m_shortenedLinks.push_back(identifier.description());
}

KPTaskResult KPTask_ShortenURL::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    m_shortenedLinks.clear();
    String service = serviceURL();
    if (service.isNull()) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait(displayTitle(), "The link shortener is not set up.");
        return KPTaskResult::Failed;
    }
    // The link goes into the body as the text of a JSON string, escaped there; macros are expanded once,
    // so a link holding "$(" stays as it is.
    setUrl(service);
    setMethod("POST");
    setHeader("Content-Type: application/json");
    setBinaryBody(false);
    // Set once for the whole run: the macro stays in the body, and only the value of "$element"
    // changes from link to link.
    setBody("{\"longUrl\": \"$($element)\"}");

    Value input = valueForInVariable();
    // Remembers the input's shape: a list gives a list back, even with one element or none, while
    // a single link gives a single URL.
    bool isList = false;
    std::vector<Value> links;
    if (auto* array = input.as<Array>()) {
        isList = true;
        links.assign(array->items().begin(), array->items().end());
    } else if (input) {
        links.push_back(input);
    }

    for (const Value& link : links) {
        // The writer returns the text with its surrounding quotes, and the body already has its
        // own, so the first and last characters are cut off. The fallback is a pair of quotes,
        // which keeps the length at two or more and yields an empty text.
        std::string quoted = JSONWriter::write(Value(link.description())).value_or("\"\"");
        run->setValueForVariable("$element", Value(String(std::string_view(quoted).substr(1, quoted.size() - 2))));
        // The result is not looked at here; success is judged at the end by what was collected.
        KPTask_HTTPRequest::perform(context, parent);
        run->setValueForVariable("$element", Value());
        reset();
    }

    auto urls = Array::create();
    for (const String& text : m_shortenedLinks) {
        if (RefPtr<URL> url = URL::create(text))
            urls->append(Value(url));
    }
    // If nothing was shortened, a list input gives an empty list and a single link gives null.
    Value output = isList ? Value(urls) : (urls->count() ? urls->items()[0] : Value());
    // The qualified call is needed: this class's override would look for a data holder, find none
    // and drop the output.
    KPTask::setValueForOutVariable(output);
    // One short link out of three is still a success, and so is an empty input; only links without
    // a single result fail.
    KPTaskResult result = !links.empty() && urls->count() == 0 ? KPTaskResult::Failed : KPTaskResult::Success;
    run->setTaskResult(result);
    m_shortenedLinks.clear();
    return result;
}
