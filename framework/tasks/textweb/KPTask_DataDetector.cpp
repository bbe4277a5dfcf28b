/*
 * Tells which kinds of data a text holds by testing it against one small table that pairs detector
 * codes with names. The lookups between codes and names walk that same table, so they agree with
 * each other and with what a run reports. A run stores its context, turns the input into text,
 * asks DataDetector about one kind after another and puts the names it found in the output
 * variable. The flag for multiple types decides whether the scan stops at the first hit, and so
 * whether the output is one name or an array.
 */
#include "tasks/textweb/KPTask_DataDetector.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/DataDetector.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_DataDetector,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Detect Data", .taskFunctionName = "detectData" });
    table.hide(KPTaskRows::prompting | KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_DataDetector::m_detectMultipleTypes>("detectMultipleTypes").form("Detect Multiple Types", KPEditors::boolean(), 0, "NSNumber");
    table.group();
    table.field<&KPTask_DataDetector::m_needAddSwitchToHandleResult>("needAddSwitchToHandleResult")
        .form("Add/Update SWITCH to Handle Result", KPEditors::boolean(), 0, "NSNumber"))

namespace {

struct DataKind {
    uint64_t code;
    const char* name;
};

// Row order is a priority: for a text holding both a date and a link, a run that wants one kind
// answers "date", because that row is tested first.
const DataKind dataKinds[] = {
    { DataDetector::Date, "date" },
    { DataDetector::Address, "address" },
    { DataDetector::Link, "link" },
    { DataDetector::PhoneNumber, "phone" },
    { DataDetector::TransitInformation, "transit" },
};

} // namespace

const std::vector<uint64_t>& KPTask_DataDetector::internalDataTypes()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<uint64_t> codes = [] {
        std::vector<uint64_t> list;
        for (const auto& kind : dataKinds)
            list.push_back(kind.code);
        return list;
    }();
    return codes;
}

RefPtr<Dictionary> KPTask_DataDetector::internalDataTypeNames()
{
    auto names = Dictionary::create(false);
    for (const auto& kind : dataKinds)
        names->set(Value(int64_t(kind.code)), Value(String::constant(kind.name)));
    return names;
}

String KPTask_DataDetector::internalDataTypeName(uint64_t code)
{
    for (const auto& kind : dataKinds) {
        if (kind.code == code)
            return String::constant(kind.name);
    }
    return {};
}

uint64_t KPTask_DataDetector::internalDataType(const String& name)
{
    for (const auto& kind : dataKinds) {
        if (name == kind.name)
            return kind.code;
    }
    return 0;
}

RefPtr<Array> KPTask_DataDetector::dataTypes()
{
    auto names = Array::create(false);
    for (const auto& kind : dataKinds)
        names->append(Value(String::constant(kind.name)));
    return names;
}

String KPTask_DataDetector::dataTypeName(const String& name)
{
    return NSStringExtended::capitalizedFirstLetterString(name);
}

void KPTask_DataDetector::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The member's own default is false, so only tasks set up through this call start with the
    // flag on.
    setNeedAddSwitchToHandleResult(true);
}

KPTaskResult KPTask_DataDetector::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    if (!keepRunContext(context))
        return KPTaskResult::Failed;
    String text = KPTextTaskSupport::textForm(valueForInVariable());
    // Text with nothing in it is no failure: the output is set to nil, so no older value stays
    // there, and the run goes on.
    if (text.isEmpty()) {
        setValueForOutVariable(Value());
        return KPTaskResult::Success;
    }
    auto found = Array::create();
    for (const auto& kind : dataKinds) {
        // Only the presence of a match counts here; the matched pieces themselves are dropped.
        if (DataDetector::matches(text, kind.code).empty())
            continue;
        found->append(Value(String::constant(kind.name)));
        // Stopping here leaves at most one name in the array, which is why element 0 is the whole
        // answer below.
        if (!m_detectMultipleTypes)
            break;
    }
    // No hit gives nil in both modes, never an empty array. A text with a link and a phone number
    // gives ["link", "phone"] with multiple types on, and just "link" with it off.
    if (found->count() == 0)
        setValueForOutVariable(Value());
    else if (m_detectMultipleTypes)
        setValueForOutVariable(Value(found));
    else
        setValueForOutVariable((*found)[0]);
    return KPTaskResult::Success;
}

RefPtr<Array> KPTask_DataDetector::listCases() const
{
    return Array::create({ Value(String("date")), Value(String("address")), Value(String("link")), Value(String("phone")) }, false);
}

bool KPTask_DataDetector::updateOrCreateRelatedTasks()
{
    // With the flag off no Switch is created or updated.
    if (!m_needAddSwitchToHandleResult)
        return false;
    return KPTask_Switch::createOrUpdateSwitchForTask(*this, localOutVariable().isEmpty() ? String("input") : localOutVariable());
}

RefPtr<KPVariableClass> KPTask_DataDetector::primaryVariableType() const
{
    // Must stay in step with perform, which stores an array of names in one mode and a single name
    // in the other.
    if (m_detectMultipleTypes)
        return KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
    return KPVariableClass::variableClass(&Classes::NSString());
}

String KPTask_DataDetector::descriptionMarkup() const
{
    return format("Detect data type%@ in <var>%@</var> and assign %@ to <var>%@</var>",
        { String(m_detectMultipleTypes ? "s" : ""), encodeExpression(inVariableTitle()), String(m_detectMultipleTypes ? "them" : "it"),
            encodeExpression(outVariableTitle()) });
}
