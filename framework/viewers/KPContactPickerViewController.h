#pragma once

#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include <vector>

namespace Orvex {
class Contact;
}
class KPContactPickerViewController;

class KPContactPickerViewControllerDelegate {
public:
    virtual ~KPContactPickerViewControllerDelegate() = default;
    // After the picker has closed: the chosen contact's store identifier, or null when cancelled.
    virtual void contactPickerFinished(KPContactPickerViewController&, const Orvex::String& identifier) = 0;
};

// The contact picker ("CNContactPickerViewController"): the contacts of the store by name, one row each,
// and Cancel. Choosing a row or Cancel closes it.
class KPContactPickerViewController final : public Orvex::TableViewController,
                                            public Orvex::TableViewDataSource,
                                            public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPContactPickerViewController, Orvex::TableViewController)
public:
    static constexpr const char* cellIdentifier = "contact";
    static Orvex::RefPtr<KPContactPickerViewController> newInstance();

    KPContactPickerViewController();
    ~KPContactPickerViewController() override;

    void setDelegate(KPContactPickerViewControllerDelegate* delegate) { m_delegate.set(delegate); }
    // The contacts listed, in the store's order.
    const std::vector<Orvex::RefPtr<Orvex::Contact>>& contacts() const { return m_contacts; }
    void selectContact(size_t index);
    void doCancel();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_contacts.size(); }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath path) override { selectContact(path.row); }

private:
    void finish(const Orvex::String& identifier);

    KPStrongDelegate<KPContactPickerViewControllerDelegate> m_delegate;
    std::vector<Orvex::RefPtr<Orvex::Contact>> m_contacts;
    bool m_finished { false };
};
