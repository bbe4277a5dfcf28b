#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

class KPLocation;

// Open Map: shows a location, or directions to it, in the web map service (map type 0) or another maps
// app (map type 1), by a link handed to the engine's link opening. The web service's host and the app's
// link scheme are settings; web links go over https.
class KPTask_OpenMap final : public KPTask {
    ORVEX_OBJECT(KPTask_OpenMap, KPTask)
public:
    KP_OPTION_TABLE(mapTypeTable, mapTypes, mapTypeNames, mapTypeNameDict, mapTypeName)
    KP_OPTION_TABLE(directionsModeTable, directionsModes, directionsModeNames, directionsModeNameDict, directionsModeName)

    bool showDirections() const { return m_showDirections; }
    void setShowDirections(bool value) { setField<&KPTask_OpenMap::m_showDirections>(value); }
    int64_t directionsMode() const { return m_directionsMode; }
    void setDirectionsMode(int64_t value) { setField<&KPTask_OpenMap::m_directionsMode>(value); }
    int64_t mapType() const { return m_mapType; }
    void setMapType(int64_t value) { setField<&KPTask_OpenMap::m_mapType>(value); }
    const Orvex::String& mapTypeVariable() const { return m_mapTypeVariable; }
    void setMapTypeVariable(Orvex::String value) { setField<&KPTask_OpenMap::m_mapTypeVariable>(std::move(value)); }

    static Orvex::RefPtr<KPLocation> locationForValue(const Orvex::Value&);
    // The value a directions mode sends to a map type; null for a map type without links.
    static Orvex::String directionsModeValue(int64_t mode, int64_t mapType);
    // The start of a map type's links: "https://" and the web map host, or the app's scheme and "://";
    // null while the setting is empty or for a map type without links.
    static Orvex::String mapURLPrefix(int64_t mapType);
    static Orvex::String locationMapURLFormat(int64_t mapType);
    static Orvex::String directionsMapURLFormat(int64_t mapType);
    // The links; null when the map type has none. A destination without an address is sent as its
    // coordinates.
    static Orvex::String locationMapURL(int64_t mapType, const KPLocation&);
    static Orvex::String directionsMapURL(int64_t mapType, const KPLocation&, int64_t directionsMode);
    // The map type in force: the property, or the leading integer of the map type variable's value.
    int64_t smartMapType() const;

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_mapTypeVariable;
    int64_t m_mapType { 0 };
    bool m_showDirections { false };
    int64_t m_directionsMode { 0 };
};
