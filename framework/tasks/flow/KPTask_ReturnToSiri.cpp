#include "tasks/flow/KPTask_ReturnToSiri.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPBasicChoiceModel.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "text/AttributedString.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

namespace {

const char* const siriResultNames[] = { "Glance or Output", "Glance", "Output", "None" };

struct SiriResultsModel {
    RefPtr<KPPropertyEditor_ChoiceModel> operator()() const
    {
        return KPBasicChoiceModel::modelWithValues(KPTask_ReturnToSiri::resultValues(), KPTask_ReturnToSiri::resultNames());
    }
};

struct SiriGlanceSizesModel {
    RefPtr<KPPropertyEditor_ChoiceModel> operator()() const
    {
        return KPBasicChoiceModel::modelWithValues(
            Array::create({ Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(4)), Value(int64_t(8)) }, false),
            Array::create({ Value(String("Small")), Value(String("Big")), Value(String("Wide")), Value(String("Custom")) }, false));
    }
};

} // namespace

ORVEX_DEFINE_CLASS(KPTask_ReturnToSiri,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_ReturnToSiri::m_message>("message").setter<&KPTask_ReturnToSiri::setMessage>().expanded();
    table.field<&KPTask_ReturnToSiri::m_result>("result").setter<&KPTask_ReturnToSiri::setResult>();
    table.field<&KPTask_ReturnToSiri::m_workflowUID>("workflowUID");
    table.field<&KPTask_ReturnToSiri::m_workflowDisplayName>("workflowDisplayName");
    table.field<&KPTask_ReturnToSiri::m_argumentList>("argumentList");
    table.field<&KPTask_ReturnToSiri::m_glanceSize>("glanceSize");
    table.field<&KPTask_ReturnToSiri::m_customGlanceSizeCols>("customGlanceSizeCols");
    table.field<&KPTask_ReturnToSiri::m_customGlanceSizeRows>("customGlanceSizeRows");
    table.hide({ "localInVariable", "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" });
    table.group();
    table.describe(KPPropertyRecipe("message", "Message", KPEditors::note(nullptr, 2)));
    table.describe(KPPropertyRecipe("result", "Result", KPEditors::choice(SiriResultsModel {}, 0)).ofClass("NSNumber"));
    table.group("Glance Result");
    table.describe(KPPropertyRecipe("glanceSize", "Glance Size", KPEditors::choice(SiriGlanceSizesModel {}, 0), KPPropertyRecipe::Advanced)
                       .ofClass("NSNumber").withDefault(Value(int64_t(2))));
    table.describe(KPPropertyRecipe("customGlanceSizeCols", "Custom Size Cols", KPEditors::stepper(1, 4, 1), KPPropertyRecipe::Advanced)
                       .ofClass("NSNumber").withDefault(Value(int64_t(1))));
    table.describe(KPPropertyRecipe("customGlanceSizeRows", "Custom Size Rows", KPEditors::stepper(1, 4, 1), KPPropertyRecipe::Advanced)
                       .ofClass("NSNumber").withDefault(Value(int64_t(1))));
    table.group("Workflow");
    table.describe(KPPropertyRecipe("workflowUID", "UID", KPEditors::text("uid", 2).showButton(), KPPropertyRecipe::Advanced));
    table.describe(KPPropertyRecipe("workflowDisplayName", "Title", KPEditors::text("text", 0), KPPropertyRecipe::Advanced));
    table.describe(KPPropertyRecipe("argumentList", "Arguments", KPEditors::embeddedList(24), KPPropertyRecipe::Advanced).ofClass("NSArray")))

RefPtr<Array> KPTask_ReturnToSiri::resultValues()
{
    return Array::create({ Value(int64_t(0)), Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(3)) }, false);
}

RefPtr<Array> KPTask_ReturnToSiri::resultNames()
{
    auto names = Array::create();
    for (const char* name : siriResultNames)
        names->append(Value(String(name)));
    return names;
}

String KPTask_ReturnToSiri::resultName(int64_t value)
{
    return value >= 0 && value < 4 ? String(siriResultNames[value]) : String();
}

void KPTask_ReturnToSiri::setMessage(String message)
{
    m_message = std::move(message);
    fieldDidChange(KPField::Expanded);
}

void KPTask_ReturnToSiri::setResult(int64_t result)
{
    m_result = result;
    fieldDidChange(0);
}

void KPTask_ReturnToSiri::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    m_glanceSize = Big;
    m_customGlanceSizeCols = 1;
    m_customGlanceSizeRows = 1;
    m_result = 0;
}

void KPTask_ReturnToSiri::loadCompleted()
{
    if (m_glanceSize == 0)
        m_glanceSize = Big;
    if (m_customGlanceSizeCols == 0)
        m_customGlanceSizeCols = 1;
    if (m_customGlanceSizeRows == 0)
        m_customGlanceSizeRows = 1;
    KPTask::loadCompleted();
}

String KPTask_ReturnToSiri::workflowArgumentsQuery(const Dictionary& arguments)
{
    // Each name and value is encoded whole: an "&" or "=" inside a value stays inside it.
    StringBuilder query;
    for (const auto& [name, value] : arguments.entries()) {
        if (!query.isEmpty())
            query.append("&");
        query.append(NSURLExtended::encodeQueryComponent(name.description()));
        query.append("=");
        query.append(NSURLExtended::encodeQueryComponent(value.description()));
    }
    return query.toString();
}

int32_t KPTask_ReturnToSiri::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return 0;
    run->setValueForVariable(VAR_SIRI_RESULT, Value(m_result));
    String message = run->expandMacro(m_message, true);
    if (!message.isEmpty())
        run->setValueForVariable(VAR_SIRI_MESSAGE, message);
    if (!m_workflowUID.isEmpty())
        run->setValueForVariable(VAR_SIRI_WORKFLOW_UID, m_workflowUID);
    if (m_argumentList && m_argumentList->count()) {
        auto arguments = Dictionary::create();
        for (const auto& element : *m_argumentList) {
            if (auto* entry = element.as<KPNamedValue>(); entry && !entry->name().isNull())
                arguments->set(entry->name(), run->expandMacro(entry->value(), true));
        }
        run->setValueForVariable(VAR_SIRI_WORKFLOW_ARGS, workflowArgumentsQuery(*arguments));
    }
    int64_t columns = 2;
    int64_t rows = 2;
    if (m_glanceSize == Custom) {
        columns = m_customGlanceSizeCols;
        rows = m_customGlanceSizeRows;
    } else {
        rows = m_glanceSize == Wide || m_glanceSize == Small ? 1 : 2;
        columns = m_glanceSize == Small ? 1 : 2;
    }
    run->setValueForVariable(VAR_SIRI_GLANCE_SIZE, Value(m_glanceSize));
    run->setValueForVariable(VAR_SIRI_GLANCE_SIZE_COLS, Value(columns));
    run->setValueForVariable(VAR_SIRI_GLANCE_SIZE_ROWS, Value(rows));
    return 0;
}

bool KPTask_ReturnToSiri::takesInput() const
{
    auto names = KPActionContext::listVariablesForMacro(m_message);
    return names && (names->contains(Value(String("$in"))) || names->contains(Value(String("input"))));
}

RefPtr<AttributedString> KPTask_ReturnToSiri::attributedDescription()
{
    String message = m_message.isEmpty() ? String("no") : taggedText(m_message);
    return attributedDescriptionForString(format("Returns %@ to Siri with %@ message", { taggedProp(Value(resultName(m_result))), message }));
}
