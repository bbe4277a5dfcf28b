/*
 * Keeps one address book per thread and runs contact-reading code according to the privacy status.
 * With access granted the completion runs; otherwise the person gets an alert titled after the
 * subject, or the failure block runs directly where no alert can be shown. The books live in a
 * table shared by the threads and guarded by its own lock.
 */
#include "services/KPContactsSupport.h"

#include "contacts/AddressBook.h"
#include "contacts/ContactStore.h"
#include "loop/RunLoop.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/UIAlertControllerExtended.h"
#include <mutex>
#include <unistd.h>
#include <unordered_map>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPContactsSupport)

namespace {

struct ThreadAddressBooks {
    std::mutex lock;
    std::unordered_map<pid_t, RefPtr<AddressBook>> books;
};

ThreadAddressBooks& threadAddressBooks()
{
    static ThreadAddressBooks books;
    return books;
}

} // namespace

RefPtr<AddressBook> KPContactsSupport::addressBook()
{
    auto& registry = threadAddressBooks();
    std::lock_guard lock(registry.lock);
    // The lookup inserts a null entry for a thread's first call, which is then filled under the
    // same lock.
    auto& book = registry.books[gettid()];
    if (!book)
        book = AddressBook::create(nullptr);
    return book;
}

// Drops the entry of the given thread id. The system can reuse the id of an ended thread, and a
// new thread would then find the old book under it. An id without a book is ignored.
void KPContactsSupport::releaseAddressBook(pid_t thread)
{
    // Let go of after the lock.
    RefPtr<AddressBook> released;
    auto& registry = threadAddressBooks();
    // The guard has to stay below `released`: locals are destroyed in reverse order, so the lock
    // is freed first.
    std::lock_guard lock(registry.lock);
    if (auto found = registry.books.find(thread); found != registry.books.end()) {
        released = std::move(found->second);
        registry.books.erase(found);
    }
}

void KPContactsSupport::accessContacts(const Object* subject, const Block& completion, const Block& failCompletion)
{
    using PrivacyAccess::Status;
    switch (PrivacyAccess::status(PrivacyAccess::Kind::Contacts)) {
    case Status::Denied:
    case Status::Restricted:
    // Limited access counts as a refusal here, with the same message.
    case Status::Limited:
        showNoContactsAccessMessage(subject, failCompletion);
        return;
    // Runs the completion on the calling thread, before this method returns.
    case Status::Authorized:
        if (completion)
            completion();
        return;
    case Status::NotDetermined:
        break;
    }
    RefPtr<const Object> protectedSubject(subject);
    PrivacyAccess::requestAccess(PrivacyAccess::Kind::Contacts, [&](bool granted) {
        if (!granted)
            showNoContactsAccessMessage(protectedSubject.get(), failCompletion);
        else if (completion)
            completion();
    });
}

void KPContactsSupport::showNoContactsAccessMessage(const Object* subject, const Block& failCompletion)
{
    String title = subjectTitle(subject);
    showNoAccessMessage(title.isEmpty() ? String("Contacts") : title, noContactsAccessMessage(), failCompletion);
}

// A null subject, or one whose "title" lookup throws, gives an empty string, which the caller
// replaces with "Contacts".
String KPContactsSupport::subjectTitle(const Object* subject)
{
    if (!subject)
        return {};
    try {
        return Value(const_cast<Object*>(subject)).valueForKey("title").string();
    } catch (const Exception&) {
        return {};
    }
}

void KPContactsSupport::showNoAccessMessage(const String& title, const String& message, const Block& failCompletion)
{
    // Without an alert to wait for, the failure block runs at once on the calling thread;
    // otherwise it runs from the alert's handler.
    if (KPOrvexSupport::orvexSupport()->projectType() == KPProjectTypeIntentsExtension || !Presenter::current()->canPresent()) {
        if (failCompletion)
            failCompletion();
        return;
    }
    // Captures by value, because the posted block can outlive this call's arguments.
    RunLoop::main().post([title, message, failCompletion] {
        UIAlertControllerExtended::showWithTitle(title, message, [failCompletion](AlertController&, int32_t) {
            if (failCompletion)
                failCompletion();
        });
    });
}
