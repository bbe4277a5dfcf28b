/*
 * Edits a list of values in a table, leaving everything that depends on an element's type to
 * presenters (KPDataDescriptor). Presenters are made on demand, kept by type in m_presenters, and
 * report back to the editor as their delegate. Changes go to the editor's own copy of the list,
 * set the dirty flag and are announced to the KPListEditorDelegate. Closing by Done, Cancel or
 * Back ends in finish, which reports the result and drops the presenters. Icon thumbnails are
 * drawn one at a time on the main loop and cached by value hash.
 */
#include "viewers/KPListEditor.h"

#include "viewers/KPChooserView.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPIconThumbnail.h"
#include "viewers/KPListEditorCell.h"
#include "engine/KPUtilityStoryboard.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPNavigationController.h"
#include "services/KPOrvexSupport.h"
#include "services/KPScreenCalls.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "runtime/Color.h"
#include "ui/ContextualAction.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "ui/ViewAnimation.h"
#include "model/KPSerializable.h"
#include "text/AttributedString.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPViewerScreens.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPListEditor)

namespace {

constexpr Size listThumbnailSize { 36, 36 };

RefPtr<Image> favoriteImage(const char* name)
{
    RefPtr<Image> image = KPBundleImage::named(name);
    return image ? UIImageExtended::resizeImageToFitSize(image, { 14, 14 }, 1) : nullptr;
}

} // namespace

RefPtr<KPListEditor> KPListEditor::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPListEditor>();
}

// Sets up an existing editor, so a subclass instance can be passed in. A data type of 0 means a
// mixed list, in which each element's own type picks its presenter.
RefPtr<KPListEditor> KPListEditor::newInstance(RefPtr<KPListEditor> editor, const Value& list, int64_t dataType, const String& title,
    KPListEditorDelegate* delegate, bool rightDetail, const String& doneButtonTitle)
{
    editor->setDataType(dataType);
    if (dataType != 0) {
        // The result is not needed here. The call puts the presenter into m_presenters, where
        // updateAddButton looks without creating one.
        editor->dataDescriptorForType(dataType);
        editor->updateAddButton();
    }
    editor->setRightDetail(rightDetail);
    // "Photos|Pick one" gives the title "Photos" and the prompt "Pick one"; further parts are
    // ignored.
    std::vector<String> parts = title.split("|");
    editor->setTitle(parts.empty() ? title : parts[0]);
    if (parts.size() > 1)
        editor->navigationItem().setPrompt(parts[1]);
    // The temporary clone lives until the end of this statement, long enough for setList to take
    // its own copy. A value that is not an array gives an empty list.
    editor->setList(deepClone(list.asArray()).get());
    editor->setDelegate(delegate);
    if (!doneButtonTitle.isEmpty()) {
        auto done = BarButtonItem::withTitle(doneButtonTitle, BarButtonItem::Style::Done, KPScreenCalls::senderAction(*editor, &KPListEditor::doDone));
        done->setAccessibilityIdentifier("done");
        editor->navigationItem().setRightBarButtonItem(done);
    }
    return editor;
}

RefPtr<KPListEditor> KPListEditor::newInstance(const Value& list, int64_t dataType, const String& title, KPListEditorDelegate* delegate,
    bool rightDetail, const String& doneButtonTitle)
{
    return newInstance(newInstance(), list, dataType, title, delegate, rightDetail, doneButtonTitle);
}

RefPtr<KPListEditor> KPListEditor::editList(const Value& list, int64_t dataType, const String& title, KPListEditorDelegate* delegate,
    bool rightDetail, ViewController* parent, bool presentModal, const String& doneButtonTitle)
{
    auto editor = newInstance(list, dataType, title, delegate, rightDetail, doneButtonTitle);
    editor->setPresentModal(presentModal);
    show(editor, parent);
    return editor;
}

// Pushes onto the host's navigation stack when there is one and the editor was not asked to be
// modal. Without a parent, the root view controller is the host.
void KPListEditor::show(const RefPtr<KPListEditor>& editor, ViewController* parent)
{
    RefPtr<ViewController> host(parent);
    if (!host)
        host = KPOrvexSupport::orvexSupport()->rootViewController();
    RefPtr<NavigationController> navigation = host ? host->navigationController() : nullptr;
    if (!editor->presentModal() && navigation) {
        navigation->pushViewController(editor, true);
        return;
    }
    // Nothing to push on: a navigation of its own, closed by dismissing it.
    editor->setPresentModal(true);
    KPNavigationController::presentViewController(editor, host, true);
}

