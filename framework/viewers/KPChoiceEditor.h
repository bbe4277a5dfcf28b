#pragma once

#include "viewers/KPCloseReport.h"
#include "viewers/KPActionIconEditorDelegate.h"
#include "viewers/KPChoiceEditorDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "forms/KPTableViewEditor.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <optional>

class KPChoice;
class KPLayoutTableViewCell;
namespace Orvex {
class Button;
class ImageView;
class Label;
class Switch;
class TextField;
}

// Creates or edits one item of a choice list ("choiceEditor"): name, value, whether it is the default,
// and an icon. A new item has Cancel, Save and Save-and-add (several items in a row); an existing one is
// saved by leaving it with changes.
class KPChoiceEditor final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public KPActionIconEditorDelegate {
    ORVEX_OBJECT(KPChoiceEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "choiceEditor";
    static constexpr int64_t nameTag = 1;
    static constexpr int64_t valueTag = 2;
    static Orvex::RefPtr<KPChoiceEditor> newInstance();
    // Loads the editor with a clone of the choice and pushes it on the parent's navigation (the host's
    // root without a parent).
    static Orvex::RefPtr<KPChoiceEditor> editChoice(Orvex::RefPtr<KPChoice>, KPChoiceEditorDelegate*, Orvex::ViewController* parent,
        int32_t choiceIndex);

    KPChoiceEditor();
    ~KPChoiceEditor() override;

    KPChoiceEditorDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPChoiceEditorDelegate* delegate) { m_delegate.set(delegate); }
    const Orvex::RefPtr<KPChoice>& choice() const { return m_choice; }
    // Keeps a clone; the form is filled again when shown.
    void setChoice(const Orvex::RefPtr<KPChoice>&);
    int32_t choiceIndex() const { return m_choiceIndex; }
    void setChoiceIndex(int32_t index) { m_choiceIndex = index; }
    // The default choice index of the task that owns the list; none without a task.
    std::optional<int32_t> taskDefaultChoiceIndex() const { return m_taskDefaultChoiceIndex; }
    void setTaskDefaultChoiceIndex(std::optional<int32_t> index) { m_taskDefaultChoiceIndex = index; }

    Orvex::TextField& edtName();
    Orvex::TextField& edtValue();
    Orvex::Switch& chkDefault();
    Orvex::Button& btnSaveAndAdd();
    Orvex::Button& btnAddAndRemoveIcon();
    Orvex::ImageView& iconView();
    Orvex::Label& lblIcon();

    void defaultChanged();
    void doAddAndRemoveIcon();
    void doSave();
    void doSaveAndAdd();
    void doCancel();
    void cancel();

    void toForm() override;
    void fromForm() override;
    bool canClose() override;
    void close() override;
    std::vector<int64_t> prepareTextFieldTags() override { return { nameTag, valueTag }; }
    bool shouldReturn(Orvex::TextField&) override;

    void actionIconEditorFinished(KPActionIconEditor&, bool saved) override;

    size_t numberOfSections(Orvex::TableView&) override { return 2; }
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    void showIcon();
    void openIconEditor();
    void finish(bool success);
    void popThen(double duration, bool success);

    KPStrongDelegate<KPChoiceEditorDelegate> m_delegate;
    Orvex::RefPtr<KPChoice> m_choice;
    int32_t m_choiceIndex { -1 };
    std::optional<int32_t> m_taskDefaultChoiceIndex;
    bool m_formDue { true };
    KPCloseReport m_closeReport;
    Orvex::RefPtr<Orvex::TextField> m_nameField;
    Orvex::RefPtr<Orvex::TextField> m_valueField;
    Orvex::RefPtr<Orvex::Switch> m_defaultSwitch;
    Orvex::RefPtr<Orvex::Button> m_saveAndAddButton;
    Orvex::RefPtr<Orvex::Button> m_iconButton;
    Orvex::RefPtr<Orvex::ImageView> m_iconView;
    Orvex::RefPtr<Orvex::Label> m_iconLabel;
    std::vector<Orvex::RefPtr<KPLayoutTableViewCell>> m_cells;
};
