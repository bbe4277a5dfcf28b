/*
 * Narrows the inherited media count to videos. One option table supplies the editor's choices, the
 * accepted sources and their names, so the three stay in step.
 */
#include "tasks/media/KPTask_CountVideos.h"

#include "model/KPFieldTableBuilder.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_CountVideos,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Count Videos", .taskFunctionName = "countVideos" });
    table.redescribe(KPPropertyRecipe("mediaSource", "Video Source", KPEditors::options<&KPTask_CountVideos::videoSourceTable>(0))))

// Sources 4 and 5 of Choose Video, under the same names.
const KPOptionTable& KPTask_CountVideos::videoSourceTable()
{
    // Built on the first call and shared afterwards, which is why a reference can be returned.
    static const KPOptionTable table {
        { 4, "Today's Videos" },
        { 5, "New Videos" },
    };
    return table;
}

RefPtr<Array> KPTask_CountVideos::mediaSources() const
{
    return videoSourceTable().values();
}

RefPtr<Dictionary> KPTask_CountVideos::mediaSourceNamesMap() const
{
    return videoSourceTable().namesMap();
}
