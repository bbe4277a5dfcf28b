#include "tasks/textweb/KPTask_CloudShare.h"

#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& cloudShareOptions()
{
    static const KPOptionTable options {
        { 0, "Facebook" },
        { 1, "Twitter" },
        { 2, "Evernote" },
        { 3, "Sina Weibo" },
        { 4, "Tencent Weibo" },
        { 5, "Flickr" },
    };
    return options;
}

} // namespace

size_t KPTask_CloudShare::shareTypeCount()
{
    return cloudShareOptions().count();
}

String KPTask_CloudShare::shareTypeName(int64_t shareType)
{
    return cloudShareOptions().name(shareType);
}
