#pragma once

#include "engine/KPTask.h"
#include "viewers/KPListEditorDelegate.h"

class KPListEditor;

// Edit List: the person reviews and changes a list of values of one data type in the list editor; the
// edited list is the output. A given list passes unchanged unless the task always asks.
class KPTask_EditList final : public KPTask, public KPListEditorDelegate {
    ORVEX_OBJECT(KPTask_EditList, KPTask)
public:
    enum Sort : int64_t { None = 0, Ascending = 1, Descending = 2 };

    KPTask_EditList();
    ~KPTask_EditList() override;

    int64_t dataType() const { return m_dataType; }
    void setDataType(int64_t value) { setField<&KPTask_EditList::m_dataType>(value); }
    const Orvex::String& dataTypeVariable() const { return m_dataTypeVariable; }
    void setDataTypeVariable(Orvex::String value) { setField<&KPTask_EditList::m_dataTypeVariable>(std::move(value)); }
    bool rightDetail() const { return m_rightDetail; }
    void setRightDetail(bool value) { setField<&KPTask_EditList::m_rightDetail>(value); }
    const Orvex::String& sortBy() const { return m_sortBy; }
    void setSortBy(Orvex::String value) { setField<&KPTask_EditList::m_sortBy>(std::move(value)); }
    const Orvex::String& dataTypeName() const { return m_dataTypeName; }
    void setDataTypeName(Orvex::String value) { setField<&KPTask_EditList::m_dataTypeName>(std::move(value)); }
    int64_t sort() const { return m_sort; }
    void setSort(int64_t value) { setField<&KPTask_EditList::m_sort>(value); }
    bool alwaysPromptAlt() const { return m_alwaysPromptAlt; }
    void setAlwaysPromptAlt(bool value) { setField<&KPTask_EditList::m_alwaysPromptAlt>(value); }

    // Whether the number names a data type a list can hold (those the data-type choice offers).
    static bool isListDataType(int64_t);
    static Orvex::String dataTypeName(int64_t);
    // The stored data type, or the one the data-type variable names.
    int64_t smartDataType();
    // The editor of the current run; null outside one.
    Orvex::RefPtr<KPListEditor> listEditor() const;

    void initializeNewTask(int64_t tasksType) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::String decorationAppUID() const override { return "list-editor"; }
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    void listEditorFinished(KPListEditor&, bool success) override;

private:
    int64_t m_dataType { 0 };
    Orvex::String m_dataTypeVariable;
    bool m_rightDetail { false };
    Orvex::String m_sortBy;
    Orvex::String m_dataTypeName;
    int64_t m_sort { None };
    bool m_alwaysPromptAlt { true };

    // Run time.
    Orvex::RefPtr<KPListEditor> m_listEditor;
    std::function<void()> m_editorDone;
};
