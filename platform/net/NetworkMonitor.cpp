/*
 * Keeps the process's one monitor and gives monitors a shared way to announce a new status.
 */
#include "net/NetworkMonitor.h"

#include "core/InstalledInstance.h"
#include "net/SystemNetworkMonitor.h"
#include "notify/NotificationCenter.h"
#include "runtime/Dictionary.h"

namespace Orvex {

namespace {

// Constant initialisation lets other files' statics ask for or install a monitor before this
// file's own would have been set up.
constinit InstalledInstance<NetworkMonitor, SystemNetworkMonitor> s_networkMonitor;

} // namespace

RefPtr<NetworkMonitor> NetworkMonitor::current()
{
    return s_networkMonitor.get();
}

void NetworkMonitor::install(RefPtr<NetworkMonitor> monitor)
{
    s_networkMonitor.install(std::move(monitor));
}

void NetworkMonitor::postStatusChange(int64_t status)
{
    NotificationCenter::defaultCenter().post(
        statusDidChangeNotification, {}, Dictionary::create({ { Value("status"), Value(status) } }));
}

} // namespace Orvex
