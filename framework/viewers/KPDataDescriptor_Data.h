#pragma once

#include "viewers/KPDataDescriptor.h"

// The presenter of data values: their size as text.
class KPDataDescriptor_Data final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Data, KPDataDescriptor)
public:
    KPDataDescriptor_Data() = default;

    // Two decimals and the unit ("499.00 B", "0.49 KB", "500.00 KB", "0.49 MB", "0.49 GB"), computed in
    // single precision; null for 0.
    static Orvex::String formatDataSize(int64_t bytes);
};
