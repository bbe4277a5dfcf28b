#pragma once

#include "forms/KPPropertyEditorDelegate.h"
#include "tasks/KPOptionTable.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include <vector>

class KPAction;
class KPGlanceGroup;

// Add Glance Group: adds a nested group to the current glance container and makes it the container of
// the tasks in its one block; its block end makes the enclosing container current again. A group that
// names one of the action's workflows is a button: a tap on the tile runs that workflow with the
// group's arguments (their macros expanded when the group is made).
class KPTask_AddGlanceGroup : public KPTask_ControlFlow
    , public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_AddGlanceGroup, KPTask_ControlFlow)
public:
    KPTask_AddGlanceGroup();
    ~KPTask_AddGlanceGroup() override;

    KP_OPTION_TABLE(glanceOrientationTable, glanceOrientationValues, glanceOrientationNames, glanceOrientationNamesMap, glanceOrientationName)
    KP_OPTION_TABLE(glanceFillTable, glanceFillValues, glanceFillNames, glanceFillNamesMap, glanceFillName)

    int64_t glanceOrientation() const { return m_glanceOrientation; }
    void setGlanceOrientation(int64_t value) { setField<&KPTask_AddGlanceGroup::m_glanceOrientation>(value); }
    int64_t horizontalAlign() const { return m_horizontalAlign; }
    void setHorizontalAlign(int64_t value) { setField<&KPTask_AddGlanceGroup::m_horizontalAlign>(value); }
    int64_t verticalAlign() const { return m_verticalAlign; }
    void setVerticalAlign(int64_t value) { setField<&KPTask_AddGlanceGroup::m_verticalAlign>(value); }
    int32_t spacing() const { return m_spacing; }
    void setSpacing(int32_t value) { setField<&KPTask_AddGlanceGroup::m_spacing>(value); }
    int32_t inset() const { return m_inset; }
    void setInset(int32_t value) { setField<&KPTask_AddGlanceGroup::m_inset>(value); }
    bool showDivider() const { return m_showDivider; }
    void setShowDivider(bool value) { setField<&KPTask_AddGlanceGroup::m_showDivider>(value); }
    int64_t fill() const { return m_fill; }
    void setFill(int64_t value) { setField<&KPTask_AddGlanceGroup::m_fill>(value); }
    const Orvex::String& width() const { return m_width; }
    void setWidth(Orvex::String value) { setField<&KPTask_AddGlanceGroup::m_width>(std::move(value)); }
    bool showForSmallGlance() const { return m_showForSmallGlance; }
    void setShowForSmallGlance(bool value) { setField<&KPTask_AddGlanceGroup::m_showForSmallGlance>(value); }
    bool showForBigGlance() const { return m_showForBigGlance; }
    void setShowForBigGlance(bool value) { setField<&KPTask_AddGlanceGroup::m_showForBigGlance>(value); }
    bool showForWideGlance() const { return m_showForWideGlance; }
    void setShowForWideGlance(bool value) { setField<&KPTask_AddGlanceGroup::m_showForWideGlance>(value); }
    bool showForCustomSizeGlance() const { return m_showForCustomSizeGlance; }
    void setShowForCustomSizeGlance(bool value) { setField<&KPTask_AddGlanceGroup::m_showForCustomSizeGlance>(value); }
    const Orvex::RefPtr<Orvex::Array>& argumentList() const { return m_argumentList; }
    void setArgumentList(Orvex::RefPtr<Orvex::Array> list) { setField<&KPTask_AddGlanceGroup::m_argumentList>(std::move(list)); }
    const Orvex::String& workflowUID() const { return m_workflowUID; }
    void setWorkflowUID(Orvex::String uid) { setField<&KPTask_AddGlanceGroup::m_workflowUID>(std::move(uid)); }
    const Orvex::String& workflowDisplayName() const { return m_workflowDisplayName; }
    void setWorkflowDisplayName(Orvex::String name) { setField<&KPTask_AddGlanceGroup::m_workflowDisplayName>(std::move(name)); }
    int64_t backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(int64_t code) { setField<&KPTask_AddGlanceGroup::m_backgroundColor>(code); }
    bool backgroundSemiTransparent() const { return m_backgroundSemiTransparent; }
    void setBackgroundSemiTransparent(bool value) { setField<&KPTask_AddGlanceGroup::m_backgroundSemiTransparent>(value); }
    bool backgroundRoundCorners() const { return m_backgroundRoundCorners; }
    void setBackgroundRoundCorners(bool value) { setField<&KPTask_AddGlanceGroup::m_backgroundRoundCorners>(value); }

    // The group's sizes from the four flags, other bits of the given set kept.
    uint32_t updateAvailableForGlanceSizes(uint32_t sizes) const;
    // "Any", the names of the sizes set, or null for none.
    Orvex::String availableForGlanceSizesAsString() const;
    // What the workflow chooser offers: the action's main workflow, its menu workflows, its background
    // and its widget workflow.
    static std::vector<Orvex::RefPtr<KPTasks>> workflowChoices(const KPAction&);
    // A workflow picked in the chooser: its uid, display name and a copy of its arguments (an empty list
    // when it has none), pushed through the form when the task's descriptors are shown.
    void workflowSelected(const KPTasks&);

    void initializeNewTask(int64_t tasksType) override;
    virtual Orvex::RefPtr<KPTask_ControlFlowBlockEnd> createBlockEndTask() const;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Image> icon() const override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;
    void obtainPropertyDescriptors() override;

    // The task editor's calls.
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object* editor) override;
    // Opens the workflow chooser over the form screen.
    void chooseWorkflow(Orvex::Object* editorScreen);

protected:
    // Copies the group options into a new group or the root.
    void applyLayout(KPGlanceGroup&) const;
    void applyBackground(KPGlanceGroup&) const;
    Orvex::String sizesPhrase() const;

private:
    int64_t m_glanceOrientation { 0 };
    int64_t m_horizontalAlign { 0 };
    int64_t m_verticalAlign { 0 };
    int32_t m_spacing { 0 };
    int32_t m_inset { 0 };
    bool m_showForSmallGlance { false };
    bool m_showForBigGlance { false };
    bool m_showForWideGlance { false };
    bool m_showForCustomSizeGlance { false };
    bool m_showDivider { false };
    int64_t m_fill { 0 };
    Orvex::String m_width;
    Orvex::RefPtr<Orvex::Array> m_argumentList;
    Orvex::String m_workflowUID;
    Orvex::String m_workflowDisplayName;
    int64_t m_backgroundColor { 0 };
    bool m_backgroundSemiTransparent { false };
    bool m_backgroundRoundCorners { false };
};