// Copies one level with care for what can be edited: cloneable objects are cloned, nested arrays
// are copied, and other elements are appended as they are. A null list gives an empty array.
RefPtr<Array> KPListEditor::deepClone(const Array* list)
{
    auto copy = Array::create();
    for (size_t index = 0; list && index < list->count(); ++index) {
        Value element = list->at(index);
        if (auto* cloneable = dynamic_cast<KPCloneable*>(element.object())) {
            // A clone that comes back null falls through to the plain handling below, so the
            // element is not lost.
            if (RefPtr<Object> clone = cloneable->clone()) {
                copy->append(Value(clone));
                continue;
            }
        }
        if (Array* array = element.asArray())
            element = Value(array->copy());
        copy->append(element);
    }
    return copy;
}

KPListEditor::KPListEditor()
{
    // The buttons are made here rather than in viewDidLoad because updateAddButton and setEditing
    // may use them before or while the view loads.
    m_btnAdd = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Add, KPScreenCalls::senderAction(*this, &KPListEditor::doAdd));
    m_btnAdd->setAccessibilityIdentifier("btnAdd");
    m_btnEdit = BarButtonItem::withTitle("Edit", BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPListEditor::doToggleEdit));
    m_btnEdit->setAccessibilityIdentifier("btnEdit");
}

KPListEditor::~KPListEditor() = default;

// Created on first use, so callers can use the result without a null check.
RefPtr<Array> KPListEditor::list()
{
    if (!m_list)
        m_list = Array::create();
    return m_list;
}

void KPListEditor::setList(const Array* list)
{
    // The editor works on a mutable copy; replacing the list does not set the dirty flag.
    m_list = list ? list->mutableCopy() : Array::create();
    reloadTable();
}

// For a delegate that is also an Object, the raw pointer is withheld once m_delegateObject reads
// null, so a delegate that has gone is not called. Other delegates cannot be tracked this way and
// must be cleared or outlive the editor. Calls to the delegate go through here rather than through
// m_delegate.
KPListEditorDelegate* KPListEditor::delegate() const
{
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void KPListEditor::setDelegate(KPListEditorDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateKeeper = nullptr;
    auto* object = dynamic_cast<Object*>(delegate);
    m_delegateIsObject = object;
    m_delegateObject = object;
}

void KPListEditor::setChoiceModel(RefPtr<KPPropertyEditor_ChoiceModel> model)
{
    m_choiceModel = std::move(model);
}

// The name is stored for presenters made later and passed on to those already made. An empty name
// leaves the existing presenters as they are.
void KPListEditor::setDataTypeName(const String& name)
{
    m_dataTypeName = name;
    if (name.isEmpty())
        return;
    for (auto& [type, presenter] : m_presenters)
        presenter->setDataDescriptorTypeName(name);
}

void KPListEditor::setAccessGranted(RefPtr<Array> access)
{
    m_accessGranted = std::move(access);
    updateAddButton();
}

RefPtr<Array> KPListEditor::selectedItems()
{
    if (!m_selectedItems)
        m_selectedItems = Array::create();
    return m_selectedItems;
}

void KPListEditor::setDirty(bool flag)
{
    if (flag == dirty())
        return;
    // The base is updated first, so a delegate that asks dirty() during the call gets the new
    // state. Setting the same state again is not announced.
    KPTableViewEditor::setDirty(flag);
    if (auto* owner = delegate())
        owner->listEditorDirtyChanged(*this, flag);
}

// Returns the cached presenter or makes one, with this editor as its delegate. A type without a
// presenter gives null and is not cached, so the next call asks again.
RefPtr<KPDataDescriptor> KPListEditor::dataDescriptorForType(int64_t type)
{
    if (auto found = m_presenters.find(type); found != m_presenters.end())
        return found->second;
    auto presenter = KPDataDescriptor::obtainDataDescriptorForType(type);
    if (!presenter)
        return nullptr;
    presenter->setDelegate(this);
    if (!m_dataTypeName.isEmpty())
        presenter->setDataDescriptorTypeName(m_dataTypeName);
    registerDataDescriptor(presenter, type);
    return presenter;
}

void KPListEditor::registerDataDescriptor(RefPtr<KPDataDescriptor> presenter, int64_t type)
{
    m_presenters[type] = std::move(presenter);
}

// A fixed data type wins over the element's own type; the element is examined only when m_dataType
// is 0.
RefPtr<KPDataDescriptor> KPListEditor::dataDescriptorForData(const Value& element)
{
    return dataDescriptorForType(m_dataType != 0 ? m_dataType : KPDataDescriptor::dataDescriptorTypeForData(element));
}

void KPListEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    m_showDetail = true;
    selectedItems();
    auto& table = tableView();
    table.registerCell("elementCell", [] { return make<KPListEditorCell>(TableViewCell::Style::Subtitle, "elementCell"); });
    table.registerCell("elementCellRightDetail", [] { return make<KPListEditorCell>(TableViewCell::Style::Value1, "elementCellRightDetail"); });
    table.setDataSource(this);
    table.setDelegate(this);
    setToolbarItems({ m_btnEdit, BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}), m_btnAdd });
    // Cancel is added only where no left button has been set, so a caller's own button stays.
    if (navigationItem().leftBarButtonItems().empty()) {
        auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPListEditor::doCancel));
        cancel->setAccessibilityIdentifier("cancel");
        navigationItem().setLeftBarButtonItem(cancel);
    }
    updateAddButton();
}

