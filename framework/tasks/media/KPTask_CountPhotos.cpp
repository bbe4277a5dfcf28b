/*
 * Registers the photo form of the media count; the counting itself is inherited.
 */
#include "tasks/media/KPTask_CountPhotos.h"

#include "model/KPFieldTableBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_CountPhotos,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Count Photos", .taskFunctionName = "countPhotos" }))
