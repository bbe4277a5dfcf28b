#pragma once

#include "viewers/KPCloseReport.h"
#include "viewers/KPChooserViewDelegate.h"
#include "viewers/KPDataDescriptorDelegate.h"
#include "viewers/KPListEditorDelegate.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "forms/KPTableViewEditor.h"
#include "runtime/WeakPtr.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <map>
#include <unordered_map>
#include <vector>

class KPDataDescriptor;
class KPPropertyEditor_ChoiceModel;
namespace Orvex {
class BarButtonItem;
class Image;
}

// The screen that shows and edits a list of typed values ("listEditor"). It never knows the element
// type: each element is shown, made, edited and previewed by the presenter of its data type, which the
// editor keeps per type and serves as delegate. A choice model restricts what can be added. The owner
// hears of the edit through `KPListEditorDelegate`, and of the close exactly once.
class KPListEditor : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public KPDataDescriptorDelegate
    , public KPChooserViewDelegate {
    ORVEX_OBJECT(KPListEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "listEditor";
    static Orvex::RefPtr<KPListEditor> newInstance();
    // A configured editor: the type's presenter made, the title split at "|" into title and prompt, a deep
    // copy of the list, and a done button when a title is given for it.
    static Orvex::RefPtr<KPListEditor> newInstance(Orvex::RefPtr<KPListEditor> editor, const Orvex::Value& list, int64_t dataType,
        const Orvex::String& title, KPListEditorDelegate*, bool rightDetail, const Orvex::String& doneButtonTitle);
    static Orvex::RefPtr<KPListEditor> newInstance(const Orvex::Value& list, int64_t dataType, const Orvex::String& title,
        KPListEditorDelegate*, bool rightDetail, const Orvex::String& doneButtonTitle);
    // The same, shown: pushed on the parent's navigation, or presented in a navigation of its own.
    static Orvex::RefPtr<KPListEditor> editList(const Orvex::Value& list, int64_t dataType, const Orvex::String& title,
        KPListEditorDelegate*, bool rightDetail, Orvex::ViewController* parent, bool presentModal,
        const Orvex::String& doneButtonTitle);
    // Pushed on the parent's navigation unless `presentModal`, else presented in a navigation of its own
    // (the host's root stands in for a missing parent).
    static void show(const Orvex::RefPtr<KPListEditor>&, Orvex::ViewController* parent);
    // Clones of the elements that can be cloned, copies of those that can be copied, else the elements.
    static Orvex::RefPtr<Orvex::Array> deepClone(const Orvex::Array*);

    KPListEditor();
    ~KPListEditor() override;

    const Orvex::String& tag() const { return m_tag; }
    void setTag(const Orvex::String& tag) { m_tag = tag; }
    Orvex::RefPtr<Orvex::Array> list();
    void setList(const Orvex::Array*);
    // Held weakly.
    KPListEditorDelegate* delegate() const;
    void setDelegate(KPListEditorDelegate*);
    // Keeps an object delegate alive as long as the editor: for an owner that nothing else holds while
    // the editor is shown (a reused form row).
    void retainDelegate() { m_delegateKeeper = m_delegateObject.strongRef(); }
    bool rightDetail() const { return m_rightDetail; }
    void setRightDetail(bool flag) { m_rightDetail = flag; }
    bool showDetail() const { return m_showDetail; }
    void setShowDetail(bool flag) { m_showDetail = flag; }
    bool presentModal() const { return m_presentModal; }
    void setPresentModal(bool flag) { m_presentModal = flag; }
    int64_t dataType() const { return m_dataType; }
    void setDataType(int64_t type) { m_dataType = type; }
    const Orvex::String& dataTypeName() const { return m_dataTypeName; }
    void setDataTypeName(const Orvex::String&);
    const Orvex::RefPtr<KPPropertyEditor_ChoiceModel>& choiceModel() const { return m_choiceModel; }
    void setChoiceModel(Orvex::RefPtr<KPPropertyEditor_ChoiceModel>);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool flag) { m_readOnly = flag; }
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool flag) { m_embedded = flag; }
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool flag) { m_mandatory = flag; }
    const Orvex::RefPtr<Orvex::Array>& accessGranted() const { return m_accessGranted; }
    void setAccessGranted(Orvex::RefPtr<Orvex::Array>);
    Orvex::RefPtr<Orvex::Array> selectedItems();
    void setDirty(bool) override;

    Orvex::BarButtonItem* btnAdd() const { return m_btnAdd.get(); }
    Orvex::BarButtonItem* btnEdit() const { return m_btnEdit.get(); }

    // Presenters, one per data type, made on first use with the editor as delegate.
    Orvex::RefPtr<KPDataDescriptor> dataDescriptorForType(int64_t type);
    void registerDataDescriptor(Orvex::RefPtr<KPDataDescriptor>, int64_t type);
    Orvex::RefPtr<KPDataDescriptor> dataDescriptorForData(const Orvex::Value&);

    // What subclasses change.
    virtual Orvex::Value dataAtIndexPath(Orvex::IndexPath);
    virtual Orvex::String titleForData(const Orvex::Value&, const Orvex::String& alias, KPDataDescriptor&);
    virtual Orvex::String subTitleForData(const Orvex::Value&, const Orvex::String& alias, KPDataDescriptor&);
    virtual bool optimizeTitles() { return true; }
    virtual Orvex::String aliasForKey(const Orvex::Value& key) { return key.isNil() ? Orvex::String() : key.description(); }
    virtual bool canBeFavorite(Orvex::IndexPath) { return false; }
    virtual bool isFavorite(Orvex::IndexPath) { return false; }
    virtual void setFavorite(Orvex::IndexPath, bool) { }
    virtual bool canPreviewData(Orvex::IndexPath);
    virtual bool canEditData(Orvex::IndexPath);
    virtual void editData(Orvex::IndexPath);
    virtual void previewData(Orvex::IndexPath);
    virtual void addNewElement();
    virtual bool canAddElement(const Orvex::Value&, KPDataDescriptor&);
    virtual bool addElement(const Orvex::Value&, KPDataDescriptor&, bool showAlreadyExistsMessage);
    virtual void deleteData(Orvex::IndexPath);
    void deleteDataImpl(Orvex::IndexPath);
    void removeElement(const Orvex::Value&);
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&);
    // The row's title, detail and accessory as shown.
    struct RowText {
        Orvex::String title;
        Orvex::String detail;
    };
    RowText rowText(Orvex::IndexPath);

    void doCancel();
    void doDone();
    void doAdd() { addNewElement(); }
    void doToggleEdit();
    void setEditing(bool editing);
    // Done asks with `save` YES: a mandatory empty list is refused.
    void close(bool save);
    void dataDescriptorDataCreated(KPDataDescriptor&, const Orvex::Value&, bool showAlreadyExistsMessage);

    // KPDataDescriptorDelegate
    Orvex::RefPtr<Orvex::Array> listData() const override { return m_list; }
    void dataDescriptorDataCreated(KPDataDescriptor&, const Orvex::Value&) override;
    void dataDescriptorEditFinished(KPDataDescriptor&, const Orvex::Value&, uint64_t index, bool success) override;
    void dataDescriptorEditWillStart(KPDataDescriptor&, const Orvex::Value&, Orvex::ViewController&) override;

    // KPChooserViewDelegate, while adding through the choice model.
    Orvex::String itemName(const Orvex::Value&, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }
    void itemSelected(const Orvex::Value&, KPChooserView&) override;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    bool canEditRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void commitEditingStyle(Orvex::TableView&, EditingStyle, Orvex::IndexPath) override;
    bool canMoveRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void moveRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath, Orvex::IndexPath) override;
    Orvex::IndexPath targetIndexPathForMove(Orvex::TableView&, Orvex::IndexPath, Orvex::IndexPath proposed) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> trailingSwipeActionsForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;
    void updateAddButton();
    void reloadTable();
    // Reports the close to the delegate, once.
    void finish(bool saved);

    // The swipe actions every editable row has: "Delete" and "Edit".
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> deleteAndEditActions(Orvex::IndexPath);