void KPListEditor::viewWillAppear(bool animated)
{
    // The view (and what viewDidLoad sets up) before anything below changes it.
    view();
    KPTableViewEditor::viewWillAppear(animated);
    // The editor may be shown again after closing, and each showing needs its own closing report.
    m_closeReport.reset();
    if (auto* owner = delegate())
        owner->listEditorWillStart(*this);
    if (m_embedded)
        return;
    RefPtr<NavigationController> navigation = navigationController();
    if (navigation) {
        navigation->setToolbarHidden(m_readOnly, animated);
        // On a navigation stack, Back takes the place of Cancel and Done, including buttons set by
        // viewDidLoad or newInstance. Changes are then reported from viewDidDisappear.
        if (KPViewerScreens::isPushed(*this)) {
            navigationItem().setLeftBarButtonItems({});
            navigationItem().setRightBarButtonItems({});
            navigationItem().setHidesBackButton(false);
        } else {
            navigationItem().setHidesBackButton(true);
        }
    }
    updateAddButton();
}

void KPListEditor::viewDidAppear(bool animated)
{
    KPTableViewEditor::viewDidAppear(animated);
    if (auto* owner = delegate())
        owner->listEditorStarted(*this);
}

void KPListEditor::viewDidDisappear(bool animated)
{
    KPTableViewEditor::viewDidDisappear(animated);
    // Left with Back: the screen is off its navigation stack. A screen pushed over it leaves it there,
    // and Done or Cancel report for themselves.
    if (m_embedded || m_presentModal || !m_closeReport.leftByBack(*this))
        return;
    // Leaving a changed list with Back counts as saving, without a question. An unchanged list is
    // not reported from here.
    if (dirty())
        finish(true);
}

void KPListEditor::traitCollectionDidChange(InterfaceStyle previous)
{
    KPTableViewEditor::traitCollectionDidChange(previous);
    // Icons were rendered for the previous interface style, so they are dropped and drawn again as
    // the rows reload.
    m_thumbnails.clear();
    reloadTable();
}

void KPListEditor::reloadTable()
{
    if (isViewLoaded())
        tableView().reloadData();
}

// Adding needs a fixed data type whose presenter is already registered and can create data with
// the granted access. The presenter is only looked up, so this has to run again after one is
// registered or the access changes.
void KPListEditor::updateAddButton()
{
    if (!m_btnAdd)
        return;
    bool canAdd = false;
    if (m_dataType != 0) {
        auto found = m_presenters.find(m_dataType);
        canAdd = found != m_presenters.end() && found->second->canCreateData(m_accessGranted.get());
    }
    UIBarButtonItemExtended::setAltHidden(*m_btnAdd, !canAdd);
}

