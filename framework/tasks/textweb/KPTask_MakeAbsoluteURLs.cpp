/*
 * Turns the links in the input variable into absolute ones and keeps the shape of the input: a
 * list gives a list, a single value gives a single link. Values go through
 * makeAbsoluteURLForValue, which leaves links that have a scheme as they are and sends the others
 * to resolve, where the base link is expanded and applied. A null link means that nothing could be
 * made of the value.
 */
#include "tasks/textweb/KPTask_MakeAbsoluteURLs.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_MakeAbsoluteURLs,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Make Absulute URL", .taskFunctionName = "makeAbsoluteURL" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_MakeAbsoluteURLs::m_baseURL>("baseURL").expanded()
        .form("Base URL", KPEditors::note("url", 2), KPPropertyRecipe::Mandatory))
// clang-format on

RefPtr<KPTask_MakeAbsoluteURLs> KPTask_MakeAbsoluteURLs::lsWithBaseURL(const String& baseURL)
{
    auto task = make<KPTask_MakeAbsoluteURLs>();
    task->initWithBaseURL(baseURL);
    return task;
}

RefPtr<KPVariableClass> KPTask_MakeAbsoluteURLs::primaryVariableType() const
{
    return KPVariableClass::variableClass(&URL::staticClass());
}

String KPTask_MakeAbsoluteURLs::descriptionMarkup() const
{
    return format("Make absolute %@ URL for %@ base URL and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(m_baseURL.isEmpty() ? taggedError("UNSPECIFIED") : taggedText(m_baseURL)),
            Value(taggedVariable(outVariableTitle())) });
}

RefPtr<URL> KPTask_MakeAbsoluteURLs::makeAbsoluteURL(const URL& url)
{
    // A link with a scheme is already absolute, so the same object is returned, not a copy; the
    // cast is needed only because the result type is not const.
    if (!url.scheme().isEmpty())
        return RefPtr<URL>(const_cast<URL*>(&url));
    return resolve(url.absoluteString());
}

RefPtr<URL> KPTask_MakeAbsoluteURLs::resolve(const String& reference)
{
    auto context = actionContext();
    String base = context ? context->expandMacro(m_baseURL, true) : m_baseURL;
    RefPtr<URL> baseURL = URL::create(NSStringExtended::trimSpacesAndTabs(base));
    return baseURL ? URL::create(reference, baseURL) : nullptr;
}

RefPtr<URL> KPTask_MakeAbsoluteURLs::makeAbsoluteURLForValue(const Value& value)
{
    if (auto* link = value.as<URL>())
        return makeAbsoluteURL(*link);
    if (auto* holder = value.as<KPURLValueHolder>()) {
        RefPtr<URL> url = holder->url();
        return url ? makeAbsoluteURL(*url) : nullptr;
    }
    String text = value ? NSStringExtended::trimSpacesAndTabs(value.description()) : String();
    if (text.isEmpty())
        return nullptr;
    if (RefPtr<URL> url = URL::create(text); url && !url->scheme().isEmpty())
        return url;
    return resolve(text);
}

KPTaskResult KPTask_MakeAbsoluteURLs::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // isValid sees only the raw text, so a base made of a macro can pass there and still expand to
    // nothing; this catches it before any link is resolved.
    if (run->expandMacro(m_baseURL, true).isEmpty()) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait(displayTitle(), "Base URL is not specified");
        return KPTaskResult::Failed;
    }
    Value input = valueForInVariable();
    Value result;
    if (auto* array = input.as<Array>()) {
        auto urls = Array::create();
        for (const Value& item : array->items()) {
            // Elements that give no link are left out, so the output can be shorter than the input
            // and positions need not match.
            if (RefPtr<URL> url = makeAbsoluteURLForValue(item))
                urls->append(Value(url));
        }
        result = Value(urls);
    } else if (input) {
        if (RefPtr<URL> url = makeAbsoluteURLForValue(input))
            result = Value(url);
    }
    // A missing result fails only a mandatory task; otherwise the null value is stored and the
    // task succeeds.
    if (!result && mandatory()) {
        run->setTaskResult(KPTaskResult::Failed);
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    run->setTaskResult(KPTaskResult::Success);
    setValueForOutVariable(result);
    return KPTaskResult::Success;
}
