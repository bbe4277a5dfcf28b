/*
 * Joins three roles in one object: the form that KPTableViewEditor runs, and the data source and
 * the delegate of its table. An opener makes an editor with newInstance, sets the pair, the
 * titles, the delegate and the new flag before showing it, and can read the pair from namedValue()
 * when the delegate hears the end. The two tags tie the text components to the keyboard types
 * given to the form base.
 */
#pragma once

#include "viewers/KPCloseReport.h"
#include "viewers/KPNamedValueEditorDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "forms/KPTableViewEditor.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

class KPLayoutTableViewCell;
class KPNamedValue;
namespace Orvex {
class BarButtonItem;
class Label;
class TextField;
class TextView;
}

// Edits one name = value pair ("namedValueEditor"): a variable and its initial value, an argument, an
// entry of a named-value list. The owner names the fields, checks them and chooses their keyboard bars.
// A new pair gets Cancel and Add; an existing one is saved by going back. The owner hears one report per
// close, and YES only for a pair that passed its checks.
class KPNamedValueEditor final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPNamedValueEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "namedValueEditor";
    static Orvex::RefPtr<KPNamedValueEditor> newInstance();

    // The tags set on the two text components; prepareTextFieldTags and the keyboard types must
    // use the same numbers.
    static constexpr int64_t nameTag = 1;
    static constexpr int64_t valueTag = 2;

    KPNamedValueEditor();
    ~KPNamedValueEditor() override;

    const Orvex::String& tag() const { return m_tag; }
    void setTag(const Orvex::String& tag) { m_tag = tag; }
    const Orvex::String& nameTitle() const { return m_nameTitle; }
    void setNameTitle(const Orvex::String&);
    const Orvex::String& valueTitle() const { return m_valueTitle; }
    void setValueTitle(const Orvex::String&);
    Orvex::String namePrompt();
    void setNamePrompt(const Orvex::String&);
    Orvex::String valuePrompt();
    void setValuePrompt(const Orvex::String&);
    bool valueEditable();
    void setValueEditable(bool);
    const Orvex::RefPtr<KPNamedValue>& namedValue() const { return m_namedValue; }
    // Set it before the first appearance: toForm copies the pair into the fields once. Null stands
    // for a pair yet to be made, which fromForm then creates.
    void setNamedValue(Orvex::RefPtr<KPNamedValue> value) { m_namedValue = std::move(value); }
    KPNamedValueEditorDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPNamedValueEditorDelegate*);
    bool isNew() const { return m_isNew; }
    void setIsNew(bool flag) { m_isNew = flag; }
    bool hideValue() const { return m_hideValue; }
    // Drops the second row alone: the value's text is still checked and saved.
    void setHideValue(bool flag) { m_hideValue = flag; }

    Orvex::TextField& edtName();
    Orvex::TextView& edtValue();
    Orvex::Label& lblName();
    Orvex::Label& lblValue();
    // Null until the first viewWillAppear.
    Orvex::BarButtonItem* helpButton() const { return m_helpButton.get(); }

    bool canShowHelp();
    void showHelp();
    void doSave();
    void doCancel();
    void cancel();

    void toForm() override;
    void fromForm() override;
    bool canClose() override;
    std::vector<int64_t> prepareTextFieldTags() override { return { nameTag, valueTag }; }
    KeyboardTypes prepareTextComponentKeyboardTypes() override;
    bool allowSwitchKeyboardType(Orvex::View&) override;
    std::vector<Orvex::String> listVariables(Orvex::View&) override;
    std::vector<Orvex::String> variableProperties(const Orvex::String& expression, Orvex::String* returnVariable,
        Orvex::RefPtr<KPVariableClass>* returnVariableType) override;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_hideValue ? 1 : 2; }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    // Rows can't be selected; touches are for the fields in them.
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { return std::nullopt; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void makeControls();
    // Whether the owner's checks accept the fields; `alert` shows the refusal.
    bool checkFields(bool alert);
    void finish(bool saved);
    void popThen(bool saved);

    Orvex::String m_tag;
    Orvex::String m_nameTitle;
    Orvex::String m_valueTitle;
    Orvex::RefPtr<KPNamedValue> m_namedValue;
    KPStrongDelegate<KPNamedValueEditorDelegate> m_delegate;
    bool m_isNew { false };
    bool m_hideValue { false };
    // Set by the first toForm, so that later appearances keep what was typed.
    bool m_filled { false };
    // Tells a real close from being covered by another screen, and is reset at each appearance.
    KPCloseReport m_closeReport;
    // The four controls are made once in makeControls and are non-null from then on; the accessors
    // dereference them without a test.
    Orvex::RefPtr<Orvex::Label> m_nameLabel;
    Orvex::RefPtr<Orvex::Label> m_valueLabel;
    Orvex::RefPtr<Orvex::TextField> m_nameField;
    Orvex::RefPtr<Orvex::TextView> m_valueView;
    // Built on the first request for the row and reused, since each cell holds the one label and
    // field of its row.
    Orvex::RefPtr<KPLayoutTableViewCell> m_nameCell;
    Orvex::RefPtr<KPLayoutTableViewCell> m_valueCell;
    Orvex::RefPtr<Orvex::BarButtonItem> m_helpButton;
};
