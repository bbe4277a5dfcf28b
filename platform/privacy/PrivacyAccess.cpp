/*
 * Keeps one status for each kind in a table shared by the whole process, with a mutex around each
 * read and write.
 */
#include "privacy/PrivacyAccess.h"

#include <array>
#include <mutex>

namespace Orvex::PrivacyAccess {

namespace {

struct PrivacyDecisions {
    std::mutex mutex;
    // Indexed by the value of Kind, so a fifth kind needs a longer array; an entry left without an
    // initializer would start as NotDetermined.
    std::array<Status, 4> statuses { Status::Authorized, Status::Authorized, Status::Authorized, Status::Authorized };
};

PrivacyDecisions& privacyDecisions()
{
    static PrivacyDecisions shared;
    return shared;
}

} // namespace

Status status(Kind kind)
{
    auto& shared = privacyDecisions();
    std::lock_guard lock(shared.mutex);
    return shared.statuses[static_cast<size_t>(kind)];
}

void setStatus(Kind kind, Status value)
{
    auto& shared = privacyDecisions();
    std::lock_guard lock(shared.mutex);
    shared.statuses[static_cast<size_t>(kind)] = value;
}

void requestAccess(Kind kind, const std::function<void(bool granted)>& completion)
{
    bool granted;
    {
        auto& shared = privacyDecisions();
        std::lock_guard lock(shared.mutex);
        auto& current = shared.statuses[static_cast<size_t>(kind)];
        if (current == Status::NotDetermined)
            current = Status::Authorized;
        granted = current == Status::Authorized;
    }
    // Called after the lock is released: the mutex is not recursive, so a completion that calls
    // status or setStatus would otherwise deadlock.
    if (completion)
        completion(granted);
}

} // namespace Orvex::PrivacyAccess