private:
    // No when a choice model is set; else what the presenter of the row's value answers.
    bool presenterAllows(Orvex::IndexPath, bool (KPDataDescriptor::*)(const Orvex::Value&, const Orvex::Array*));
    void closeImpl(bool save);
    void takeThumbnail(const Orvex::Value&);
    void takeThumbnailImpl();
    std::optional<size_t> rowOfValue(const Orvex::Value&) const;

    Orvex::String m_tag;
    Orvex::RefPtr<Orvex::Array> m_list;
    KPListEditorDelegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
    bool m_delegateIsObject { false };
    Orvex::RefPtr<Orvex::Object> m_delegateKeeper;
    bool m_rightDetail { false };
    bool m_showDetail { true };
    bool m_presentModal { false };
    int64_t m_dataType { 0 };
    Orvex::String m_dataTypeName;
    Orvex::RefPtr<KPPropertyEditor_ChoiceModel> m_choiceModel;
    bool m_readOnly { false };
    bool m_embedded { false };
    bool m_mandatory { false };
    Orvex::RefPtr<Orvex::Array> m_accessGranted;
    Orvex::RefPtr<Orvex::Array> m_selectedItems;
    std::map<int64_t, Orvex::RefPtr<KPDataDescriptor>> m_presenters;
    std::unordered_map<size_t, Orvex::RefPtr<Orvex::Image>> m_thumbnails;
    std::vector<Orvex::Value> m_thumbnailQueue;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnAdd;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnEdit;
    KPCloseReport m_closeReport;
};
