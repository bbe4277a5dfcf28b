#pragma once

#include "tasks/media/KPTask_ChooseMedia.h"

// Choose Photos with a choice of the image format of the values it makes; the chat screen runs one by
// itself to send images.
class KPTask_ChoosePhoto final : public KPTask_ChooseMedia {
    ORVEX_OBJECT(KPTask_ChoosePhoto, KPTask_ChooseMedia)
public:
    // -1 Default, 0 JPEG, 1 PNG, 3 HEIF.
    KP_OPTION_TABLE(imageFormatTable, imageFormats, imageFormatNames, imageFormatNamesMap, imageFormatName)
};
