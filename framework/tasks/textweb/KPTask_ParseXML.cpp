/*
 * Turns the input's XML into a dictionary and stores it in the output variable. perform gets the
 * document's bytes from KPWebDocuments, has KPXMLDictionary convert them, and then lets
 * mandatory() decide whether an empty result is a failure.
 */
#include "tasks/textweb/KPTask_ParseXML.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/KPXMLDictionary.h"
#include "xml/XMLDocument.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ParseXML,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Parse XML", .taskFunctionName = "parseXML" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))
// clang-format on

String KPTask_ParseXML::descriptionMarkup() const
{
    return format("Parse %@ XML and assign results as dictionary to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_ParseXML::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<Dictionary> dictionary;
    if (auto document = KPWebDocuments::documentForValue(valueForInVariable()))
        dictionary = KPXMLDictionary::dictionaryWithXMLData(document->bytes->asStringView());
    // A missing document, a failed conversion and an empty dictionary all count as no result. When
    // not mandatory, the task still succeeds and the output receives the empty dictionary or a
    // null value.
    if ((dictionary && dictionary->count()) || !mandatory()) {
        run->setTaskResult(KPTaskResult::Success);
        setValueForOutVariable(dictionary ? Value(dictionary) : Value());
        return KPTaskResult::Success;
    }
    run->setTaskResult(KPTaskResult::Failed);
    // If XML cannot be parsed here at all, the user sees that reason instead of the message about
    // missing data.
    if (String reason; !XMLDocument::canParse(&reason)) {
        run->setFailMessage(reason);
        showMessageWithTitleAndWait(displayTitle(), reason);
    } else {
        showMandatoryMessageAndWait();
    }
    return KPTaskResult::Failed;
}
