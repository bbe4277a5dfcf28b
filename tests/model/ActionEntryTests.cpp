/*
 * Checks the light-weight entry that stands for an action or a folder: which values it copies, how
 * its JSON record reads back, when it asks a data source for the action, and how it keeps children
 * by slot. The tests build entries either from a live action, which links the two both ways, or
 * bare through childEntry. TestDataSource then shows by its load count whether an answer came from
 * memory or from the store. The last test follows the other direction, from the children's badges
 * through the entry to the folder that shows them.
 */
#include "ActionTestSupport.h"

#include "engine/KPLocalActionContext.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPScheduleDaily.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPValueHolder.h"
#include <thread>

using namespace Orvex;
using namespace ActionTest;

namespace ActionTest {

// A store that answers its records from a map and counts the loads.
class TestDataSource final : public KPActionDataSource {
    ORVEX_OBJECT(TestDataSource, KPActionDataSource)
public:
    RefPtr<KPActionBase> loadAction(const String& uid) override
    {
        // Counted before the lookup, so a miss counts as a load too.
        ++loads;
        auto found = records.find(uid);
        return found == records.end() ? nullptr : found->second;
    }
    // Not guarded by a lock, so a test fills it before it starts threads that load; after that,
    // concurrent lookups only read.
    std::map<String, RefPtr<KPActionBase>> records;
    // Atomic because the racing readers call loadAction from several threads at once.
    std::atomic<int> loads { 0 };
};

ORVEX_DEFINE_CLASS(TestDataSource)

} // namespace ActionTest

namespace {

class ActionEntries : public ActionTestBase { };

// A null badge leaves the text unset, while "" is set as an empty text, so the badge cases can
// tell the two apart.
RefPtr<KPActionEntry> childEntry(const char* uid, int32_t slot, const char* badge = nullptr)
{
    auto entry = make<KPActionEntry>();
    entry->setActionUID(uid);
    entry->setActionSlot(slot);
    if (badge)
        entry->setBadgeText(badge);
    return entry;
}

bool loadedEntryAccepts(const RefPtr<KPActionEntry>& entry, const char* uti)
{
    // Going through JSON gives an entry with no action to ask, so the answer can only come from
    // the stored acceptFileExtensions text.
    auto loaded = KPJSONSerializer().deSerializeFromString(jsonText(entry)).asRef<KPActionEntry>();
    return loaded && !loaded->action() && loaded->isAvailableForUTIs({ uti });
}

} // namespace

TEST_F(ActionEntries, EntryOfAnActionAndItsRecord)
{
    auto store = make<TestDataSource>();
    auto action = makeFullAction();
    auto entry = KPActionEntry::entryWithAction(action, nullptr, store.get());
    EXPECT_EQ(entry->actionUID(), actionUID);
    EXPECT_EQ(entry->actionShortUID(), "hello");
    EXPECT_EQ(entry->actionSlot(), 3);
    // An entry made from an action starts at -1, while the one loaded further down reads 0; the
    // record has no key for this value.
    EXPECT_EQ(entry->maxSlot(), -1);
    EXPECT_TRUE(entry->scheduled());
    EXPECT_TRUE(entry->hasLocation());
    EXPECT_EQ(entry->family(), "tools");
    EXPECT_EQ(entry->tags(), "a, b");
    EXPECT_EQ(entry->badgeText(), "4");
    EXPECT_EQ(entry->nfcTagID(), "04:A2:3B");
    EXPECT_EQ(entry->acceptFileExtensions(), "public.image,txt");
    EXPECT_EQ(entry->action(), action);
    EXPECT_EQ(action->actionEntry(), entry);
    EXPECT_EQ(entry->dataSource(), store);

    // While linked, the action's slot is the entry's.
    entry->setActionSlot(9);
    EXPECT_EQ(action->slot(), 9);

    // Accepted inputs are answered without loading the action.
    EXPECT_TRUE(loadedEntryAccepts(entry, "public.png"));
    EXPECT_FALSE(loadedEntryAccepts(entry, "public.mp3"));

    // A disabled schedule does not count as scheduled.
    action->schedule()->setEnabled(false);
    // The flag is taken when an entry is made, hence a second entry here; the first one still
    // writes "scheduled":true below.
    EXPECT_FALSE(KPActionEntry::entryWithAction(action, nullptr, store.get())->scheduled());

    String text = jsonText(entry);
    // Pins the key order as well as the values: slot 9 is the one set above, and an entry without
    // a child list writes no actionEntries key.
    EXPECT_EQ(text,
        String("{\"$class$\":\"KPActionEntry\",\"actionUID\":\"") + actionUID
            + "\",\"actionShortUID\":\"hello\",\"actionSlot\":9,\"acceptFileExtensions\":\"public.image,txt\","
              "\"scheduled\":true,\"hasLocation\":true,\"family\":\"tools\",\"tags\":\"a, b\",\"badgeText\":\"4\","
              "\"nfcTagID\":\"04:A2:3B\"}");
    auto loaded = KPJSONSerializer().deSerializeFromString(text).asRef<KPActionEntry>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->maxSlot(), 0);
    EXPECT_FALSE(loaded->actionEntries());
    EXPECT_EQ(jsonText(loaded), text);
    // The loaded copy has no action linked, yet must be equal and hash alike, so neither may
    // depend on the live action.
    EXPECT_TRUE(loaded->isEqual(*entry));
    EXPECT_EQ(loaded->hash(), entry->hash());
}

