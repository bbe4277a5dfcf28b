/*
 * Runs a query over a document and stores the matching elements in the output variable. The run
 * expands the query, lets KPWebDocuments turn the input into bytes and an XML flag, and passes
 * both to KPHTMLParser. Whether an empty outcome counts as success depends on the task's mandatory
 * setting.
 */
#include "tasks/textweb/KPTask_XPathQuery.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/KPHTMLParser.h"
#include "xml/XMLDocument.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_XPathQuery,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Filter with XPath", .taskFunctionName = "XPathQuery" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_XPathQuery::m_query>("query").expanded()
        .form("Query", KPEditors::note("query", 2), KPPropertyRecipe::Mandatory))
// clang-format on

bool KPTask_XPathQuery::isXML(const String& text)
{
    return KPWebDocuments::isXML(text);
}

RefPtr<KPVariableClass> KPTask_XPathQuery::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &KPHTMLElement::staticClass());
}

String KPTask_XPathQuery::description() const
{
    // A description that was set takes the place of the generated one.
    if (descriptionSet())
        return KPTask::description();
    return format("%@ = %@(%@, \"%@\")", { Value(outVariable()), Value("XPathQuery"), Value(inVariable()),
                                              Value(m_query.isNull() ? String::empty() : m_query) });
}

String KPTask_XPathQuery::descriptionMarkup() const
{
    return format("Filter %@ content with %@ XPAth query and assign results to %@",
        { Value(taggedVariable(inVariableTitle())), Value(m_query.isEmpty() ? taggedError("UNSPECIFIED") : taggedText(m_query)),
            Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_XPathQuery::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    String query = run->expandMacro(m_query, true);
    // Tested after expansion: a query made only of a macro is not empty as stored, yet can expand
    // to nothing.
    if (query.isEmpty()) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait(displayTitle(), "Query is not specified");
        return KPTaskResult::Failed;
    }
    // Stays nil when the input gives no document; a document without matches gives an empty array
    // instead.
    Value result;
    if (auto document = KPWebDocuments::documentForValue(valueForInVariable())) {
        // The parser is given a view of the document's bytes, so document has to stay alive until
        // the search is done.
        KPHTMLParser parser(document->bytes->asStringView(), document->isXML);
        auto matches = parser.search(query);
        std::vector<Value> elements(matches.begin(), matches.end());
        result = Value(Array::create(std::move(elements)));
    }
    auto* elements = result.as<Array>();
    // With three matches the task succeeds either way. With none it succeeds only if not
    // mandatory, and the output variable is then set to the empty array or nil.
    if ((elements && elements->count()) || !mandatory()) {
        run->setTaskResult(KPTaskResult::Success);
        setValueForOutVariable(result);
        return KPTaskResult::Success;
    }
    run->setTaskResult(KPTaskResult::Failed);
    // An empty outcome may only mean that documents cannot be parsed at all, so that reason is
    // reported ahead of the general message.
    if (String reason; !XMLDocument::canParse(&reason)) {
        run->setFailMessage(reason);
        showMessageWithTitleAndWait(displayTitle(), reason);
    } else {
        showMandatoryMessageAndWait();
    }
    return KPTaskResult::Failed;
}
