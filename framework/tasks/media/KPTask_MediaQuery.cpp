#include "tasks/media/KPTask_MediaQuery.h"

using namespace Orvex;

const KPOptionTable& KPTask_MediaQuery::mediaQueryTypeTable()
{
    static const KPOptionTable table {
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
    return table;
}
