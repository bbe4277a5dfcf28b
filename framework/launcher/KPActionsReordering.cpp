/*
 * Computes grid arrangements as plain data, without touching a view or the map it is given. A slot
 * map is spread out into a row of places, the dragged entry is moved or inserted there, and the
 * row is written back as a new map together with the differences.
 */
#include "launcher/KPActionsReordering.h"

#include "model/KPActionEntry.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

using namespace Orvex;

int32_t KPActionsReordering::slotOfKey(const Value& key)
{
    std::string text = key.isString() ? key.string().utf8() : std::string();
    char* end = nullptr;
    long slot = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "12" gives 12, while "12a", an empty text or a key that is
    // no string gives -1.
    return !text.empty() && end && *end == 0 ? int32_t(slot) : -1;
}

KPActionsReordering::Result KPActionsReordering::reorder(
    const Dictionary& slotMap, int32_t itemCount, std::optional<int32_t> from, int32_t to, const RefPtr<KPActionEntry>& dragged)
{
    std::vector<RefPtr<KPActionEntry>> places;
    std::vector<const KPActionEntry*> seen;
    // Only keys below itemCount are read, so the count has to cover the highest slot or the
    // entries beyond it drop out of the result.
    for (int32_t place = 0; place < itemCount; ++place) {
        RefPtr<KPActionEntry> entry = slotMap.get(KPActionEntry::slotKey(place)).asRef<KPActionEntry>();
        if (entry && std::find(seen.begin(), seen.end(), entry.get()) != seen.end()) {
            Log::write("Troubles...");
            entry = nullptr;
        }
        if (entry)
            seen.push_back(entry.get());
        places.push_back(std::move(entry));
    }
    auto clamp = [&](int32_t index) { return std::clamp(index, 0, std::max(0, int32_t(places.size()))); };
    if (from && *from >= 0 && *from < int32_t(places.size())) {
        RefPtr<KPActionEntry> moved = places[size_t(*from)];
        places.erase(places.begin() + *from);
        // The target counts in the row without the moved entry: with A, B, C and an empty place,
        // from 0 to 2 gives B, C, A, empty, and the moves 1→0, 2→1 and 0→2.
        places.insert(places.begin() + clamp(std::min(to, int32_t(places.size()))), moved);
    } else {
        places.insert(places.begin() + clamp(to), dragged);
    }

    // Where each entry stood before, by its action's uid.
    std::map<String, int32_t> before;
    RefPtr<Array> keys = slotMap.allKeys();
    for (const auto& key : *keys) {
        if (auto* entry = slotMap.get(key).as<KPActionEntry>())
            before.emplace(entry->actionUID(), slotOfKey(key));
    }
    Result result { Dictionary::create(), {}, {} };
    for (size_t place = 0; place < places.size(); ++place) {
        const auto& entry = places[place];
        if (!entry)
            continue;
        result.slotMap->set(KPActionEntry::slotKey(int32_t(place)), Value(entry));
        auto found = before.find(entry->actionUID());
        if (found == before.end())
            result.insertions.push_back(int32_t(place));
        else if (found->second != int32_t(place))
            result.moves.emplace_back(found->second, int32_t(place));
    }
    return result;
}

int32_t KPActionsReordering::itemCount(const Dictionary& slotMap)
{
    std::optional<int32_t> highest;
    RefPtr<Array> keys = slotMap.allKeys();
    for (const auto& key : *keys)
        highest = std::max(highest.value_or(INT32_MIN), slotOfKey(key));
    // A highest slot of 5 gives 7 places, 0 to 6, the last one empty.
    return highest ? *highest + 2 : 1;
}