// Readers racing on a cold entry may each read the record (the read must not hold the entry's lock), but
// every one of them gets the object the first to finish kept, and later reads load nothing.
TEST_F(ActionEntries, ActionsLoadFromTheStoreAndKeepTheFirst)
{
    auto store = make<TestDataSource>();
    auto entry = childEntry(actionUID, 0);
    entry->setDataSource(store.get());
    // A miss is not remembered: while the store has no record, both calls ask it, which makes two
    // loads.
    EXPECT_FALSE(entry->action());
    EXPECT_FALSE(entry->action());
    EXPECT_EQ(store->loads, 2);

    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    store->records[actionUID] = action;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] { EXPECT_EQ(entry->action(), action); });
    for (auto& reader : readers)
        reader.join();
    // The two misses plus one to four loads by the readers: 3 if one reader finishes before the
    // others look, 6 if all four load.
    int loadsAfterRace = store->loads;
    EXPECT_GE(loadsAfterRace, 3);
    EXPECT_LE(loadsAfterRace, 6);
    EXPECT_EQ(entry->action(), action);
    EXPECT_EQ(store->loads, loadsAfterRace);
    // Loading links the action back to its entry, just as entryWithAction does.
    EXPECT_EQ(action->actionEntry(), entry);

    // Clearing cached data never loads.
    auto unloaded = childEntry("other", 0);
    unloaded->setDataSource(store.get());
    unloaded->clearCachedData();
    EXPECT_EQ(store->loads, loadsAfterRace);
    entry->clearCachedData();
}

