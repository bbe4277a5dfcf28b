#pragma once

#include "engine/KPTask.h"

// Find Location: the places the installed map search finds for an address (typed, or the address of the
// input's location or contact), as one location or all of them. A failed search fails the task; "Show
// Errors" decides whether the reason is also shown.
class KPTask_FindLocation final : public KPTask {
    ORVEX_OBJECT(KPTask_FindLocation, KPTask)
public:
    const Orvex::String& address() const { return m_address; }
    void setAddress(Orvex::String value) { setField<&KPTask_FindLocation::m_address>(std::move(value)); }
    bool findMultipleLocations() const { return m_findMultipleLocations; }
    void setFindMultipleLocations(bool value) { setField<&KPTask_FindLocation::m_findMultipleLocations>(value); }
    bool showErrors() const { return m_showErrors; }
    void setShowErrors(bool value) { setField<&KPTask_FindLocation::m_showErrors>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;
    Orvex::String displayTitle() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String searchText(KPRuntimeActionContext&);

    Orvex::String m_address;
    bool m_findMultipleLocations { false };
    bool m_showErrors { false };
};
