#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

class KPLocation;

// Get Travel Time: the expected travel time in seconds between two locations named by variables (the
// destination defaulting to the input, the source to the current location), from the installed
// directions service, hinted by a departure or arrival date.
class KPTask_RouteTravelTime final : public KPTask {
    ORVEX_OBJECT(KPTask_RouteTravelTime, KPTask)
public:
    static constexpr int64_t anyTransport = 0x0FFFFFFF;
    KP_OPTION_TABLE(directionsTransportTable, directionsTransportValues, directionsTransportNames, directionsTransportTypeNameMap, directionsTransportName)

    const Orvex::String& source() const { return m_source; }
    void setSource(Orvex::String value) { setField<&KPTask_RouteTravelTime::m_source>(std::move(value)); }
    const Orvex::String& destination() const { return m_destination; }
    void setDestination(Orvex::String value) { setField<&KPTask_RouteTravelTime::m_destination>(std::move(value)); }
    int64_t transportType() const { return m_transportType; }
    void setTransportType(int64_t value) { setField<&KPTask_RouteTravelTime::m_transportType>(value); }
    const Orvex::String& transportTypeVariable() const { return m_transportTypeVariable; }
    void setTransportTypeVariable(Orvex::String value) { setField<&KPTask_RouteTravelTime::m_transportTypeVariable>(std::move(value)); }
    const Orvex::String& departureDate() const { return m_departureDate; }
    void setDepartureDate(Orvex::String value) { setField<&KPTask_RouteTravelTime::m_departureDate>(std::move(value)); }
    const Orvex::String& arrivalDate() const { return m_arrivalDate; }
    void setArrivalDate(Orvex::String value) { setField<&KPTask_RouteTravelTime::m_arrivalDate>(std::move(value)); }

    // The transport type in force: the property, unless the transport variable holds exactly one of the
    // table's values.
    int64_t smartTransportType() const;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;
    Orvex::RefPtr<Orvex::Array> decorationAppUIDs() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_source;
    Orvex::String m_destination;
    Orvex::String m_transportTypeVariable;
    Orvex::String m_departureDate;
    Orvex::String m_arrivalDate;
    int64_t m_transportType { 0 };
};
