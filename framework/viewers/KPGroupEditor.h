#pragma once

#include "viewers/KPCloseReport.h"
#include "viewers/KPChooserViewDelegate.h"
#include "viewers/KPGroupEditorDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "forms/KPTableViewEditor.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "ui/TokenFieldDelegate.h"

class KPGroup;
class KPLayoutTableViewCell;
namespace Orvex {
class Button;
class TextField;
class TokenField;
}

// Creates, edits or shows a contact group ("groupEditor"): a name and recipient items, each a token
// (a name followed by the address in angle brackets), typed with ";" between them or picked from the
// contacts. A new group has Cancel and Save; an existing one is saved by leaving it with changes.
class KPGroupEditor final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public Orvex::TokenFieldDelegate
    , public KPChooserViewDelegate {
    ORVEX_OBJECT(KPGroupEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "groupEditor";
    static Orvex::RefPtr<KPGroupEditor> newInstance();
    static constexpr int64_t itemsTag = 11;
    static constexpr int64_t nameTag = 10;

    // "name<address>", the name without the characters that delimit items ("<", ">", ";"): a picked
    // contact's name must not split or end the item.
    static Orvex::String recipientItem(const Orvex::String& name, const Orvex::String& address);

    KPGroupEditor();
    ~KPGroupEditor() override;

    KPGroupEditorDelegate* groupEditorDelegate() const { return m_delegate.get(); }
    void setGroupEditorDelegate(KPGroupEditorDelegate* delegate) { m_delegate.set(delegate); }
    const Orvex::RefPtr<KPGroup>& group() const { return m_group; }
    // Also titles the screen; set `readOnly` first.
    void setGroup(Orvex::RefPtr<KPGroup>);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool flag) { m_readOnly = flag; }

    Orvex::TextField& edtName();
    Orvex::TokenField& edtItems();
    Orvex::Button& btnAdd();

    // Typed text becomes tokens; answers whether Return may go on.
    bool addNewTokens(bool reloadData);
    void addToken(const Orvex::String& item);
    void contactPropertyChosen(const Orvex::String& item, int64_t tag);
    void doAdd();
    void doSave();
    void doCancel();
    void cancel();

    void toForm() override;
    void fromForm() override;
    bool canClose() override;
    void close() override;
    std::vector<int64_t> prepareTextFieldTags() override { return { nameTag, itemsTag }; }
    KeyboardTypes prepareTextComponentKeyboardTypes() override { return { { nameTag, 0 }, { itemsTag, 2 } }; }
    bool shouldReturn(Orvex::TextField&) override;
    void didEndEditing(Orvex::TextField&) override;

    // Token field
    std::optional<Orvex::Token> tokenForText(Orvex::TokenField&, const Orvex::String&) override;
    void didAddToken(Orvex::TokenField&, const Orvex::Token&) override;
    void didRemoveToken(Orvex::TokenField&, const Orvex::Token&) override;

    // The contacts chooser.
    Orvex::String itemName(const Orvex::Value&, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }
    void itemSelected(const Orvex::Value&, KPChooserView&) override;

    size_t numberOfSections(Orvex::TableView&) override { return 2; }
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return 1; }
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { return std::nullopt; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void tokensChanged();
    void finish(bool saved);
    void popThen(bool saved);
    std::vector<Orvex::String> items() const;

    KPStrongDelegate<KPGroupEditorDelegate> m_delegate;
    Orvex::RefPtr<KPGroup> m_group;
    bool m_readOnly { false };
    bool m_ignoreTokenEvents { false };
    bool m_formFilled { false };
    KPCloseReport m_closeReport;
    double m_itemsHeight { 0 };
    Orvex::RefPtr<Orvex::TextField> m_nameField;
    Orvex::RefPtr<Orvex::TokenField> m_itemsField;
    Orvex::RefPtr<Orvex::Button> m_addButton;
    Orvex::RefPtr<KPLayoutTableViewCell> m_nameCell;
    Orvex::RefPtr<KPLayoutTableViewCell> m_itemsCell;
};
