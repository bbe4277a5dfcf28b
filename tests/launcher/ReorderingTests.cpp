/*
 * Checks how a dragged entry is worked into a map from slots to entries. Each test builds a map,
 * calls reorder() with the slot count, the source slot if there is one, the target slot and the
 * entry, and compares the new map as a string with one place per slot.
 */
#include "launcher/KPActionsReordering.h"
#include "model/KPAction.h"
#include "model/KPActionEntry.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

RefPtr<KPActionEntry> entryNamed(const char* name, int32_t slot)
{
    auto action = KPAction::actionWithUid(String(name), String(name), nullptr, slot);
    return KPActionEntry::entryWithAction(action, nullptr, nullptr);
}

// The map's names by slot, "-" for an empty place, up to the given count.
std::string layout(const Dictionary& map, int32_t count)
{
    std::string text;
    for (int32_t slot = 0; slot < count; ++slot) {
        auto* entry = map.get(KPActionEntry::slotKey(slot)).as<KPActionEntry>();
        text += entry ? entry->actionUID().utf8() : "-";
    }
    return text;
}

TEST(Reordering, TheDraggedEntryMovesAndTheOthersCloseUp)
{
    auto map = Dictionary::create();
    std::vector<RefPtr<KPActionEntry>> entries;
    for (const char* name : { "A", "B", "C", "D" }) {
        entries.push_back(entryNamed(name, int32_t(entries.size())));
        map->set(KPActionEntry::slotKey(int32_t(entries.size() - 1)), Value(entries.back()));
    }
    // A goes from 0 to 2, so B and C each step down by one while D stays and is not listed. Moves
    // are pairs of old and new slot, with the dragged entry last.
    auto moved = KPActionsReordering::reorder(*map, 5, 0, 2, entries[0]);
    EXPECT_EQ(layout(*moved.slotMap, 5), "BCAD-");
    EXPECT_EQ(moved.moves, (std::vector<std::pair<int32_t, int32_t>> { { 1, 0 }, { 2, 1 }, { 0, 2 } }));
    EXPECT_TRUE(moved.insertions.empty());
    EXPECT_EQ(KPActionsReordering::itemCount(*moved.slotMap), 5);

    // An entry from another container comes in where the finger rests.
    auto visitor = entryNamed("X", 0);
    // Without a source slot nothing closes up, and B, C and D each shift up by one. The result
    // starts from ABCD again, as the first call left the given map unchanged.
    auto inserted = KPActionsReordering::reorder(*map, 5, std::nullopt, 1, visitor);
    EXPECT_EQ(layout(*inserted.slotMap, 6), "AXBCD-");
    EXPECT_EQ(inserted.insertions, std::vector<int32_t> { 1 });
    EXPECT_EQ(KPActionsReordering::itemCount(*Dictionary::create()), 1);
}

TEST(Reordering, AnEntryUnderTwoKeysKeepsOnlyItsFirstPlace)
{
    auto a = entryNamed("A", 0);
    auto b = entryNamed("B", 1);
    auto map = Dictionary::create();
    map->set(KPActionEntry::slotKey(0), Value(a));
    map->set(KPActionEntry::slotKey(1), Value(b));
    map->set(KPActionEntry::slotKey(3), Value(a));
    OrvexTest::LogCapture log;
    auto result = KPActionsReordering::reorder(*map, 5, 1, 0, b);
    EXPECT_EQ(layout(*result.slotMap, 5), "BA---");
    // Counted by identity over all keys, so a copy past the five slots printed above would be
    // found too.
    size_t placed = 0;
    RefPtr<Array> keys = result.slotMap->allKeys();
    for (const auto& key : *keys)
        placed += result.slotMap->get(key).as<KPActionEntry>() == a.get();
    EXPECT_EQ(placed, 1u) << "never saved under two slots";
    EXPECT_TRUE(log.contains("Troubles..."));
}

} // namespace
