/*
 * Finds links, phone numbers, addresses and dates in a text through the data detector and hands
 * them to the workflow as typed values. A run turns the kind's name into a checking-type mask,
 * reads the input as text, passes both to the static extraction and stores a list, one value or
 * null in the output variable. The extraction keeps no state and needs no run, so other code can
 * call it directly. The stored kind and the kind variable are alternatives, and the variable goes
 * first when it is filled in.
 */
#include "tasks/textweb/KPTask_ExtractData.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPBasicChoiceModel.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTask_DataDetector.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/DataDetector.h"
#include "utilities/KPAddress.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace {

// "None" (no kind), then each kind under its display name.
RefPtr<KPBasicChoiceModel> extractDataChoiceModel()
{
    // The two lists are parallel: a value and its display name must be appended together, or the
    // names after the gap would label the wrong kinds. The first value is an empty text, which
    // isValid() counts as no kind chosen.
    auto values = Array::create({ Value(String::empty()) }, true);
    auto names = Array::create({ Value(String("None")) }, true);
    auto kinds = KPTask_DataDetector::dataTypes();
    for (const Value& name : *kinds) {
        values->append(name);
        names->append(Value(KPTask_DataDetector::dataTypeName(name.string())));
    }
    return KPBasicChoiceModel::modelWithValues(values, names);
}

} // namespace

ORVEX_DEFINE_CLASS(KPTask_ExtractData,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Extract Data", .taskFunctionName = "extractData" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_ExtractData::m_dataType>("dataType").form("Data Type", KPEditors::choice([] { return extractDataChoiceModel(); }, 0));
    table.field<&KPTask_ExtractData::m_dataTypeVariable>("dataTypeVariable").expanded().form(
        "\u2514 variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_ExtractData::m_extractMultipleData>("extractMultipleData").form("Extract Multiple Data", KPEditors::boolean(), 0, "NSNumber"))

KPTask_ExtractData::KPTask_ExtractData()
{
    // Mandatory from the start, so an input without text fails the run unless this is switched
    // off.
    setMandatory(true);
    setAlwaysPrompt(true);
}

RefPtr<Array> KPTask_ExtractData::extractData(const String& text, uint64_t dataType, bool extractMultipleData)
{
    auto values = Array::create();
    if (text.isEmpty())
        return values;
    // Matches without a usable URL or phone number are skipped, so the list can be shorter than
    // the number of matches.
    for (const auto& match : DataDetector::matches(text, dataType)) {
        switch (match.type) {
        case DataDetector::Link:
            if (match.url)
                values->append(Value(match.url));
            break;
        case DataDetector::PhoneNumber:
            if (!match.phoneNumber.isNull())
                values->append(Value(match.phoneNumber));
            break;
        case DataDetector::Address: {
            const auto& parts = match.address;
            values->append(Value(KPAddress::addressWithLabel({}, parts.street, parts.city, parts.state, parts.zip, parts.country)));
            break;
        }
        case DataDetector::Date:
            values->append(Value(match.date));
            break;
        default:
            break;
        }
        // Counts stored values, not matches: if the first match has no phone number and the second
        // has one, the loop goes on past the first and stops after the second.
        if (!extractMultipleData && values->count() == 1)
            break;
    }
    // Merging needs a mask of addresses alone, because the casts below expect a KPAddress in each
    // place; a mixed list would also hold dates, URLs or texts.
    if (dataType == DataDetector::Address && values->count() > 1) {
        // Each address absorbs at most its direct successor, since the index moves on after a
        // removal. With four entries where the first takes the second, three remain and the next
        // comparison is between the old third and fourth. The count is read again each time
        // because the list shrinks.
        for (size_t i = 0; i < values->count(); ++i) {
            if (i + 1 < values->count() && (*values)[i].as<KPAddress>()->merge(*(*values)[i + 1].as<KPAddress>()))
                values->remove(i + 1);
        }
    }
    return values;
}

// Without a context the stored kind is used even if a variable is named. An empty list or a null
// value gives a null text.
String KPTask_ExtractData::resolveDataType() const
{
    if (NSStringExtended::isEmptyText(m_dataTypeVariable))
        return m_dataType;
    auto context = actionContext();
    Value value = context ? context->valueForVariable(m_dataTypeVariable, Value(m_dataType)) : Value(m_dataType);
    if (auto* list = value.asArray())
        value = list->count() ? (*list)[0] : Value();
    return value ? KPTextTaskSupport::textForm(value) : String();
}

KPTaskResult KPTask_ExtractData::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    uint64_t code = KPTask_DataDetector::internalDataType(resolveDataType());
    // Zero means that the name stands for no kind; the run stops here, before the input is read.
    if (!code) {
        showMessageWithTitleAndWait(displayTitle(), "Type of data to extract is not specified");
        return KPTaskResult::Failed;
    }
    String reason;
    // Asked only when phone numbers are the sole kind in the mask; the detector supplies the
    // reason that is shown.
    if (code == DataDetector::PhoneNumber && !DataDetector::canDetectPhoneNumbers(&reason)) {
        showMessageWithTitleAndWait(displayTitle(), reason);
        return KPTaskResult::Failed;
    }
    Value input = valueForInVariable();
    String text = input ? KPTextTaskSupport::textForm(input) : String::empty();
    // An empty text is handled apart from a text without matches: it fails a mandatory task, and
    // otherwise stores an empty text, not null.
    if (text.isEmpty()) {
        if (mandatory())
            return KPTaskResult::Failed;
        setValueForOutVariable(Value(String::empty()));
        return KPTaskResult::Success;
    }
    auto values = extractData(text, code, m_extractMultipleData);
    // No match stores null in both modes, so a reader of the output gets no empty list even when
    // several values were asked for.
    if (values->count() == 0)
        setValueForOutVariable(Value());
    else if (m_extractMultipleData)
        setValueForOutVariable(Value(values));
    else
        setValueForOutVariable((*values)[0]);
    return run->taskResult();
}

bool KPTask_ExtractData::isValid() const
{
    return KPTask::isValid() && (!NSStringExtended::isEmptyText(m_dataType) || !NSStringExtended::isEmptyText(m_dataTypeVariable));
}

String KPTask_ExtractData::descriptionMarkup() const
{
    // The kind is put in the plural for several values: "link" becomes "links", and "address",
    // which already ends in s, becomes "addresses".
    String kind = m_dataType.isNull() ? String::empty() : m_dataType.lowercased();
    if (m_extractMultipleData && !kind.isEmpty())
        kind = kind + (kind.endsWith("s") ? "es" : "s");
    bool hasType = !NSStringExtended::isEmptyText(m_dataType);
    bool hasVariable = !NSStringExtended::isEmptyText(m_dataTypeVariable);
    String part;
    // With both set, the variable leads and the stored kind follows in brackets, in the order
    // resolveDataType() prefers them.
    if (hasType && hasVariable)
        part = format("<var>%@</var> (<prop>%@</prop>)", { encodeExpression(m_dataTypeVariable), encodeExpression(kind) });
    else if (hasType)
        part = format("<prop>%@</prop>", { encodeExpression(kind) });
    else if (hasVariable)
        part = format("<prop>%@</prop>", { encodeExpression(m_dataTypeVariable) });
    else
        part = "<error>UNSPECIFIED</error> data";
    return format("Detect and extract %@ in <var>%@</var> and assign %@ to <var>%@</var>",
        { part, encodeExpression(inVariableTitle()), String(m_extractMultipleData ? "them" : "it"), encodeExpression(outVariableTitle()) });
}
