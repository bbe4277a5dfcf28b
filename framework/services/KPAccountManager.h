#pragma once

#include "runtime/Object.h"
#include <mutex>
#include <vector>

namespace Orvex {
class URL;
}
class KPAccount;

// Accounts by identifier, in the order they were added. Links that an account may be waiting for (a
// sign-in's answer) are offered to each in turn. The list is guarded by the manager's lock.
class KPAccountManager : public Orvex::Object {
    ORVEX_OBJECT(KPAccountManager, Orvex::Object)
public:
    KPAccountManager() = default;

    std::vector<Orvex::RefPtr<KPAccount>> accounts() const;
    Orvex::RefPtr<KPAccount> accountByID(const Orvex::String& id) const;
    // NO, and no change, when an account with the same identifier is there.
    virtual bool addAccount(const Orvex::RefPtr<KPAccount>&);
    // The account releases what it keeps outside its record, then leaves the list.
    virtual void removeAccount(const Orvex::RefPtr<KPAccount>&);
    // YES at the first account that takes the link.
    bool handleOpenURL(const Orvex::URL*) const;

private:
    mutable std::mutex m_lock;
    std::vector<Orvex::RefPtr<KPAccount>> m_accounts;
};
