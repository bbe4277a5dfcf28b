/*
 * Turns a media query into a title, a subtitle and a preview list. Title, subtitle and preview
 * each cast the value to KPMediaQuery themselves and cope with a failed cast. filterText supplies
 * both the subtitle and the first preview entry, and the preview takes its heading from
 * titleForData, so a change to either shows in two places.
 */
#include "viewers/KPDataDescriptor_MediaQuery.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include "tasks/media/KPTask_MediaQuery.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/KPMediaQuery.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_MediaQuery)

String KPDataDescriptor_MediaQuery::filterText(const KPMediaQuery& query)
{
    const RefPtr<Dictionary>& filter = query.filter();
    // An empty filter counts as no filter, so "where" does not appear on its own and previewData
    // can drop the entry by testing for an empty string.
    if (!filter || filter->isEmpty())
        return {};
    StringBuilder text;
    text.append(u"where ");
    bool first = true;
    for (const auto& [key, value] : *filter) {
        // The joining word goes before each pair but the first: artist A and genre B give "where
        // artist='A' and genre='B'".
        if (!first)
            text.append(u" and ");
        first = false;
        text.append(format("%@='%@'", { key, value }));
    }
    return text.toString();
}

const ClassInfo& KPDataDescriptor_MediaQuery::dataClass() const
{
    return KPMediaQuery::staticClass();
}

String KPDataDescriptor_MediaQuery::titleForData(const Value& value)
{
    auto* query = value.as<KPMediaQuery>();
    return format("Media Query for '%@'", { KPTask_MediaQuery::mediaQueryTypeName(query ? Value(query->mediaQueryType()) : Value()) });
}

String KPDataDescriptor_MediaQuery::subTitleForData(const Value& value)
{
    auto* query = value.as<KPMediaQuery>();
    return query ? filterText(*query) : String();
}

RefPtr<Image> KPDataDescriptor_MediaQuery::thumbnailForData(const Value&)
{
    return KPBundleImage::named("media-query");
}

void KPDataDescriptor_MediaQuery::previewData(const Value& value, const String&, ViewController* parent)
{
    auto* query = value.as<KPMediaQuery>();
    if (!query)
        return;
    try {
        // Only parts with content get an entry. A query with none of them still reaches
        // previewList, with an empty array.
        auto parts = Array::create();
        if (String filter = filterText(*query); !filter.isEmpty())
            parts->append(Value(KPDictionaryEntry::entryWithKey("Filter", filter)));
        if (auto collections = query->collections(); collections && collections->count())
            parts->append(Value(KPDictionaryEntry::entryWithKey("Media Collections", Value(collections))));
        if (auto items = query->items(); items && items->count())
            parts->append(Value(KPDictionaryEntry::entryWithKey("Media Items", Value(items))));
        previewList(*parts, parent, titleForData(value));
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}
