#include "tasks/media/KPTask_MediaQuery.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& mediaQueryOptions()
{
    static const KPOptionTable options {
        { 0, "Albums" },
        { 1, "Artists" },
        { 2, "Songs" },
        { 3, "Playlists" },
        { 4, "Podcasts" },
        { 5, "Audiobooks" },
        { 6, "Compilations" },
        { 7, "Composers" },
        { 8, "Genres" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_MediaQuery::mediaQueryTypeValues()
{
    return mediaQueryOptions().values();
}

RefPtr<Array> KPTask_MediaQuery::mediaQueryTypeNames()
{
    return mediaQueryOptions().names();
}

RefPtr<Dictionary> KPTask_MediaQuery::mediaQueryTypeNamesMap()
{
    return mediaQueryOptions().namesMap();
}

String KPTask_MediaQuery::mediaQueryTypeName(const Value& value)
{
    return mediaQueryOptions().name(value);
}
