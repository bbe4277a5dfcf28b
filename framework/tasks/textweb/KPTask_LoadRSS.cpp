/*
 * Fetches a feed over HTTP or HTTPS, parses it and puts its items in the output variable. The link
 * comes from the task's own text or, when that is empty, from the input variable; the methods that
 * describe the task make the same choice on the unexpanded text. Once perform has its run context,
 * a failure sets the task result first, then shows a message and waits.
 */
#include "tasks/textweb/KPTask_LoadRSS.h"

#include "engine/KPRuntimeActionContext.h"
#include "tasks/textweb/KPShownProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "utilities/KPFeedParser.h"
#include "utilities/NSURLExtended.h"
#include "xml/XMLDocument.h"
#include "model/KPSettings.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_LoadRSS,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Load RSS Feed", .taskFunctionName = "loadRSS" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("defaultValue", "URL", KPEditors::note("url", 2)).ofClass("NSString"));
    table.move("defaultValue", 1, 0))
// clang-format on

RefPtr<KPVariableClass> KPTask_LoadRSS::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &KPFeedItem::staticClass());
}

// A link of its own frees the task from needing input, unless the text of that link itself refers
// to the input.
bool KPTask_LoadRSS::takesInput() const
{
    String link = defaultValue() ? defaultValue().description() : String();
    return link.isEmpty() || takesInputInText(link);
}

String KPTask_LoadRSS::descriptionMarkup() const
{
    String link = defaultValue() ? defaultValue().description() : String();
    String feed = link.isEmpty() ? taggedVariable(inVariableTitle()) : taggedExpression(link);
    return format("Load RSS/Atom %@ feed and assign result to %@", { Value(feed), Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_LoadRSS::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<URL> url;
    // Macros are expanded before the test for emptiness, so a link whose macros expand to nothing
    // still falls back to the input variable.
    String link = defaultValue() ? run->expandMacro(defaultValue().description(), true) : String();
    if (!link.isEmpty())
        url = NSURLExtended::urlForValue(Value(link));
    else
        url = NSURLExtended::urlForValue(valueForInVariable());
    if (!url) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait(displayTitle(), "No RSS/Atom feed URL is specified");
        return KPTaskResult::Failed;
    }

    String failure;
    std::optional<std::vector<RefPtr<KPFeedItem>>> items;
    String scheme = url->scheme();
    {
        // The enclosing block ends the progress object's life before a failure message waits for
        // the person or the output is set.
        KPShownProgress shown(*this, "Loading RSS/Atom Feed");
        // Another scheme, such as file, is refused without sending a request. The comparison
        // ignores case, so "HTTPS" passes.
        if (!scheme.equalsIgnoringCase("http") && !scheme.equalsIgnoringCase("https")) {
            failure = URLError::make(URLError::unsupportedURL).localizedDescription();
        } else {
            URLRequest request(url, 60);
            request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
            URLLoadResult loaded = URLLoader::sendSynchronousRequest(request);
            if (loaded.error) {
                failure = loaded.error->localizedDescription();
            } else {
                // A response without a body becomes empty data, so the parser gets a view to read
                // instead of a null pointer.
                auto data = loaded.data ? loaded.data : Data::create();
                items = KPFeedParser::parseFeed(data->asStringView(), url.get());
                // The fixed text is used only when canParse answers true; otherwise the message
                // stays as that call left it.
                if (!items && XMLDocument::canParse(&failure))
                    failure = "The document is no RSS or Atom feed.";
            }
        }
    }
    if (!items) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait(displayTitle(), format("Loading failed: %@", { Value(failure) }));
        return KPTaskResult::Failed;
    }
    // A feed that parsed but holds no items is a success with a null output, not an empty array;
    // only a missing list counts as failure above.
    Value output;
    if (!items->empty()) {
        std::vector<Value> values(items->begin(), items->end());
        output = Value(Array::create(std::move(values)));
    }
    run->setTaskResult(KPTaskResult::Success);
    setValueForOutVariable(output);
    return KPTaskResult::Success;
}
