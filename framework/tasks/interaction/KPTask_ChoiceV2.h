#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "forms/KPFormDelegate.h"
#include "tasks/interaction/KPChoiceListController.h"
#include "ui/SearchBar.h"
#include <vector>

namespace Orvex {
class Array;
class TableView;
}
class KPChoice;
class KPDataDescriptor;
class KPTaskPrompt;

// Choice: offers items (stored with the task, or built at run time from its input) and writes the picked
// values. Asks in the task prompt's list, as buttons, in an alert or an action sheet, or, inside a Form, as
// a picker, segments or an embedded list; asks nobody when the selection variable already names an item.
class KPTask_ChoiceV2 : public KPTask,
                        public KPTaskPromptDelegate,
                        public KPFormDelegate,
                        public KPChoiceListSource,
                        public Orvex::SearchBarDelegate {
    ORVEX_OBJECT(KPTask_ChoiceV2, KPTask)
public:
    enum Style : int64_t { Basic = 0, SubTitle = 1, RightTitle = 2, Auto = 3 };
    enum Presentation : int64_t {
        List = 0,
        Buttons = 1,
        Files = 2,
        Alert = 4,
        ActionSheet = 5,
        Picker = 6,
        SegmentedControl = 7,
        EmbeddedList = 8,
    };

    KPTask_ChoiceV2();
    ~KPTask_ChoiceV2() override;
    static Orvex::RefPtr<KPTask_ChoiceV2> choiceWithItems(Orvex::RefPtr<Orvex::Array> items);

    const Orvex::String& selectionIn() const { return m_selectionIn; }
    void setSelectionIn(Orvex::String value) { setField<&KPTask_ChoiceV2::m_selectionIn>(std::move(value)); }
    bool singeSelection() const { return m_singeSelection; }
    void setSingeSelection(bool value) { setField<&KPTask_ChoiceV2::m_singeSelection>(value); }
    bool trackUsage() const { return m_trackUsage; }
    void setTrackUsage(bool value) { setField<&KPTask_ChoiceV2::m_trackUsage>(value); }
    int64_t style() const { return m_style; }
    void setStyle(int64_t value) { setField<&KPTask_ChoiceV2::m_style>(value); }
    int64_t presentation() const { return m_presentation; }
    void setPresentation(int64_t value) { setField<&KPTask_ChoiceV2::m_presentation>(value); }
    const Orvex::String& nameProperty() const { return m_nameProperty; }
    void setNameProperty(Orvex::String value) { setField<&KPTask_ChoiceV2::m_nameProperty>(std::move(value)); }
    const Orvex::String& folderCondition() const { return m_folderCondition; }
    void setFolderCondition(Orvex::String value) { setField<&KPTask_ChoiceV2::m_folderCondition>(std::move(value)); }
    const Orvex::String& message() const { return m_message; }
    void setMessage(Orvex::String value) { setField<&KPTask_ChoiceV2::m_message>(std::move(value)); }
    bool needAddSwitchToHandleSelection() const { return m_needAddSwitchToHandleSelection; }
    void setNeedAddSwitchToHandleSelection(bool value) { setField<&KPTask_ChoiceV2::m_needAddSwitchToHandleSelection>(value); }
    int64_t dataType() const { return m_dataType; }
    void setDataType(int64_t value) { setField<&KPTask_ChoiceV2::m_dataType>(value); }
    bool hideCancelButton() const { return m_hideCancelButton; }
    void setHideCancelButton(bool value) { setField<&KPTask_ChoiceV2::m_hideCancelButton>(value); }
    bool allowSearch() const { return m_allowSearch; }
    void setAllowSearch(bool value) { setField<&KPTask_ChoiceV2::m_allowSearch>(value); }
    const Orvex::String& searchText() const { return m_searchText; }
    void setSearchText(Orvex::String value) { setField<&KPTask_ChoiceV2::m_searchText>(std::move(value)); }
    // KPChoice items; never null.
    Orvex::RefPtr<Orvex::Array> items() const;
    void setItems(Orvex::RefPtr<Orvex::Array>);
    bool hasStaticItems() const;

    // The items shown and matched: copies of the static items with their names expanded, else the
    // dynamic items that pass the search filter.
    Orvex::RefPtr<Orvex::Array> displayChoices() const;
    // Builds the dynamic items from the input and filters them with the search text.
    void prepareDynamicChoices(const Orvex::String& searchText);
    // Dynamic items whose titles hold every word of the text, else any of them; all for an empty text.
    Orvex::RefPtr<Orvex::Array> filterDynamicChoices(const Orvex::String& searchText) const;
    Orvex::RefPtr<KPChoice> choiceForValue(const Orvex::Value& element);

    int32_t choiceIndexForValue(const Orvex::Value&) const;
    int32_t choiceIndexForName(const Orvex::String&) const;
    int32_t choiceIndexForValueOrName(const Orvex::Value&) const;
    // Positions of the items a selection value names; the first default static item when none.
    std::vector<int32_t> selectionIndicesForValue(const Orvex::Value&) const;
    void setValueForVariableForChoiceIndices(const std::vector<int32_t>&);
    void setValueForVariableForSelection(const Orvex::Array&);
    void setValueForOutVariable(const Orvex::Value&) override;
    // A KPChoice as the value it hands on: its value, else its display name; arrays element by element.
    static Orvex::Value valueForOut(const Orvex::Value&);
    bool singeSelectionForPresentation() const { return m_singeSelection || m_presentation != EmbeddedList; }
    // The search text of the current run, expanded once at its start.
    const Orvex::String& runSearchText() const { return m_runSearchText; }

    void initializeNewTask(int64_t tasksType) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;
    Orvex::RefPtr<Orvex::Array> listCases() const override;
    Orvex::RefPtr<Orvex::Array> listCaseNames() const override;
    bool updateOrCreateRelatedTasks() override;

    // Form membership.
    Orvex::RefPtr<Orvex::Array> formPropertyDescriptorGroupsForContext(KPActionContext&) override;
    void setupForm(KPForm&, KPActionContext&) override;
    void formCancelled(KPForm&) override;
    void formCommitted(KPForm&, KPActionContext&) override;
    Orvex::String fieldKey() const;

    // The list card, the alert and the action sheet (KPTask_ChoiceV2Prompt.cpp).
    KPTaskResult presentChoice(KPRuntimeActionContext&, const Orvex::Value& parent);
    bool canClose(KPTaskPrompt&) override;
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptWillAppear(KPTaskPrompt&) override;
    void colorAppearanceChanged(KPTaskPrompt&) override;
    void searchBarTextDidChange(Orvex::SearchBar&, const Orvex::String&) override;
    // The list of the open card.
    Orvex::RefPtr<Orvex::TableView> tableView() const;

    Orvex::RefPtr<Orvex::Array> listChoices() const override { return displayChoices(); }
    int64_t listStyleForChoice(const KPChoice&) const override;
    int64_t listPresentation() const override { return m_presentation; }
    bool listSingleSelection() const override { return m_singeSelection; }
    bool listMandatory() const override { return mandatory(); }

protected:
    // The static items' titles tagged as text and joined by "|", else the tagged input variable.
    Orvex::String itemsMarkup() const;

private:
    KPTaskResult presentAlertController(KPRuntimeActionContext&, bool actionSheet, const Orvex::Value& parent);
    void showFetchError(const Orvex::String& description);
    void readSelection(std::vector<int32_t>& indices);

    Orvex::String m_selectionIn;
    bool m_singeSelection { false };
    bool m_trackUsage { false };
    int64_t m_style { Basic };
    int64_t m_presentation { List };
    Orvex::String m_nameProperty;
    Orvex::String m_folderCondition;
    Orvex::String m_message;
    bool m_needAddSwitchToHandleSelection { false };
    int64_t m_dataType { 0 };
    bool m_hideCancelButton { false };
    bool m_allowSearch { false };
    Orvex::String m_searchText;
    Orvex::RefPtr<Orvex::Array> m_items;

    // Run time.
    Orvex::String m_runSearchText;
    Orvex::RefPtr<Orvex::Array> m_dynamicChoices;
    Orvex::RefPtr<Orvex::Array> m_filteredChoices;
    Orvex::RefPtr<KPDataDescriptor> m_dataDescriptor;
    Orvex::RefPtr<KPChoiceListController> m_list;
    Orvex::RefPtr<Orvex::SearchBar> m_searchBar;
    bool m_inVariableType { false };
    // The selection named an item and nobody is asked: the form has no field for the task.
    bool m_answeredOutsideForm { false };
    std::vector<int32_t> m_answeredIndices;
};
