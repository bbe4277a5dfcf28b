/*
 * Finds the icon that a web page declares for itself and loads it as an image. The input becomes a
 * link, the page at that link is fetched and parsed, one link element of its head is chosen, and
 * its address is resolved against the page before the image is loaded. Each step answers null when
 * it finds nothing, and that null travels up to perform, which turns it into a failed result.
 */
#include "tasks/textweb/KPTask_GetFavIcon.h"

#include "engine/KPRuntimeActionContext.h"
#include "tasks/textweb/KPShownProgress.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/KPHTMLParser.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_GetFavIcon,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get FavIcon" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("localInVariable", "Input", KPEditors::variable("variable (url)", 7), KPPropertyRecipe::Advanced)))
// clang-format on

int64_t KPTask_GetFavIcon::favIconSize(const KPHTMLElement& element)
{
    String sizes = element.objectForKey("sizes").description();
    // Only the text before the first "x" counts: "16x16 32x32" gives 16, and a word such as "any"
    // gives 0 because atoll finds no digits.
    auto pieces = sizes.split("x");
    return pieces.empty() ? 0 : static_cast<int64_t>(std::atoll(pieces[0].trimmed().utf8().c_str()));
}

RefPtr<URL> KPTask_GetFavIcon::favIconURLForURL(const URL& page)
{
    RefPtr<Data> bytes = KPWebDocuments::fetchBytes(page);
    if (!bytes)
        return nullptr;
    KPHTMLParser parser(bytes->asStringView(), false);
    // The rel values are compared as whole strings, so "shortcut icon" does not match here and is
    // left to the fallback below.
    auto icons = parser.search("/html/head/link[@rel='apple-touch-icon'] | /html/head/link[@rel='apple-touch-icon-precomposed'] |/html/head/link[@rel='icon']");
    RefPtr<KPHTMLElement> chosen;
    if (!icons.empty()) {
        // Ascending order puts the largest icon last. The sort is stable, so among equal sizes the
        // later one in the search result wins: sizes 0, 180, 180 choose the third.
        std::stable_sort(icons.begin(), icons.end(), [](const auto& a, const auto& b) { return favIconSize(*a) < favIconSize(*b); });
        chosen = icons.back();
    } else {
        auto shortcut = parser.search("/html/head/link[@rel='shortcut icon']");
        if (!shortcut.empty())
            chosen = shortcut.front();
    }
    if (!chosen)
        return nullptr;
    String href = chosen->objectForKey("href").description().trimmed();
    if (href.isEmpty())
        return nullptr;
    // RFC 3986 resolution against the page: "//host/x" keeps the page's scheme, "/x" its host.
    return URL::create(href, RefPtr<URL>(const_cast<URL*>(&page)));
}

RefPtr<Image> KPTask_GetFavIcon::favIconForURL(const URL& page)
{
    RefPtr<URL> icon = favIconURLForURL(page);
    return icon ? UIImageExtended::imageWithValue(Value(icon)) : nullptr;
}

String KPTask_GetFavIcon::displayTitle() const
{
    return title().isEmpty() ? String("Get FavIcon") : KPTask::displayTitle();
}

String KPTask_GetFavIcon::descriptionMarkup() const
{
    return format("Get FavIcon for %@ URL and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_GetFavIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<Image> icon;
    {
        KPShownProgress shown(*this, "Getting FavIcon...");
        RefPtr<URL> link = KPWebDocuments::linkForValue(valueForInVariable());
        icon = link ? favIconForURL(*link) : nullptr;
        // Nil is written when no icon was found, so a value from an earlier run does not stay in
        // the variable.
        setValueForOutVariable(icon ? Value(icon) : Value());
    }
    KPTaskResult result = icon ? KPTaskResult::Success : KPTaskResult::Failed;
    run->setTaskResult(result);
    return result;
}
