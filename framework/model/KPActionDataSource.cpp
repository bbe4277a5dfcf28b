#include "model/KPActionDataSource.h"

#include "defaults/UserDefaults.h"
#include "model/KPAction.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionDataSource)

KPActionDataSource::KPActionDataSource() = default;
KPActionDataSource::~KPActionDataSource() = default;

RefPtr<KPActionDataSource> KPActionDataSource::dataSource()
{
    return nullptr;
}
RefPtr<UserDefaults> KPActionDataSource::userDefaults()
{
    return UserDefaults::suite(suiteName);
}
void KPActionDataSource::synchronize()
{
}
bool KPActionDataSource::needsMigrationToUserDefaults()
{
    return false;
}
String KPActionDataSource::actionIndexFile()
{
    return {};
}
String KPActionDataSource::legacyActionsFolder()
{
    return {};
}
void KPActionDataSource::migrateToUserDefaults()
{
}
void KPActionDataSource::load()
{
}
bool KPActionDataSource::loadActionIndex()
{
    return loadActionIndex(true);
}
bool KPActionDataSource::loadActionIndex(bool)
{
    return false;
}
bool KPActionDataSource::loadActionIndexFromFile()
{
    return false;
}
void KPActionDataSource::cacheActionEntries(const RefPtr<Array>&, bool)
{
}
void KPActionDataSource::store()
{
}
void KPActionDataSource::storeActionIndex()
{
}
void KPActionDataSource::storeActionIndexToUserDefaults()
{
}
bool KPActionDataSource::storeActionIndexToFile()
{
    return false;
}
bool KPActionDataSource::storeActionIndexToFile(const String&)
{
    return false;
}
void KPActionDataSource::storeAction(const RefPtr<KPActionBase>&)
{
}
void KPActionDataSource::storeActionToUserDefaults(const RefPtr<KPActionBase>&)
{
}
RefPtr<KPActionBase> KPActionDataSource::loadAction(const String&)
{
    return nullptr;
}
RefPtr<KPActionBase> KPActionDataSource::loadActionFromUserDefaults(const String&)
{
    return nullptr;
}
RefPtr<Array> KPActionDataSource::loadActionsFromUserDefaults(const String&)
{
    return nullptr;
}
RefPtr<Array> KPActionDataSource::loadActionsFromData(const Data*)
{
    return nullptr;
}
void KPActionDataSource::removeStoredAction(const RefPtr<KPActionBase>&)
{
}
void KPActionDataSource::removeStoredActionByUID(const String&)
{
}
void KPActionDataSource::installBundledFamilyContexts()
{
}
RefPtr<Array> KPActionDataSource::actionEntries()
{
    return m_actions;
}
RefPtr<Array> KPActionDataSource::allActionEntries()
{
    return allActionEntries(false);
}
RefPtr<Array> KPActionDataSource::allActionEntries(bool)
{
    return nullptr;
}
RefPtr<KPActionEntry> KPActionDataSource::actionEntryByUID(const String&)
{
    return nullptr;
}
RefPtr<KPActionEntry> KPActionDataSource::actionEntryByFolder(const KPActionBase*)
{
    return nullptr;
}
RefPtr<KPActionBase> KPActionDataSource::actionByUID(const String&)
{
    return nullptr;
}
RefPtr<KPActionBase> KPActionDataSource::actionByShortUID(const String&)
{
    return nullptr;
}
RefPtr<KPActionBase> KPActionDataSource::actionByNfcTagID(const String&)
{
    return nullptr;
}
RefPtr<Dictionary> KPActionDataSource::actionsBySlot()
{
    return m_actionsBySlot;
}
RefPtr<KPActionBase> KPActionDataSource::actionBySlot(int32_t, const KPActionBase*)
{
    return nullptr;
}
int32_t KPActionDataSource::slotForAction(const KPActionBase* action) const
{
    return action ? action->slot() : 0;
}
String KPActionDataSource::getSlot(int32_t slot)
{
    return KPActionEntry::slotKey(slot);
}
String KPActionDataSource::getSlotByAction(const KPActionBase* action)
{
    return getSlot(action ? action->slot() : 0);
}
void KPActionDataSource::addAction(const RefPtr<KPActionBase>&, const KPActionBase*)
{
}
void KPActionDataSource::updateAction(const RefPtr<KPActionBase>&, const KPActionBase*)
{
}
void KPActionDataSource::removeAction(const RefPtr<KPActionBase>&, const KPActionBase*)
{
}
void KPActionDataSource::moveAction(const RefPtr<KPActionBase>&, int32_t, const KPActionBase*)
{
}
void KPActionDataSource::applyReordering(const RefPtr<Dictionary>&, const KPActionBase*)
{
}
void KPActionDataSource::updateActionWithUID(const String&, const std::function<void(KPAction&)>&)
{
}
void KPActionDataSource::removeAllActions()
{
}
void KPActionDataSource::installSampleActions()
{
}
void KPActionDataSource::copySampleData(const String&, const String&)
{
}
RefPtr<KPAction> KPActionDataSource::newAction()
{
    return nullptr;
}
RefPtr<KPActionFolder> KPActionDataSource::newActionFolder()
{
    return nullptr;
}
RefPtr<KPAction> KPActionDataSource::actionWithName(const String&, RefPtr<KPActionIcon>, int32_t)
{
    return nullptr;
}
KPSettings& KPActionDataSource::settings()
{
    return KPSettings::getInstance();
}
String KPActionDataSource::makeUniqueShortUID(const String& text)
{
    return text;
}
void KPActionDataSource::makeUniqueShortUIDForAction(KPActionBase&)
{
}
void KPActionDataSource::calculateMaxSlotForFolder(const KPActionBase*)
{
}
int32_t KPActionDataSource::getMaxSlotForFolder(const KPActionBase*)
{
    return 0;
}
int32_t KPActionDataSource::freeSlotFromIndex(int32_t index, const KPActionBase*)
{
    return index;
}
RefPtr<KPActionBase> KPActionDataSource::actionFolderForAction(const KPActionBase*)
{
    return nullptr;
}
RefPtr<Set> KPActionDataSource::families()
{
    return m_families;
}
void KPActionDataSource::addFamily(const Object*)
{
}
RefPtr<Array> KPActionDataSource::tags()
{
    return nullptr;
}
void KPActionDataSource::registerSystemAction(const RefPtr<KPAction>&)
{
}
void KPActionDataSource::unRegisterSystemAction(const KPAction*)
{
}
bool KPActionDataSource::isSystemAction(const KPAction*)
{
    return false;
}
RefPtr<KPAction> KPActionDataSource::loadSystemAction(const String&)
{
    return nullptr;
}
RefPtr<Dictionary> KPActionDataSource::newActionsByUID()
{
    return m_newActionsByUID;
}
bool KPActionDataSource::isNewAction(const String&)
{
    return false;
}
void KPActionDataSource::setNewAction(const String&, bool)
{
}
void KPActionDataSource::addDelegate(KPDataSourceDelegate*)
{
}
void KPActionDataSource::removeDelegate(KPDataSourceDelegate*)
{
}
void KPActionDataSource::actionAdded(const RefPtr<Object>&)
{
}
void KPActionDataSource::actionRemoved(const RefPtr<Object>&)
{
}
void KPActionDataSource::actionUpdated(const RefPtr<Object>&, bool, const RefPtr<Object>&, const RefPtr<Object>&)
{
}
void KPActionDataSource::actionIndexLoaded()
{
}
std::optional<Date> KPActionDataSource::modificationDate() const
{
    return m_modificationDate;
}
