/*
 * Turns a search text into map locations and assigns the first one, or the whole list, to the
 * output variable. perform picks the text and hands it to runSearch, which applies the mandatory
 * rule, shows progress and calls searchLocations; that asks the current map search provider and
 * passes its items to convertMapItemsToLocations. The search steps are static and take the task,
 * run and text as arguments, so they read none of this class's fields and other tasks can use
 * them.
 */
#include "tasks/personal/KPTask_LocalSearch.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include "viewers/KPMapSearchProvider.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_LocalSearch,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Local Search", .taskFunctionName = "localSearch" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue);
    table.inGroup(1);
    table.field<&KPTask_LocalSearch::m_query>("query").expanded().form("Search for", KPEditors::note(nullptr, 2));
    table.inGroup(2);
    table.field<&KPTask_LocalSearch::m_findMultipleResults>("findMultipleResults").form(
        "Find Multiple Locations", KPEditors::boolean()))

RefPtr<Array> KPTask_LocalSearch::convertMapItemsToLocations(const Array& mapItems)
{
    auto locations = Array::create();
    for (const Value& item : mapItems.items()) {
        auto* fields = item.asDictionary();
        if (!fields)
            continue;
        Value latitude = fields->get("latitude");
        Value longitude = fields->get("longitude");
        // The test is on the type, not the value, so a latitude or longitude of 0 is kept as a
        // real coordinate.
        if (!latitude.isNumber() || !longitude.isNumber())
            continue;
        Value speed = fields->get("speed");
        auto location = KPLocation::locationWithLatitude(
            latitude.doubleValue(), longitude.doubleValue(), Value(Clock::now()), speed.isNumber() ? speed.doubleValue() : 0);
        // A missing field and one that is not text both come back as empty text, so the setters
        // below are skipped and the address gets an empty part.
        auto part = [&](const char* key) {
            Value value = fields->get(key);
            return value.isString() ? value.string() : String::empty();
        };
        if (String name = part("name"); !name.isEmpty())
            location->setName(name);
        if (String phone = part("phone"); !phone.isEmpty())
            location->setPhone(phone);
        if (String link = part("url"); !link.isEmpty())
            location->setUrl(URL::create(link));
        // The house number stays with its street, or a found address could not be found again.
        String street = part("thoroughfare");
        // "12" with "Main Street" becomes "12 Main Street"; a number without a street stands
        // alone, with no trailing space.
        if (String number = part("subThoroughfare"); !number.isEmpty())
            street = street.isEmpty() ? number : number + " " + street;
        location->setAddress(KPAddress::addressWithLabel(
            String(), street, part("locality"), part("administrativeArea"), part("postalCode"), part("country")));
        locations->append(Value(location));
    }
    return locations;
}

RefPtr<Array> KPTask_LocalSearch::searchLocations(const String& text, String& error)
{
    RefPtr<KPMapSearchProvider> provider = KPMapSearchProvider::current();
    if (!provider) {
        error = "No map search service is set up.";
        return nullptr;
    }
    RefPtr<Array> items = provider->search(text, error);
    if (!items) {
        // The provider's own reason wins; the general message only fills in when it gave none, so
        // a null result always comes with a text in error.
        if (error.isEmpty())
            error = "The map search failed.";
        return nullptr;
    }
    return convertMapItemsToLocations(*items);
}

String KPTask_LocalSearch::searchTextMarkup(const KPTask& task, const String& text)
{
    if (text.isEmpty())
        return taggedVariable(Value(task.inVariableTitle()));
    return taggedText(String("\"") + text + "\"");
}

KPTaskResult KPTask_LocalSearch::runSearch(KPTask& task, KPRuntimeActionContext& run, const String& text, bool allResults,
    const std::function<void(const String& error)>& failed)
{
    // Set before any check so that the early returns for an optional task, with no text or no
    // result, also leave the run marked as successful. The failure path after the search
    // overwrites it.
    run.setTaskResult(KPTaskResult::Success);
    auto mandatoryFailure = [&] {
        KPPersonalTaskSupport::failWithMessage(task, run, task.mandatoryMessage());
        return KPTaskResult::Failed;
    };
    // Trimming serves only this test: text made of spaces counts as none, but other text goes to
    // the search with its spaces intact.
    if (text.trimmed().isEmpty())
        return task.mandatory() ? mandatoryFailure() : KPTaskResult::Success;
    RefPtr<KPTaskProgress> shown = task.progress();
    if (shown) {
        shown->setTitle(task.displayTitle());
        shown->show();
    }
    String error;
    RefPtr<Array> locations = searchLocations(text, error);
    // Hidden before the outcome is looked at, so no return below can leave the progress display
    // up.
    if (shown)
        shown->hide();
    // Null means the search itself failed, and that fails the task even when it is not mandatory.
    // An empty list is a search that worked but found nothing usable, which only a mandatory task
    // treats as a failure.
    if (!locations) {
        failed(error);
        run.setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    if (locations->count() == 0)
        return task.mandatory() ? mandatoryFailure() : KPTaskResult::Success;
    // at(0) relies on the empty check above. The count can be zero even when the provider returned
    // items, since those without coordinates are dropped in the conversion.
    task.setValueForOutVariable(allResults ? Value(locations) : locations->at(0));
    return KPTaskResult::Success;
}

KPTaskResult KPTask_LocalSearch::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    // The choice depends on the unexpanded query: a query that expands to nothing does not fall
    // back to the input. With no query and no input the text is empty, and runSearch applies the
    // mandatory rule to it.
    String text = !m_query.isEmpty() ? run->expandMacro(m_query, true) : (input ? input.description() : String());
    return runSearch(*this, *run, text, m_findMultipleResults,
        [&](const String& error) { KPPersonalTaskSupport::failWithMessage(*this, *run, error); });
}

bool KPTask_LocalSearch::takesInput() const
{
    // Mirrors the choice in perform: an empty query searches for the input itself, and a written
    // one may still refer to the input inside its text.
    return m_query.isEmpty() || takesInputInText(m_query);
}

String KPTask_LocalSearch::displayTitle() const
{
    return title().isEmpty() ? defaultTitle() : title();
}

RefPtr<KPVariableClass> KPTask_LocalSearch::primaryVariableType() const
{
    // Must follow the same flag that perform passes to runSearch, or the declared type would not
    // match the output, which is an array in one case and a single location in the other.
    if (m_findMultipleResults)
        return KPVariableClass::variableClass(&Array::staticClass(), &KPLocation::staticClass());
    return KPVariableClass::variableClass(&KPLocation::staticClass());
}

String KPTask_LocalSearch::descriptionMarkup() const
{
    return format("Search map for %@ and assign result%@ to %@",
        { searchTextMarkup(*this, m_query), String(m_findMultipleResults ? "s" : ""), taggedVariable(Value(outVariableTitle())) });
}
