#pragma once

#include "runtime/Object.h"
#include <functional>
#include <sys/types.h>

namespace Orvex {
class AddressBook;
}

inline constexpr const char* MSG_NO_ACCESS_TO_CONTACTS = "No access to Contacts. You should allow it in Settings.";

// The process's access to the contacts store: the older, record-number interface, and the check that
// the person lets this program read contacts, with the message when not.
class KPContactsSupport final : public Orvex::Object {
    ORVEX_OBJECT(KPContactsSupport, Orvex::Object)
public:
    using Block = std::function<void()>;

    // The calling thread's address book, made on its first use there; it reads the contacts of the data
    // root in force at each call. Books stay with their threads, as the platform's do.
    static Orvex::RefPtr<Orvex::AddressBook> addressBook();
    // Forgets the book of the thread with that kernel thread id (the process id for the main thread); the
    // performer does so when a run ends on its thread.
    static void releaseAddressBook(pid_t thread);

    // Runs the completion when contacts may be read (at once when that was decided before), else shows
    // the no-access message. The subject's "title" titles the message.
    static void accessContacts(const Orvex::Object* subject, const Block& completion, const Block& failCompletion);
    static Orvex::String noContactsAccessMessage() { return MSG_NO_ACCESS_TO_CONTACTS; }
    // On the main loop, an alert titled with the subject's title ("Contacts" when it has none); the fail
    // block runs when it is dismissed. Where no alert can be shown (the intents extension, a process
    // without screens) the fail block runs at once.
    static void showNoContactsAccessMessage(const Orvex::Object* subject, const Block& failCompletion);

    // The subject's "title", or null.
    static Orvex::String subjectTitle(const Orvex::Object* subject);
    // The no-access alert of the contacts and calendar stores.
    static void showNoAccessMessage(
        const Orvex::String& title, const Orvex::String& message, const Block& failCompletion);
};
