#pragma once

#include "forms/KPBasicChoiceModel.h"

// The sort orders: 0 "None", 1 "Asc", 2 "Desc".
class KPSortChoiceModel final : public KPBasicChoiceModel {
    ORVEX_OBJECT(KPSortChoiceModel, KPBasicChoiceModel)
public:
    KPSortChoiceModel();
};
