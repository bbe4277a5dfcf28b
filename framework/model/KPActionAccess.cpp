/*
 * Turns access kinds into names and finds which required kinds have not been granted. A number is
 * an index into one fixed name table, while a custom account id is named by a provider that is
 * installed at run time. That provider lives in a single holder for the whole process, guarded by
 * a mutex.
 */
#include "model/KPActionAccess.h"

#include "runtime/Array.h"
#include "runtime/Set.h"
#include "runtime/Value.h"
#include <algorithm>
#include <mutex>

using namespace Orvex;

namespace {

// The position is the kind's number, so the order must match the Kind enum: index 9 is "Local
// Files", as LocalFiles is 9. The count below follows the table by itself.
constexpr const char* accessNameTable[] = { "Location", "Photos", "Contacts", "Calendar", "Reminders", "Web", "Dropbox",
    "Evernote", "Microphone", "Local Files", "FTP", "Google Drive", "Microsoft OneDrive", "Camera" };
constexpr int64_t accessKindCount = std::size(accessNameTable);

struct AccountNaming {
    std::mutex lock;
    KPActionAccess::AccountNameProvider provider;
};

AccountNaming& accountNaming()
{
    // Made on first use, so a provider can be installed even while other statics are still being
    // set up.
    static AccountNaming naming;
    return naming;
}

String customAccountName(const String& accountID)
{
    KPActionAccess::AccountNameProvider provider;
    {
        auto& naming = accountNaming();
        std::lock_guard guard(naming.lock);
        // Copied under the lock and called after its release: a provider that came back to this
        // holder would otherwise block on the mutex.
        provider = naming.provider;
    }
    return provider ? provider(accountID) : String();
}

} // namespace

RefPtr<Array> KPActionAccess::accessAll()
{
    auto all = Array::create(false);
    for (int64_t kind = 0; kind < accessKindCount; ++kind)
        all->append(Value(kind));
    return all;
}

String KPActionAccess::accessName(int64_t kind)
{
    if (kind < 0 || kind >= accessKindCount)
        return {};
    return accessNameTable[kind];
}

RefPtr<Array> KPActionAccess::accessNames(const Array& values)
{
    std::vector<String> names;
    for (const auto& value : values) {
        // Account ids appear here as their plain text; only accessNameForObject asks the provider.
        String name = value.isNumber() ? accessName(value.longLongValue()) : value.description();
        if (!name.isNull())
            names.push_back(std::move(name));
    }
    // Sorted by name, not by kind, and duplicates stay: 5, 13, 5 gives Camera, Web, Web.
    std::sort(names.begin(), names.end());
    auto result = Array::create(false);
    for (auto& name : names)
        result->append(std::move(name));
    return result;
}

String KPActionAccess::accessNameForObject(const Value& value)
{
    if (value.isNumber())
        return accessName(value.longLongValue());
    String accountID = value.isNil() ? String() : value.description();
    String name = accountID.isEmpty() ? String() : customAccountName(accountID);
    if (!name.isEmpty())
        return name;
    return accountID.isEmpty() ? String("<UNKNOWN>") : accountID;
}

bool KPActionAccess::checkAccessGranted(const Set* required, const Array* granted, Array& missing)
{
    if (!required || !required->count())
        return true;
    for (const auto& value : *required) {
        // Without a granted list every required value is missing.
        if (!granted || !granted->contains(value))
            missing.append(value);
    }
    // The answer is read from the whole array, so the caller should pass it in empty.
    return missing.isEmpty();
}

void KPActionAccess::setCustomAccountNameProvider(AccountNameProvider provider)
{
    auto& naming = accountNaming();
    std::lock_guard guard(naming.lock);
    naming.provider = std::move(provider);
}
