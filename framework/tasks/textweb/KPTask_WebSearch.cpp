/*
 * Turns a search term into a link and opens it. A task stores the engine's link template, not its
 * name, so the name in the description is looked up in the system table of engines. At run time
 * perform picks the term, puts its encoded form into the template, expands the remaining macros
 * and hands the link to openURL, whose result becomes the task's.
 */
#include "tasks/textweb/KPTask_WebSearch.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemVariables.h"
#include "forms/KPBasicChoiceModel.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPWebDocuments.h"
#include <algorithm>

using namespace Orvex;

namespace {

// Values and names are paired by position, so both lists must keep the same order. They are read
// when the functor is called, not when the class table is built.
struct WebSearchEngineModel {
    RefPtr<KPBasicChoiceModel> operator()() const
    {
        return KPBasicChoiceModel::modelWithValues(KPTask_WebSearch::searchEngineValues(), KPTask_WebSearch::searchEngineNames());
    }
};

} // namespace

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_WebSearch,
    using Row = KPPropertyRecipe;
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Web Search", .taskFunctionName = "webSearch" });
    table.hide(KPTaskRows::inputOutput | KPTaskRows::prompting);
    table.redescribe(Row("defaultValue", "Search for", KPEditors::note("search term; 'input' if left blank", 2)).ofClass("NSString"));
    table.group();
    table.field<&KPTask_WebSearch::m_searchEngine>("searchEngine")
        .form("Search with", KPEditors::choice(WebSearchEngineModel {}, 0)))
// clang-format on

RefPtr<Array> KPTask_WebSearch::searchEngineNames()
{
    // Sorted once, on the first call, and kept for the life of the program; later calls return the
    // same array.
    static const RefPtr<Array> names = [] {
        auto engines = KPSystemVariables::searchEngines();
        std::vector<String> list;
        for (const auto& [name, value] : engines->entries())
            list.push_back(name.description());
        // Code-unit order: capitals before lower-case letters.
        std::sort(list.begin(), list.end(), [](const String& a, const String& b) { return a.view() < b.view(); });
        std::vector<Value> values(list.begin(), list.end());
        return Array::create(std::move(values), false);
    }();
    return names;
}

RefPtr<Array> KPTask_WebSearch::searchEngineValues()
{
    auto engines = KPSystemVariables::searchEngines();
    auto values = Array::create();
    // Walks the sorted names, so the template at index i belongs to the name at index i.
    for (const Value& name : searchEngineNames()->items())
        values->append(engines->get(name.string()));
    return values;
}

String KPTask_WebSearch::searchEngineName(const String& urlTemplate)
{
    auto engines = KPSystemVariables::searchEngines();
    for (const auto& [name, value] : engines->entries()) {
        // Compares the whole template text; if two engines shared one, the first entry met would
        // give the name.
        if (value.description() == urlTemplate)
            return name.description();
    }
    return {};
}

void KPTask_WebSearch::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    setSearchEngine(KPSystemVariables::searchEngines()->get("Google").description());
}

bool KPTask_WebSearch::takesInput() const
{
    String term = defaultValue() ? defaultValue().description() : String();
    // A blank term means that the input is the term; a set term needs input only if
    // takesInputInText says so.
    return term.isEmpty() || takesInputInText(term);
}

String KPTask_WebSearch::descriptionMarkup() const
{
    String term = defaultValue() ? defaultValue().description() : String();
    String engine = searchEngineName(m_searchEngine);
    // A template that matches no engine shows as an empty name.
    Value engineName = engine.isNull() ? Value(String::empty()) : Value(engine);
    if (!term.isEmpty())
        return format("Search Web for %@ with %@", { Value(taggedText(term)), Value(taggedProp(engineName)) });
    return format("Search Web for %@ with %@", { Value(taggedVariable(inVariableTitle())), Value(taggedProp(engineName)) });
}

KPTaskResult KPTask_WebSearch::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    String setTerm = defaultValue() ? defaultValue().description() : String();
    String term;
    if (!setTerm.isEmpty()) {
        // Macros are expanded here in a set term only; text from the input is taken as it stands.
        term = run->expandMacro(setTerm, true);
    } else {
        Value input = valueForInVariable();
        term = input ? input.description() : String::empty();
    }
    // The term goes in with every character but the unreserved ones encoded: "&", "=" or "#" in a term
    // would otherwise end or split the query.
    String urlTemplate = m_searchEngine.replaceAll("$(term.urlEncode)", KPWebDocuments::encodeQueryComponent(term));
    // The variable holds the unencoded term while the template's other macros are expanded, and is
    // emptied straight after. The encoded term has no "$" or parentheses left, so this expansion
    // cannot take parts of it for macros.
    run->setValueForVariable("term", Value(term));
    String link = run->expandMacro(urlTemplate, true);
    run->setValueForVariable("term", Value());
    KPTaskResult result = openURL(link, displayTitle());
    run->setTaskResult(result);
    return result;
}