void KPListEditor::finish(bool saved)
{
    m_closeReport.report([&] {
        if (auto* owner = delegate())
            owner->listEditorFinished(*this, saved);
    });
    // The presenters keep their delegate, this editor: once it has ended they go, and are made again,
    // with their delegate, should the editor be shown again.
    m_presenters.clear();
}

void KPListEditor::close(bool save)
{
    // A mandatory list cannot be saved empty: the alert appears and the editor stays open. Closing
    // without saving is not held back.
    if (save && m_mandatory && list()->isEmpty()) {
        presentViewController(UIAlertControllerExtended::alertWithTitle(title(), "List should not be empty"), true);
        return;
    }
    closeImpl(save);
}

// Presenters are reset before the screen goes, while they are still registered; finish clears them
// afterwards.
void KPListEditor::closeImpl(bool save)
{
    for (auto& [type, presenter] : m_presenters)
        presenter->reset();
    if (m_presentModal) {
        m_closeReport.closing(true);
        RefPtr<KPListEditor> self(this);
        // A modal editor usually sits in a navigation controller of its own, and then that is what
        // has to be dismissed. The captured reference keeps the editor alive until the completion
        // has reported the result.
        RefPtr<ViewController> shown = navigationController() ? RefPtr<ViewController>(navigationController()) : RefPtr<ViewController>(self);
        shown->dismissViewController(true, [self, save] { self->finish(save); });
        return;
    }
    m_closeReport.closeThen(*this, [this, save] { finish(save); });
}

void KPListEditor::doCancel()
{
    if (!dirty()) {
        close(false);
        return;
    }
    // The question is answered later, so both callbacks hold a reference to the editor.
    RefPtr<KPListEditor> self(this);
    KPViewerScreens::askToSaveChanges(*this, "List was changed. Would you like to save changes?", [self] { self->close(true); },
        [self] { self->close(false); });
}

void KPListEditor::doDone()
{
    close(true);
}

void KPListEditor::doToggleEdit()
{
    setEditing(!tableView().isEditing());
}

// Loads the view first, because the editing state is the table's own. The Edit button is disabled
// while the 0.2 second animation runs, so a second tap cannot reverse it halfway, and its title
// changes once the animation ends.
void KPListEditor::setEditing(bool editing)
{
    view();
    if (tableView().isEditing() == editing)
        return;
    RefPtr<KPListEditor> self(this);
    if (m_btnEdit)
        m_btnEdit->setEnabled(false);
    ViewAnimation::animate(0.2, [&] { tableView().setEditing(editing, true); }, [self, editing](bool) {
        if (!self->m_btnEdit)
            return;
        self->m_btnEdit->setEnabled(true);
        self->m_btnEdit->setTitle(editing ? "Done" : "Edit");
    });
}

Value KPListEditor::dataAtIndexPath(IndexPath path)
{
    return list()->at(path.row);
}

String KPListEditor::titleForData(const Value& value, const String&, KPDataDescriptor& presenter)
{
    return presenter.titleForData(value);
}

String KPListEditor::subTitleForData(const Value& value, const String&, KPDataDescriptor& presenter)
{
    return presenter.subTitleForData(value);
}

// Shared test behind canPreviewData and canEditData, with the presenter's question passed as a
// member pointer. A dictionary entry is judged by its value. With a choice model the answer is no
// for both, which also leaves the rows without delete and swipe actions.
bool KPListEditor::presenterAllows(IndexPath path, bool (KPDataDescriptor::*allows)(const Value&, const Array*))
{
    if (m_choiceModel)
        return false;
    Value element = dataAtIndexPath(path);
    if (auto* entry = element.as<KPDictionaryEntry>())
        element = entry->value();
    auto presenter = dataDescriptorForData(element);
    return presenter && (presenter.get()->*allows)(element, m_accessGranted.get());
}

bool KPListEditor::canPreviewData(IndexPath path)
{
    return presenterAllows(path, &KPDataDescriptor::canPreviewData);
}

bool KPListEditor::canEditData(IndexPath path)
{
    return presenterAllows(path, &KPDataDescriptor::canEditData);
}

