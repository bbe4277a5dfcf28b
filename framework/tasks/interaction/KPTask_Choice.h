#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "tasks/interaction/KPChoiceListController.h"

namespace Orvex {
class Array;
class Dictionary;
}
class KPChoice;

// The earlier Choice task that stored workflows still hold: static items of its own, or items the
// context builds from a source variable with name, value and folder expressions, a filter and a sort;
// its input holds the current selection. Asks in the task prompt's list.
class KPTask_Choice final : public KPTask, public KPTaskPromptDelegate, public KPChoiceListSource {
    ORVEX_OBJECT(KPTask_Choice, KPTask)
public:
    enum Sort : int64_t { Unsorted = 0, Ascending = 1, Descending = 2, ByUsage = 3 };
    // Presentation 3: the dynamic values are action identifiers, shown by their actions' names and icons.
    static constexpr int64_t Actions = 3;

    KPTask_Choice();
    ~KPTask_Choice() override;

    bool dynamic() const { return m_dynamic; }
    // Switching empties the static list (on) or the source and its expressions (off).
    void setDynamic(bool);
    const Orvex::String& dynamicSource() const { return m_dynamicSource; }
    void setDynamicSource(Orvex::String value) { setField<&KPTask_Choice::m_dynamicSource>(std::move(value)); }
    const Orvex::String& dynamicNameProp() const { return m_dynamicNameProp; }
    void setDynamicNameProp(Orvex::String value) { setField<&KPTask_Choice::m_dynamicNameProp>(std::move(value)); }
    const Orvex::String& dynamicValueProp() const { return m_dynamicValueProp; }
    void setDynamicValueProp(Orvex::String value) { setField<&KPTask_Choice::m_dynamicValueProp>(std::move(value)); }
    const Orvex::String& dynamicDefault() const { return m_dynamicDefault; }
    // An empty text is kept as none.
    void setDynamicDefault(Orvex::String);
    const Orvex::String& dynamicFilter() const { return m_dynamicFilter; }
    void setDynamicFilter(Orvex::String value) { setField<&KPTask_Choice::m_dynamicFilter>(std::move(value)); }
    const Orvex::String& dynamicSortBy() const { return m_dynamicSortBy; }
    void setDynamicSortBy(Orvex::String value) { setField<&KPTask_Choice::m_dynamicSortBy>(std::move(value)); }
    const Orvex::String& dynamicFolderCondition() const { return m_dynamicFolderCondition; }
    void setDynamicFolderCondition(Orvex::String value) { setField<&KPTask_Choice::m_dynamicFolderCondition>(std::move(value)); }
    bool dynamicAlwaysPrompt() const { return m_dynamicAlwaysPrompt; }
    void setDynamicAlwaysPrompt(bool value) { setField<&KPTask_Choice::m_dynamicAlwaysPrompt>(value); }
    int64_t dynamicSort() const { return m_dynamicSort; }
    void setDynamicSort(int64_t value) { setField<&KPTask_Choice::m_dynamicSort>(value); }
    bool singeSelection() const { return m_singeSelection; }
    void setSingeSelection(bool value) { setField<&KPTask_Choice::m_singeSelection>(value); }
    bool trackUsage() const { return m_trackUsage; }
    void setTrackUsage(bool value) { setField<&KPTask_Choice::m_trackUsage>(value); }
    int64_t style() const { return m_style; }
    void setStyle(int64_t value) { setField<&KPTask_Choice::m_style>(value); }
    int64_t presentation() const { return m_presentation; }
    void setPresentation(int64_t value) { setField<&KPTask_Choice::m_presentation>(value); }
    int32_t defaultChoiceIndex() const { return m_defaultChoiceIndex; }
    void setDefaultChoiceIndex(int32_t value) { setField<&KPTask_Choice::m_defaultChoiceIndex>(value); }
    const Orvex::String& noChoicesMessage() const { return m_noChoicesMessage; }
    void setNoChoicesMessage(Orvex::String value) { setField<&KPTask_Choice::m_noChoicesMessage>(std::move(value)); }

    // The static items; never null.
    Orvex::RefPtr<Orvex::Array> choices() const;
    void setChoices(Orvex::RefPtr<Orvex::Array>);
    void addChoice(Orvex::RefPtr<KPChoice>);
    void addChoiceWithName(const Orvex::String& name, const Orvex::Value& value);
    void removeChoice(const KPChoice&);
    void moveChoice(const KPChoice&, size_t index);
    // A negative index appends.
    void updateChoice(Orvex::RefPtr<KPChoice>, int64_t index);

    Orvex::RefPtr<Orvex::Array> displayChoices() const;
    void prepareDynamicChoices();
    int32_t choiceIndexForValue(const Orvex::Value&) const;
    int32_t choiceIndexForName(const Orvex::String&) const;
    int32_t choiceIndexForValueOrName(const Orvex::Value&) const;
    std::vector<int32_t> selectionIndicesForValue(const Orvex::Value&) const;
    void setValueForVariableForChoiceIndices(const std::vector<int32_t>&);
    void setValueForVariableForSelection(const Orvex::Array&);
    void setValueForOutVariable(const Orvex::Value&) override;
    Orvex::String usageHistoryVariable() const;
    Orvex::RefPtr<Orvex::Dictionary> usageHistory() const;

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    bool isValid() const override;
    Orvex::Value expandDefaultValue(bool raw) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    // "out = choice(in=value, items)": the source variable of a dynamic choice, else the static names
    // joined by "|"; "out = choice(in, items)" without an input value.
    Orvex::String description() const override;
    // For a dynamic choice's output variable: the element type of its source variable.
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    using KPTask::variableType;

    bool canClose(KPTaskPrompt&) override;
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptWillAppear(KPTaskPrompt&) override;
    void colorAppearanceChanged(KPTaskPrompt&) override;
    Orvex::RefPtr<Orvex::TableView> tableView() const;
    // The items picked on the open card; null without one.
    Orvex::RefPtr<Orvex::Array> selection() const;

    Orvex::RefPtr<Orvex::Array> listChoices() const override { return displayChoices(); }
    int64_t listStyleForChoice(const KPChoice&) const override { return m_style; }
    int64_t listPresentation() const override { return m_presentation; }
    bool listSingleSelection() const override { return m_singeSelection; }
    bool listMandatory() const override { return mandatory(); }

private:
    void sortDynamicChoices(KPRuntimeActionContext&);
    // Names and icons of the dynamic items from the actions their values name.
    void nameActionChoices();
    Orvex::RefPtr<Orvex::Array> filterDynamicChoices(KPRuntimeActionContext&, Orvex::Array& choices) const;

    bool m_dynamic { false };
    Orvex::String m_dynamicSource;
    Orvex::String m_dynamicNameProp;
    Orvex::String m_dynamicValueProp;
    Orvex::String m_dynamicDefault;
    Orvex::String m_dynamicFilter;
    Orvex::String m_dynamicSortBy;
    Orvex::String m_dynamicFolderCondition;
    bool m_dynamicAlwaysPrompt { false };
    int64_t m_dynamicSort { Unsorted };
    bool m_singeSelection { false };
    bool m_trackUsage { false };
    int64_t m_style { 0 };
    int64_t m_presentation { 0 };
    int32_t m_defaultChoiceIndex { 0 };
    Orvex::String m_noChoicesMessage;
    Orvex::RefPtr<Orvex::Array> m_choices;

    // Run time.
    Orvex::RefPtr<Orvex::Array> m_dynamicChoices;
    Orvex::RefPtr<KPChoiceListController> m_list;
};
