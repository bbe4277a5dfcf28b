/*
 * Fetches the page at the input link and stores the text of its title element. A missing link
 * fails the task in any case, while a page without a title fails it only when the task is
 * mandatory. In the other cases the output variable receives the title or an empty string.
 */
#include "tasks/textweb/KPTask_GetSiteTitle.h"

#include "engine/KPRuntimeActionContext.h"
#include "tasks/textweb/KPShownProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/KPHTMLParser.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_GetSiteTitle,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Site Title", .taskFunctionName = "getSiteTitle" });
    table.hide(KPTaskRows::alwaysPrompt))
// clang-format on

String KPTask_GetSiteTitle::titleForURL(const URL& url)
{
    RefPtr<Data> bytes = KPWebDocuments::fetchBytes(url);
    if (!bytes)
        return {};
    KPHTMLParser parser(bytes->asStringView(), false);
    auto matches = parser.search("/html/head/title");
    if (matches.empty())
        return {};
    // A title element can exist without text inside; that gives the same null answer as a page
    // that could not be fetched.
    auto text = matches[0]->firstTextChild();
    return text ? text->content() : String();
}

String KPTask_GetSiteTitle::descriptionMarkup() const
{
    String markup = format("Get title for %@ site URL and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
    if (defaultValue() && !defaultValue().description().isEmpty())
        markup = markup + format(". Default title is %@", { Value(taggedText(defaultValue().description())) });
    return markup;
}

KPTaskResult KPTask_GetSiteTitle::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    KPTaskResult result = KPTaskResult::Success;
    {
        KPShownProgress shown(*this, "Getting Title...");
        RefPtr<URL> link = KPWebDocuments::linkForValue(valueForInVariable());
        String title = link ? titleForURL(*link) : String();
        // The output variable is written only on the success branch, so a failure leaves its old
        // value in place.
        if (!link || (title.isEmpty() && mandatory()))
            result = KPTaskResult::Failed;
        else
            setValueForOutVariable(Value(title.isNull() ? String::empty() : title));
    }
    run->setTaskResult(result);
    // The message waits for the user, so it comes after the block above has ended the life of the
    // progress object.
    if (result == KPTaskResult::Failed)
        showMandatoryMessageAndWait();
    return result;
}
