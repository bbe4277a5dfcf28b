#pragma once

#include "tasks/KPOptionTable.h"

// The filters of the Apply Photo Filter task: stored identifiers with their display names. Stored
// actions and the "photoFilters" system variable carry the identifiers, so they never change.
class KPTask_ApplyPhotoFilter final {
public:
    KP_OPTION_TABLE(filterTable, filters, filterNames, filterNamesMap, filterName)
};
