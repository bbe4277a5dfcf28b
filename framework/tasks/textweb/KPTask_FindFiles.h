#pragma once

#include "tasks/textweb/KPTask_FilterArray.h"

// Find Files: the names of local storage's top folder that match the file-name patterns (any case),
// filtered by the condition and limit of Filter Array, answered as "lfile:" links.
class KPTask_FindFiles final : public KPTask_FilterArray {
    ORVEX_OBJECT(KPTask_FindFiles, KPTask_FilterArray)
public:
    const Orvex::String& filter() const { return m_filter; }
    void setFilter(Orvex::String patterns) { setField<&KPTask_FindFiles::m_filter>(std::move(patterns)); }

    // "lfile:" and the percent-encoded "/" and name.
    static Orvex::RefPtr<Orvex::URL> localStorageLink(const Orvex::String& name);
    // A list of names (or one name) as the list of their links; nil for anything else.
    static Orvex::Value linksForNames(const Orvex::Value&);

    bool isValid() const override { return true; }
    Orvex::Value valueForInVariable() override;
    void setValueForOutVariable(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_filter;
};
