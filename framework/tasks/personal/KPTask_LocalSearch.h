#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Array;
}

// Local Search: places for a search text (a place, a business, a category) from the installed map
// search, as one location or all of them. Find Location shares its search and the conversion of map
// items, which the location picker uses as well.
class KPTask_LocalSearch final : public KPTask {
    ORVEX_OBJECT(KPTask_LocalSearch, KPTask)
public:
    const Orvex::String& query() const { return m_query; }
    void setQuery(Orvex::String value) { setField<&KPTask_LocalSearch::m_query>(std::move(value)); }
    bool findMultipleResults() const { return m_findMultipleResults; }
    void setFindMultipleResults(bool value) { setField<&KPTask_LocalSearch::m_findMultipleResults>(value); }

    // Map items (dictionaries of "name", "latitude", "longitude", "speed", "phone", "url" and the address
    // parts "subThoroughfare" (the house number), "thoroughfare", "locality", "administrativeArea",
    // "postalCode", "country") as `KPLocation`s, stamped now; items without a coordinate are left out.
    static Orvex::RefPtr<Orvex::Array> convertMapItemsToLocations(const Orvex::Array& mapItems);
    // The locations the installed map search finds for the text; null with the reason in `error`.
    static Orvex::RefPtr<Orvex::Array> searchLocations(const Orvex::String& text, Orvex::String& error);
    // The family's run once the search text is known: the mandatory rule for no text and for no result,
    // the progress display around the search, and the first location or all of them as the output. A
    // failed search fails the task after `failed` has had its reason.
    static KPTaskResult runSearch(KPTask&, KPRuntimeActionContext&, const Orvex::String& text, bool allResults,
        const std::function<void(const Orvex::String& error)>& failed);
    // The "<text>" part of the family's descriptions: the search text quoted, else the input variable.
    static Orvex::String searchTextMarkup(const KPTask&, const Orvex::String& text);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;
    Orvex::String displayTitle() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_query;
    bool m_findMultipleResults { false };
};
