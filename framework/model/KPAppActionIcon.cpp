/*
 * Ties an icon to an app directory entry through the app's uid, which serves as the icon's file
 * name. Setting an entry derives the uid from it, and reading without a kept entry looks one up by
 * that uid. The kept entry and its flag are used under lock(), while the directory is called
 * outside it.
 */
#include "model/KPAppActionIcon.h"

#include "model/KPAppDirectoryProvider.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAppActionIcon)

KPAppActionIcon::KPAppActionIcon()
{
    setType(KPActionIconTypeAppIcon);
}

RefPtr<KPAppActionIcon> KPAppActionIcon::iconWithAppDirectoryEntry(const Value& entry)
{
    auto icon = make<KPAppActionIcon>();
    icon->setAppDirectoryEntry(entry);
    icon->setType(KPActionIconTypeAppIcon);
    return icon;
}

Value KPAppActionIcon::appDirectoryEntry() const
{
    {
        std::lock_guard guard(lock());
        if (m_appDirectoryEntry || m_lookedUp)
            return m_appDirectoryEntry;
    }
    Value entry = KPAppDirectoryProvider::appDirectory()->entryByUID(fileName());
    std::lock_guard guard(lock());
    // Another thread may have stored an entry during the unlocked lookup, and that one is kept. A
    // lookup that finds nothing still sets the flag, so it is not repeated.
    if (!m_appDirectoryEntry) {
        m_appDirectoryEntry = entry;
        m_lookedUp = true;
    }
    return m_appDirectoryEntry;
}

void KPAppActionIcon::setAppDirectoryEntry(Value entry)
{
    String uid = KPAppDirectoryProvider::appDirectory()->uid(entry);
    {
        std::lock_guard guard(lock());
        m_appDirectoryEntry = std::move(entry);
        m_lookedUp = false;
    }
    setFileName(uid);
}

String KPAppActionIcon::displayName() const
{
    Value entry = appDirectoryEntry();
    return entry ? KPAppDirectoryProvider::appDirectory()->name(entry) : String();
}
