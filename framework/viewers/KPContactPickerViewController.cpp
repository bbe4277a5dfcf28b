/*
 * Lists contacts in a table and reports one outcome to the delegate. The list is fetched once,
 * when the picker is created, and the table's row count, cells and selection all index that same
 * vector. Choosing a row and cancelling meet in finish, which closes the screen first and calls
 * the delegate from the closing callback.
 */
#include "viewers/KPContactPickerViewController.h"

#include "contacts/ContactStore.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"
#include "viewers/KPViewerScreens.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPContactPickerViewController)

KPContactPickerViewController::KPContactPickerViewController() = default;
KPContactPickerViewController::~KPContactPickerViewController() = default;

RefPtr<KPContactPickerViewController> KPContactPickerViewController::newInstance()
{
    auto picker = make<KPContactPickerViewController>();
    picker->setTitle("Contacts");
    picker->m_contacts = ContactStore::shared()->contacts(ContactKeys::Partial);
    return picker;
}

void KPContactPickerViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // The cell class is registered under the identifier that cellForRowAtIndexPath dequeues with,
    // since that method uses the dequeued cell without a null test.
    tableView().registerCell(cellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Subtitle, String(cellIdentifier)); });
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPContactPickerViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    auto cancel = BarButtonItem::withSystemItem(
        BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPContactPickerViewController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancel);
}

RefPtr<TableViewCell> KPContactPickerViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    const Contact& contact = *m_contacts.at(path.row);
    String name = contact.fullName();
    // Without a full name the organization name moves up to the main line and the detail line is
    // cleared, so it isn't shown twice.
    cell->textLabel().setText(name.isEmpty() ? contact.organizationName() : name);
    cell->detailTextLabel().setText(name.isEmpty() ? String() : contact.organizationName());
    return cell;
}

void KPContactPickerViewController::selectContact(size_t index)
{
    // An index past the end is ignored and the picker stays open.
    if (index < m_contacts.size())
        finish(m_contacts[index]->identifier());
}

void KPContactPickerViewController::doCancel()
{
    finish(String());
}

void KPContactPickerViewController::finish(const String& identifier)
{
    // The first outcome wins: a row chosen or a cancel while the screen is closing is dropped, so
    // the delegate hears once.
    if (m_finished)
        return;
    m_finished = true;
    // The callback holds its own reference to the picker and a copy of the identifier, so both
    // outlast this call. The delegate is released after its report.
    KPViewerScreens::close(*this, [self = RefPtr(this), identifier] {
        if (auto* delegate = self->m_delegate.get())
            delegate->contactPickerFinished(*self, identifier);
        self->m_delegate.set(nullptr);
    });
}
