#include "tasks/media/KPTask_ChooseVideo.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& table()
{
    static const KPOptionTable options {
        { 0, "Videos" },
        { 1, "Video" },
        { 2, "Selfie" },
        { 3, "Last Video" },
        { 4, "Today's Videos" },
        { 5, "New Videos" },
        { 6, "Clipboard" },
        { 8, "Last 7 Days Videos" },
        { 9, "Last 30 Days Videos" },
        { 10, "All Videos" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_ChooseVideo::chooseMediaSources()
{
    return table().values();
}

RefPtr<Array> KPTask_ChooseVideo::chooseMediaSourceNames()
{
    return table().names();
}

RefPtr<Dictionary> KPTask_ChooseVideo::chooseMediaSourceNamesMap()
{
    return table().namesMap();
}

String KPTask_ChooseVideo::chooseMediaSourceName(const Value& value)
{
    return table().name(value);
}

size_t KPTask_ChooseVideo::chooseMediaSourceCount()
{
    return table().count();
}
