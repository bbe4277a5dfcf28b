#pragma once

#include "engine/KPTask.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "tasks/KPOptionTable.h"

namespace Orvex {
class ViewController;
}

inline constexpr const char* VAR_SIRI_RESULT = "$siriResult";
inline constexpr const char* VAR_SIRI_MESSAGE = "$siriMessage";
inline constexpr const char* VAR_SIRI_WORKFLOW_UID = "$siriWorkflowUID";
inline constexpr const char* VAR_SIRI_WORKFLOW_ARGS = "$siriWorkflowArgs";
inline constexpr const char* VAR_SIRI_GLANCE_SIZE = "$siriGlanceSize";
inline constexpr const char* VAR_SIRI_GLANCE_SIZE_COLS = "$siriGlanceSizeCols";
inline constexpr const char* VAR_SIRI_GLANCE_SIZE_ROWS = "$siriGlanceSizeRows";

// Siri Result: chooses what the intents extension answers after the run (a message, the glance or the
// output, a workflow to continue with) by writing the reserved "$siri…" run variables. Shows nothing.
// In its form the workflow's "UID" button opens the chooser of the action's menu and widget workflows,
// and the arguments are edited as "Argument" entries.
class KPTask_ReturnToSiri final : public KPTask, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_ReturnToSiri, KPTask)
public:
    enum GlanceSize : int64_t { Small = 1, Big = 2, Wide = 4, Custom = 8 };

    KPTask_ReturnToSiri() = default;
    KP_OPTION_TABLE(resultTable, resultValues, resultNames, resultNamesMap, resultName)
    KP_OPTION_TABLE(glanceSizeTable, glanceSizeValues, glanceSizeNames, glanceSizeNamesMap, glanceSizeName)

    const Orvex::String& message() const { return m_message; }
    void setMessage(Orvex::String message) { setField<&KPTask_ReturnToSiri::m_message>(std::move(message)); }
    int64_t result() const { return m_result; }
    void setResult(int64_t result) { setField<&KPTask_ReturnToSiri::m_result>(result); }
    const Orvex::String& workflowUID() const { return m_workflowUID; }
    void setWorkflowUID(Orvex::String uid) { setField<&KPTask_ReturnToSiri::m_workflowUID>(std::move(uid)); }
    const Orvex::String& workflowDisplayName() const { return m_workflowDisplayName; }
    void setWorkflowDisplayName(Orvex::String name) { setField<&KPTask_ReturnToSiri::m_workflowDisplayName>(std::move(name)); }
    const Orvex::RefPtr<Orvex::Array>& argumentList() const { return m_argumentList; }
    void setArgumentList(Orvex::RefPtr<Orvex::Array> list) { setField<&KPTask_ReturnToSiri::m_argumentList>(std::move(list)); }
    int64_t glanceSize() const { return m_glanceSize; }
    void setGlanceSize(int64_t size) { setField<&KPTask_ReturnToSiri::m_glanceSize>(size); }
    int32_t customGlanceSizeCols() const { return m_customGlanceSizeCols; }
    void setCustomGlanceSizeCols(int32_t value) { setField<&KPTask_ReturnToSiri::m_customGlanceSizeCols>(value); }
    int32_t customGlanceSizeRows() const { return m_customGlanceSizeRows; }
    void setCustomGlanceSizeRows(int32_t value) { setField<&KPTask_ReturnToSiri::m_customGlanceSizeRows>(value); }

    // The arguments expanded, names and values percent-encoded, joined as a query.
    static Orvex::String workflowArgumentsQuery(const Orvex::Dictionary&);

    // Editing (main thread): the chooser of the menu workflows and the widget workflow of the action open
    // in the action editor above the screen (else the task's own action); the pick fills the uid and the
    // title rows.
    void chooseWorkflow(Orvex::ViewController& screen);

    void obtainPropertyDescriptors() override;
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }

    void initializeNewTask(int64_t tasksType) override;
    void loadCompleted() override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_message;
    int64_t m_result { 0 };
    Orvex::String m_workflowUID;
    Orvex::String m_workflowDisplayName;
    Orvex::RefPtr<Orvex::Array> m_argumentList;
    int64_t m_glanceSize { Big };
    int32_t m_customGlanceSizeCols { 1 };
    int32_t m_customGlanceSizeRows { 1 };
};
