#pragma once

#include "glance/KPTask_AddGlanceGroup.h"

// Add Glance: sets up the root of the run's glance: a new empty glance (the old one's photos released),
// or, with Update Existing, the glance the run holds with its layout replaced. Either way the next
// tasks add to the root.
class KPTask_AddGlance final : public KPTask_AddGlanceGroup {
    ORVEX_OBJECT(KPTask_AddGlance, KPTask_AddGlanceGroup)
public:
    KPTask_AddGlance();
    ~KPTask_AddGlance() override;

    bool updateExisting() const { return m_updateExisting; }
    void setUpdateExisting(bool value) { setField<&KPTask_AddGlance::m_updateExisting>(value); }
    bool showStandardDecorations() const { return m_showStandardDecorations; }
    void setShowStandardDecorations(bool value) { setField<&KPTask_AddGlance::m_showStandardDecorations>(value); }

    void initializeNewTask(int64_t tasksType) override;
    Orvex::RefPtr<KPTask_ControlFlowBlockEnd> createBlockEndTask() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Image> icon() const override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> listVariables(KPActionContext*) const override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    using KPTask::variableType;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object* editor) override;

private:
    bool m_updateExisting { false };
    bool m_showStandardDecorations { true };
};