void KPListEditor::editData(IndexPath path)
{
    Value element = dataAtIndexPath(path);
    if (auto presenter = dataDescriptorForData(element))
        presenter->editData(element, path.row, this);
}

void KPListEditor::previewData(IndexPath path)
{
    Value element = dataAtIndexPath(path);
    String name;
    if (auto* entry = element.as<KPDictionaryEntry>()) {
        name = entry->key().description();
        element = entry->value();
    }
    if (auto presenter = dataDescriptorForData(element))
        presenter->previewData(element, name, this);
}

// Nothing can be added to a mixed list, as there is no type to create. With a choice model the
// person picks from its choices, and the pick returns through itemSelected; otherwise the
// presenter creates the data and answers through dataDescriptorDataCreated.
void KPListEditor::addNewElement()
{
    if (m_dataType == 0)
        return;
    auto presenter = dataDescriptorForType(m_dataType);
    if (!presenter || !presenter->canCreateData(m_accessGranted.get()))
        return;
    if (m_choiceModel) {
        auto chooser = KPChooserView::newInstance();
        chooser->setTitle("Choose");
        chooser->setSingeSelection(true);
        chooser->setChooserViewDelegate(this);
        auto items = Array::create();
        for (uint32_t index = 0; index < m_choiceModel->choiceCount(); ++index)
            items->append(m_choiceModel->choiceValueAtIndex(static_cast<int32_t>(index)));
        chooser->setItems(items);
        if (auto navigation = navigationController())
            navigation->pushViewController(chooser, true);
        return;
    }
    presenter->createData(this);
}

// The presenter, not plain equality, decides here: a true answer from its array() makes addElement
// treat the element as already present.
bool KPListEditor::canAddElement(const Value& element, KPDataDescriptor& presenter)
{
    return !presenter.array(*list(), element);
}

// Returns whether the element was added. Nil and elements already present are refused, the latter
// with an alert if asked for.
bool KPListEditor::addElement(const Value& element, KPDataDescriptor& presenter, bool showAlreadyExistsMessage)
{
    if (element.isNil())
        return false;
    if (canAddElement(element, presenter)) {
        list()->append(element);
        if (isViewLoaded()) {
            // A reload rather than a row insertion: the table may not have been laid out yet.
            tableView().reloadData();
            // The new element is the last row: with three elements before, the count is now 4 and
            // the table scrolls to row 3.
            tableView().scrollToRowAtIndexPath(IndexPath { 0, list()->count() - 1 }, TableView::ScrollPosition::Bottom, true);
        }
        setDirty(true);
        if (auto* owner = delegate())
            owner->listEditorListChanged(*this);
        return true;
    }
    if (showAlreadyExistsMessage) {
        String message = format("Such entity already exists in the list: '%@'", { presenter.titleForData(element) });
        presentViewController(UIAlertControllerExtended::alertWithTitle(title(), message), true);
    }
    return false;
}

void KPListEditor::deleteData(IndexPath path)
{
    deleteDataImpl(path);
}

void KPListEditor::deleteDataImpl(IndexPath path)
{
    // The path may come from a swipe action created earlier, so it is checked against the list as
    // it is now.
    if (path.row >= list()->count())
        return;
    list()->remove(path.row);
    reloadTable();
    if (auto* owner = delegate())
        owner->listEditorListChanged(*this);
    setDirty(true);
}

void KPListEditor::removeElement(const Value& element)
{
    int32_t index = list()->indexOf(element);
    // A negative index means the element is not in the list; then nothing changes and nobody is
    // told.
    if (index < 0)
        return;
    setDirty(true);
    list()->remove(static_cast<size_t>(index));
    reloadTable();
    if (auto* owner = delegate())
        owner->listEditorListChanged(*this);
}

// Tries the presenter's own image, then the cache, then queues the value's icon for drawing. Until
// the icon is ready, a transparent image of the same size holds its place, so the row's text does
// not shift.
RefPtr<Image> KPListEditor::thumbnailForData(const Value& value)
{
    auto presenter = dataDescriptorForData(value);
    if (!presenter)
        return nullptr;
    if (RefPtr<Image> image = presenter->thumbnailForData(value))
        return image;
    if (auto found = m_thumbnails.find(value.hash()); found != m_thumbnails.end())
        return found->second;
    if (!presenter->actionIconForData(value))
        return nullptr;
    takeThumbnail(value);
    return UIImageExtended::imageWithColor(*Color::create(0, 0, 0, 0), listThumbnailSize);
}

