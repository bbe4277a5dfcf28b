#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <cstdint>

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

class KPAction;
class KPActionBase;
class KPActionIcon;

// What a launcher grid reads its slots from: the action store, or the favorites of a domain. A slot is a
// numbered place of one container (a null folder is the top level); an empty slot answers null.
class KPDataSource {
public:
    virtual ~KPDataSource() = default;

    virtual Orvex::RefPtr<Orvex::Array> actionEntries() = 0;
    virtual Orvex::RefPtr<Orvex::Array> allActionEntries() = 0;
    virtual Orvex::RefPtr<KPActionBase> actionBySlot(int32_t slot, const KPActionBase* folder) = 0;
    virtual Orvex::RefPtr<KPActionBase> actionByUID(const Orvex::String& uid) = 0;
    // −1 when the source does not show the action.
    virtual int32_t slotForAction(const KPActionBase*) = 0;
    virtual Orvex::RefPtr<KPAction> actionWithName(
        const Orvex::String& name, Orvex::RefPtr<KPActionIcon>, int32_t slot) = 0;
    virtual void addAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) = 0;
    virtual void removeAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) = 0;
    // Answers whether the change was stored.
    virtual bool updateAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) = 0;
    // A slot of −1 is the first free slot of the target.
    virtual void moveAction(const Orvex::RefPtr<KPActionBase>&, int32_t slot, const KPActionBase* folder) = 0;
    virtual int32_t freeSlotFromIndex(int32_t index, const KPActionBase* folder) = 0;
    virtual Orvex::RefPtr<KPActionBase> actionFolderForAction(const KPActionBase*) = 0;
    virtual bool isNewAction(const Orvex::String& uid) = 0;
    virtual void load() = 0;
    virtual void storeAction(const Orvex::RefPtr<KPActionBase>&) = 0;
    virtual Orvex::RefPtr<KPActionBase> loadAction(const Orvex::String& uid) = 0;
    // Before every full reload of a grid.
    virtual void refresh() = 0;
    virtual void clearCachedData() = 0;
    // The highest slot in use, the basis of a grid's page count.
    virtual int32_t getMaxSlotForFolder(const KPActionBase* folder) = 0;
    // Slot keys ("%d") to entries made permanent; null changes nothing.
    virtual void applyReordering(const Orvex::RefPtr<Orvex::Dictionary>&, const KPActionBase* folder) = 0;
    // The top level's slot map.
    virtual Orvex::RefPtr<Orvex::Dictionary> actionsBySlot() = 0;
};
