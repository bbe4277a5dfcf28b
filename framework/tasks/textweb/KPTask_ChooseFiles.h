/*
 * Declares a task whose two settings, a filter string and a single-selection flag, are written
 * through setField, and whose overrides cover running, storing the output value, the access
 * needed, the output type and the description.
 */
#pragma once

#include "engine/KPTask.h"

// Choose Files: the person picks files of local storage in the file browser; answered as "lfile:"
// links.
class KPTask_ChooseFiles final : public KPTask {
    ORVEX_OBJECT(KPTask_ChooseFiles, KPTask)
public:
    const Orvex::String& filter() const { return m_filter; }
    void setFilter(Orvex::String patterns) { setField<&KPTask_ChooseFiles::m_filter>(std::move(patterns)); }
    bool singleSelection() const { return m_singleSelection; }
    void setSingleSelection(bool value) { setField<&KPTask_ChooseFiles::m_singleSelection>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void setValueForOutVariable(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_filter;
    // Starts false, so a new task has no single-file limit until setSingleSelection(true) is
    // called.
    bool m_singleSelection { false };
};