void KPListEditor::takeThumbnail(const Value& value)
{
    m_thumbnailQueue.push_back(value);
    // Work is posted only when the queue was empty. If one table pass queues three values, the
    // first posts takeThumbnailImpl, and each run then posts the next until the queue is empty.
    if (m_thumbnailQueue.size() == 1) {
        RefPtr<KPListEditor> self(this);
        RunLoop::main().post([self] { self->takeThumbnailImpl(); });
    }
}

// Draws one icon per turn of the main loop, so a long list does not block it. A value whose
// presenter or icon is no longer available is simply taken off the queue.
void KPListEditor::takeThumbnailImpl()
{
    if (m_thumbnailQueue.empty())
        return;
    Value value = m_thumbnailQueue.front();
    auto presenter = dataDescriptorForData(value);
    if (RefPtr<KPActionIcon> icon = presenter ? presenter->actionIconForData(value) : nullptr) {
        // Cached before the row reloads: the reload asks thumbnailForData again and has to find
        // the image, or the value would be queued once more.
        m_thumbnails[value.hash()] = KPIconThumbnail::render(*icon, listThumbnailSize, Appearance::currentInterfaceStyle());
        if (auto row = rowOfValue(value); row && isViewLoaded())
            tableView().reloadRowsAtIndexPaths({ IndexPath { 0, *row } });
    }
    // The value leaves the queue only after drawing and reloading. Anything queued meanwhile finds
    // the queue occupied and posts nothing, so there is a single chain of posted calls.
    m_thumbnailQueue.erase(m_thumbnailQueue.begin());
    if (!m_thumbnailQueue.empty()) {
        RefPtr<KPListEditor> self(this);
        RunLoop::main().post([self] { self->takeThumbnailImpl(); });
    }
}

// Looks the row up afresh, because the list may have changed since the value was queued. Entries
// are compared by their value, as that is what was queued; no match gives nullopt and no row is
// reloaded.
std::optional<size_t> KPListEditor::rowOfValue(const Value& value) const
{
    if (!m_list)
        return std::nullopt;
    for (size_t index = 0; index < m_list->count(); ++index) {
        Value element = m_list->at(index);
        if (auto* entry = element.as<KPDictionaryEntry>())
            element = entry->value();
        if (element == value)
            return index;
    }
    return std::nullopt;
}

void KPListEditor::dataDescriptorDataCreated(KPDataDescriptor& presenter, const Value& data)
{
    dataDescriptorDataCreated(presenter, data, true);
}

void KPListEditor::dataDescriptorDataCreated(KPDataDescriptor& presenter, const Value& data, bool showAlreadyExistsMessage)
{
    addElement(data, presenter, showAlreadyExistsMessage);
}

void KPListEditor::dataDescriptorEditWillStart(KPDataDescriptor& presenter, const Value& data, ViewController& editor)
{
    if (auto* owner = delegate())
        owner->listEditorEditWillStart(*this, data, editor, presenter);
}

void KPListEditor::dataDescriptorEditFinished(KPDataDescriptor& presenter, const Value& data, uint64_t index, bool success)
{
    if (index < list()->count()) {
        // The cache key comes from the old element, so the thumbnail has to go before the element
        // is replaced.
        m_thumbnails.erase(list()->at(index).hash());
        list()->replace(index, data);
        // The data is stored whatever the outcome, but only a successful edit marks the list dirty
        // and redraws it.
        if (success) {
            setDirty(true);
            reloadTable();
        }
    } else if (index == KPDataIndexNotFound && success) {
        reloadTable();
    }
    if (auto* owner = delegate()) {
        owner->listEditorEditFinished(*this, data, index, success, presenter);
        owner->listEditorListChanged(*this);
    }
}

String KPListEditor::itemName(const Value& item, KPChooserView&)
{
    return m_choiceModel ? m_choiceModel->choiceNameAtIndex(m_choiceModel->choiceIndexForValue(item)) : item.description();
}

