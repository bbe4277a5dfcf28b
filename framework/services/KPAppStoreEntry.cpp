/*
 * Builds the record of one found app by moving the given texts and lists into a new entry.
 */
#include "services/KPAppStoreEntry.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAppStoreEntry)

RefPtr<KPAppStoreEntry> KPAppStoreEntry::entryWithAppUUID(String appUUID, String appName, String appDescription,
    String appIconURL, RefPtr<Array> appScreenShotUrls, RefPtr<Array> appIPadScreenShotUrls, String appSellerName)
{
    // The entry is filled here through its private fields. There are no setters, so it stays as it
    // is once returned.
    auto entry = make<KPAppStoreEntry>();
    entry->m_appUUID = std::move(appUUID);
    entry->m_appName = std::move(appName);
    entry->m_appDescription = std::move(appDescription);
    entry->m_appIconURL = std::move(appIconURL);
    entry->m_appScreenShotUrls = std::move(appScreenShotUrls);
    entry->m_appIPadScreenShotUrls = std::move(appIPadScreenShotUrls);
    entry->m_appSellerName = std::move(appSellerName);
    return entry;
}
