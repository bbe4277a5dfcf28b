#include "tasks/media/KPTask_ChooseMedia.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& chooseMediaOptions()
{
    static const KPOptionTable options {
        { 0, "Photos" },
        { 1, "Photo" },
        { 2, "Selfie" },
        { 3, "Last Photo" },
        { 4, "Today's Photos" },
        { 5, "New Photos" },
        { 6, "Clipboard" },
        { 7, "Gallery" },
        { 8, "Last 7 Days Photos" },
        { 9, "Last 30 Days Photos" },
        { 10, "All Photos" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_ChooseMedia::chooseMediaSources()
{
    return chooseMediaOptions().values();
}

RefPtr<Array> KPTask_ChooseMedia::chooseMediaSourceNames()
{
    return chooseMediaOptions().names();
}

RefPtr<Dictionary> KPTask_ChooseMedia::chooseMediaSourceNamesMap()
{
    return chooseMediaOptions().namesMap();
}

String KPTask_ChooseMedia::chooseMediaSourceName(const Value& value)
{
    return chooseMediaOptions().name(value);
}

size_t KPTask_ChooseMedia::chooseMediaSourceCount()
{
    return chooseMediaOptions().count();
}