void KPListEditor::itemSelected(const Value& item, KPChooserView&)
{
    // Passes false so that picking a choice already in the list is ignored without an alert.
    if (auto presenter = dataDescriptorForData(item))
        dataDescriptorDataCreated(*presenter, item, false);
}

// Works out both texts of a row in steps, where later ones override earlier ones: presenter texts,
// alias, choice name, attributed texts, and last the placeholder for an empty title. Without a
// presenter, the value's description is the title.
KPListEditor::RowText KPListEditor::rowText(IndexPath path)
{
    Value element = dataAtIndexPath(path);
    Value value = element;
    auto* entry = element.as<KPDictionaryEntry>();
    if (entry)
        value = entry->value();
    auto presenter = dataDescriptorForData(value);
    if (!presenter)
        return { value.description(), {} };
    String alias = entry ? aliasForKey(entry->key()) : String();
    String title = titleForData(value, alias, *presenter);
    String subtitle = subTitleForData(value, alias, *presenter);
    // The alias becomes the title and the old title moves to the detail. Alias "Photo", title
    // "IMG_1" and subtitle "2 MB" give "Photo" with "2 MB (IMG_1)"; with no subtitle the detail is
    // just "IMG_1".
    if (entry && optimizeTitles() && !alias.isEmpty() && alias != title) {
        subtitle = subtitle.isEmpty() ? title : format("%@ (%@)", { subtitle, title });
        title = alias;
    }
    if (m_choiceModel)
        title = m_choiceModel->choiceNameAtIndex(m_choiceModel->choiceIndexForValue(Value(title)));
    // A non-empty attributed title wins even over an alias or choice name; only its plain string
    // is used.
    if (RefPtr<AttributedString> attributed = presenter->attributedTitleForData(value); attributed && !attributed->string().isEmpty())
        title = attributed->string();
    if (title.isEmpty())
        title = "UNNAMED";
    if (!m_showDetail)
        subtitle = {};
    else if (RefPtr<AttributedString> attributed = presenter->attributedSubTitleForData(value); attributed && !attributed->string().isEmpty())
        subtitle = attributed->string();
    return { title, subtitle };
}

size_t KPListEditor::numberOfRowsInSection(TableView&, size_t)
{
    return list()->count();
}

RefPtr<TableViewCell> KPListEditor::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    auto cell = table.dequeueReusableCellWithIdentifier(m_rightDetail ? "elementCellRightDetail" : "elementCell");
    auto* listCell = Value(cell).as<KPListEditorCell>();
    Value element = dataAtIndexPath(path);
    Value value = element;
    if (auto* entry = element.as<KPDictionaryEntry>())
        value = entry->value();
    RowText text = rowText(path);
    cell->textLabel().setText(text.title);
    cell->detailTextLabel().setText(text.detail);
    auto presenter = dataDescriptorForData(value);
    using Accessory = TableViewCell::AccessoryType;
    Accessory accessory = Accessory::None;
    if (presenter) {
        bool favorite = canBeFavorite(path);
        // Rows that open something get a disclosure mark, or the star button when they can be
        // favourites. The checkmark is for selected rows of a read-only list that open nothing, so
        // it does not compete with either.
        if (canPreviewData(path) || (canEditData(path) && !m_readOnly))
            accessory = favorite ? Accessory::DetailDisclosureButton : Accessory::DisclosureIndicator;
        else if (m_readOnly && selectedItems()->contains(element))
            accessory = Accessory::Checkmark;
        if (listCell) {
            // Static, so the star images are loaded and resized once, when the first such cell is
            // made, and shared by all list editors.
            static RefPtr<Image> star = favoriteImage("star");
            static RefPtr<Image> starSelected = favoriteImage("star-selected");
            // A reused cell must not keep another row's star.
            listCell->setDisclosureButtonImage(!favorite ? nullptr : isFavorite(path) ? starSelected : star);
        }
        cell->imageView().setImage(thumbnailForData(value));
    } else {
        cell->imageView().setImage(nullptr);
    }
    cell->setAccessoryType(accessory);
    cell->setNeedsLayout();
    return cell;
}

bool KPListEditor::canEditRowAtIndexPath(TableView&, IndexPath path)
{
    return !m_readOnly && canEditData(path);
}

