/*
 * Keeps the list of accounts behind one lock and passes links to them. Calls into an account that
 * may run long or come back to the manager are made without the lock, which is not recursive.
 */
#include "services/KPAccountManager.h"

#include "runtime/ClassBuilder.h"
#include "services/KPAccount.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAccountManager)

std::vector<RefPtr<KPAccount>> KPAccountManager::accounts() const
{
    std::lock_guard lock(m_lock);
    return m_accounts;
}

RefPtr<KPAccount> KPAccountManager::accountByID(const String& id) const
{
    std::lock_guard lock(m_lock);
    auto found
        = std::find_if(m_accounts.begin(), m_accounts.end(), [&](const auto& account) { return account->id() == id; });
    return found == m_accounts.end() ? nullptr : *found;
}

bool KPAccountManager::addAccount(const RefPtr<KPAccount>& account)
{
    if (!account)
        return false;
    std::lock_guard lock(m_lock);
    // The check and the append share one lock, so two threads cannot both add the same identifier.
    bool taken = std::any_of(
        m_accounts.begin(), m_accounts.end(), [&](const auto& each) { return each->id() == account->id(); });
    if (taken)
        return false;
    m_accounts.push_back(account);
    return true;
}

void KPAccountManager::removeAccount(const RefPtr<KPAccount>& account)
{
    if (!account)
        return;
    account->releaseAccount();
    std::lock_guard lock(m_lock);
    std::erase(m_accounts, account);
}

bool KPAccountManager::handleOpenURL(const URL* url) const
{
    // Walks a copy of the list, so an account may add or remove accounts while it handles the
    // link.
    for (const auto& account : accounts()) {
        if (account->handleOpenURL(url))
            return true;
    }
    return false;
}
