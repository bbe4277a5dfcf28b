#include "tasks/media/KPTask_ChooseVideo.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& chooseVideoOptions()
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
    return chooseVideoOptions().values();
}

RefPtr<Array> KPTask_ChooseVideo::chooseMediaSourceNames()
{
    return chooseVideoOptions().names();
}

RefPtr<Dictionary> KPTask_ChooseVideo::chooseMediaSourceNamesMap()
{
    return chooseVideoOptions().namesMap();
}

String KPTask_ChooseVideo::chooseMediaSourceName(const Value& value)
{
    return chooseVideoOptions().name(value);
}

size_t KPTask_ChooseVideo::chooseMediaSourceCount()
{
    return chooseVideoOptions().count();
}