void KPListEditor::commitEditingStyle(TableView&, EditingStyle style, IndexPath path)
{
    if (style == EditingStyle::Delete)
        deleteData(path);
}

bool KPListEditor::canMoveRowAtIndexPath(TableView&, IndexPath path)
{
    return path.row < list()->count();
}

IndexPath KPListEditor::targetIndexPathForMove(TableView&, IndexPath source, IndexPath proposed)
{
    // A drop in another section or past the last element puts the row back where it came from.
    if (proposed.section != source.section || proposed.row >= list()->count())
        return source;
    return proposed;
}

void KPListEditor::moveRowAtIndexPath(TableView&, IndexPath from, IndexPath to)
{
    auto elements = list();
    if (from.row >= elements->count() || to.row >= elements->count() || from.row == to.row)
        return;
    Value moved = elements->at(from.row);
    // The target is the index after removal. Moving row 0 of A, B, C to row 2 leaves B, C and then
    // inserts A at 2, giving B, C, A.
    elements->remove(from.row);
    elements->insert(moved, to.row);
    setDirty(true);
}

// In a read-only list a tap also changes the selection. The result decides whether
// didSelectRowAtIndexPath follows: nullopt for rows that neither preview nor edit.
std::optional<IndexPath> KPListEditor::willSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    if (m_readOnly && path.row < list()->count()) {
        Value element = dataAtIndexPath(path);
        auto selection = selectedItems();
        if (table.allowsMultipleSelection()) {
            // With multiple selection a tap toggles the element.
            if (selection->contains(element))
                selection->removeValue(element);
            else
                selection->append(element);
        } else {
            Value current = selection->first();
            // With nothing selected, or a selected element no longer in the list, the row is -1
            // and there is no old checkmark to redraw.
            int32_t currentRow = current.isNil() ? -1 : list()->indexOf(current);
            // Tapping the selected row again keeps the selection, so the delegate is not told of a
            // change.
            if (currentRow >= 0 && static_cast<size_t>(currentRow) == path.row) {
                table.reloadRowsAtIndexPaths({ path });
                return canPreviewData(path) || canEditData(path) ? std::optional<IndexPath>(path) : std::nullopt;
            }
            selection->removeAll();
            selection->append(element);
            if (currentRow >= 0)
                table.reloadRowsAtIndexPaths({ IndexPath { 0, static_cast<size_t>(currentRow) } });
        }
        table.reloadRowsAtIndexPaths({ path });
        if (auto* owner = delegate())
            owner->listEditorSelectionChanged(*this, *selection);
    }
    if (canPreviewData(path) || canEditData(path))
        return path;
    return std::nullopt;
}

void KPListEditor::didSelectRowAtIndexPath(TableView&, IndexPath path)
{
    // Editing comes before previewing; a read-only list can only preview.
    if (!m_readOnly && canEditData(path))
        editData(path);
    else if (canPreviewData(path))
        previewData(path);
}

void KPListEditor::accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath path)
{
    if (canBeFavorite(path))
        setFavorite(path, !isFavorite(path));
}

std::vector<RefPtr<ContextualAction>> KPListEditor::trailingSwipeActionsForRowAtIndexPath(TableView& table, IndexPath path)
{
    // Uses the same test as the table's own editing, so a row that cannot be deleted there offers
    // no swipe actions either.
    if (!canEditRowAtIndexPath(table, path))
        return {};
    return deleteAndEditActions(path);
}

std::vector<RefPtr<ContextualAction>> KPListEditor::deleteAndEditActions(IndexPath path)
{
    // The actions hold the editor, as they may run after this call returns.
    RefPtr<KPListEditor> self(this);
    auto remove = ContextualAction::create(ContextualAction::Style::Destructive, "Delete", [self, path](ContextualAction&, std::function<void(bool)> done) {
        self->deleteData(path);
        // The completion may be empty, and calling an empty std::function throws.
        if (done)
            done(true);
    });
    auto edit = ContextualAction::create(ContextualAction::Style::Normal, "Edit", [self, path](ContextualAction&, std::function<void(bool)> done) {
        self->editData(path);
        if (done)
            done(true);
    });
    edit->setBackgroundColor(Color::create(0.2, 0.7, 0.3));
    return { remove, edit };
}