TEST_F(ActionEntries, ChildListsAndTheSlotMap)
{
    auto store = make<TestDataSource>();
    auto folder = KPActionFolder::actionFolderWithUid("F", "Folder", nullptr);
    auto entry = KPActionEntry::entryWithAction(folder, nullptr, store.get());
    // A folder's entry has no actionEntries key before its first child, but already answers an
    // empty slot map; a bare entry answers null.
    EXPECT_FALSE(entry->store({})->contains("actionEntries"));
    EXPECT_TRUE(entry->actionsBySlot()->isEmpty());
    EXPECT_FALSE(make<KPActionEntry>()->actionsBySlot());

    auto a = childEntry("a", 0);
    entry->addActionEntry(a);
    // The entry passed in is another object with another slot, so only the uid "a" can match. Once
    // a list exists it is stored even when empty, as [].
    entry->removeActionEntry(childEntry("a", 5));
    EXPECT_EQ(jsonText(entry->store({})->get("actionEntries")), "[]");

    // Two children in one slot: the map is smaller than the list and the later child wins.
    auto b = childEntry("b", 1);
    auto c = childEntry("c", 1);
    entry->setActionEntries(Array::create({ Value(a), Value(b), Value(c) }));
    // Setting the list leaves maxSlot alone, even though the children sit in slots 0 and 1.
    EXPECT_EQ(entry->maxSlot(), -1);
    ASSERT_EQ(entry->actionsBySlot()->count(), 2u);
    // The map is keyed by the slot number as text.
    EXPECT_EQ(entry->actionsBySlot()->get("1"), Value(c));
    store->records["c"] = KPAction::actionWithUid("c", "C", nullptr, 1);
    // actionBySlot goes from the slot to child c and on to its action, which c loads from the
    // source set here.
    c->setDataSource(store.get());
    auto inSlot = entry->actionBySlot(1);
    ASSERT_TRUE(inSlot);
    EXPECT_EQ(inSlot->uid(), "c");
    EXPECT_FALSE(entry->actionBySlot(7));

    // Removing goes by uid and takes every child with it.
    entry->addActionEntry(childEntry("b", 4));
    // The list is now a, b, c and a second b. Neither b is in slot 0, yet both go, leaving a and
    // c.
    entry->removeActionEntry(childEntry("b", 0));
    ASSERT_EQ(entry->actionEntries()->count(), 2u);
    EXPECT_EQ(entry->actionsBySlot()->get("0"), Value(a));

    // Updating a slot replaces the child that held it.
    auto d = childEntry("d", 0);
    // a held slot 0, so it is dropped and d goes to the end: [a, c] becomes [c, d]. The list order
    // is therefore not the slot order.
    entry->updateActionEntry(d, 0);
    ASSERT_EQ(entry->actionEntries()->count(), 2u);
    EXPECT_EQ(entry->actionEntries()->at(0), Value(c));
    EXPECT_EQ(entry->actionEntries()->at(1), Value(d));
    EXPECT_EQ(entry->actionsBySlot()->get("0"), Value(d));

    // The stored children come back as entries.
    auto loaded = KPJSONSerializer().deSerializeFromString(jsonText(entry)).asRef<KPActionEntry>();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->actionEntries()->count(), 2u);
    EXPECT_EQ(loaded->actionEntries()->at(1).as<KPActionEntry>()->actionUID(), "d");
    // A record with children loads with -1, unlike the 0 of a record without them.
    EXPECT_EQ(loaded->maxSlot(), -1);
    EXPECT_EQ(jsonText(loaded), jsonText(entry));
}

TEST_F(ActionEntries, FolderBadgesAndRecord)
{
    auto folder = KPActionFolder::actionFolderWithUid("F", "Folder", nullptr);
    // The getter does not answer with text set by hand; once an entry is linked, it works the
    // badge out from the children.
    folder->setBadgeText("stored, not shown");
    EXPECT_TRUE(folder->badgeText().isNull());
    auto entry = KPActionEntry::entryWithAction(folder, nullptr, nullptr);
    EXPECT_TRUE(entry->badgeText().isNull());

    struct Case {
        std::vector<const char*> badges;
        const char* shown;
    } cases[] = {
        { { "3", nullptr, "4" }, "7" },
        { { "3", "", "abc", "4" }, "\u2731" },
        { { "3", "-1" }, "\u2731" },
        { { nullptr, "" }, nullptr },
        { {}, nullptr },
    };
    for (const auto& c : cases) {
        auto children = Array::create();
        int32_t slot = 0;
        // The slots count up because two children in one slot would collapse into one in the slot
        // map.
        for (const char* badge : c.badges)
            children->append(childEntry("child", slot++, badge));
        entry->setActionEntries(children);
        EXPECT_EQ(folder->badgeText(), c.shown ? String(c.shown) : String());
    }

    entry->setActionEntries(Array::create({ Value(childEntry("x", 0, "2")) }));
    entry->setActionSlot(6);
    // The record holds the badge worked out from the child, "2", not the text set at the top. It
    // has no key for slot 6, which the folder answers through its entry.
    auto record = folder->store({});
    EXPECT_EQ(keysOf(*record),
        (std::vector<String> { "$class$", "uid", "name", "actionIconSize", "badgeText", "folderDecoration" }));
    EXPECT_EQ(record->get("badgeText"), Value("2"));
    EXPECT_EQ(record->get("folderDecoration"), Value(false));
    EXPECT_EQ(folder->slot(), 6);
    EXPECT_EQ(folder->decorationAppUID(), "folder");

    auto loaded = KPJSONSerializer().deSerializeFromString(jsonText(folder)).asRef<KPActionFolder>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "Folder");
    EXPECT_FALSE(loaded->folderDecoration());
}
