#pragma once

#include "viewers/KPMapSearchProvider.h"

// The map search the framework's processes use until another is installed: the geocoding service of
// the settings (KPGeocodingService), or its message while none is set.
class KPGeocodingMapSearch final : public KPMapSearchProvider {
    ORVEX_OBJECT(KPGeocodingMapSearch, KPMapSearchProvider)
public:
    Orvex::RefPtr<Orvex::Array> search(const Orvex::String& query, Orvex::String& error) override;
};
