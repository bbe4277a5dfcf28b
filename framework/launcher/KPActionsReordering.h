#pragma once

#include "core/RefPtr.h"
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Orvex {
class Dictionary;
class Value;
}
class KPActionEntry;

// The live arrangement of a grid while an action is dragged: a slot map (slot key → entry) in which the
// dragged entry moves to the place the finger rests on and the others close up behind it.
class KPActionsReordering final {
public:
    struct Result {
        Orvex::RefPtr<Orvex::Dictionary> slotMap;
        // Items that moved, from their old place to their new one, and places of entries new to the map.
        std::vector<std::pair<int32_t, int32_t>> moves;
        std::vector<int32_t> insertions;
    };

    // The arrangement of `itemCount` places with the entry at `from` (the dragged one) moved to `to`, or,
    // when the dragged entry is not in the map yet, inserted there. An entry met under a second key keeps
    // only its first place, so no entry is ever saved under two slots.
    static Result reorder(const Orvex::Dictionary& slotMap, int32_t itemCount, std::optional<int32_t> from, int32_t to,
        const Orvex::RefPtr<KPActionEntry>& dragged);
    // The places a grid shows during a drag: one empty place after the highest key, 1 for an empty map.
    static int32_t itemCount(const Orvex::Dictionary& slotMap);
    // The slot a slot map's key names; -1 for a key that names none.
    static int32_t slotOfKey(const Orvex::Value& key);
};
