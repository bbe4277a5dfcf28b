/*
 * Matches the state of a table or collection before a batch of updates with its state after it.
 * First `check` proves that the section and row counts agree with the named changes and builds a
 * map from old to new section indexes; `follow` then uses that map to carry single rows across.
 * Deleted paths are read in the old numbering and inserted paths in the new one throughout.
 * Reloaded paths take no part, as they change neither counts nor positions.
 */
#include "ui/BatchUpdate.h"

#include "runtime/Exception.h"
#include "runtime/Format.h"
#include <algorithm>

namespace Orvex {

namespace {

Value count(size_t value)
{
    return Value(static_cast<int64_t>(value));
}

size_t countIn(const std::vector<IndexPath>& paths, size_t section)
{
    return static_cast<size_t>(
        std::count_if(paths.begin(), paths.end(), [&](auto& path) { return path.section == section; }));
}

bool contains(const std::vector<size_t>& list, size_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

std::vector<std::optional<size_t>> BatchUpdate::check(const std::vector<size_t>& countsBefore, size_t sectionsAfter,
    const std::function<size_t(size_t)>& countAfter, const char* container, const char* element) const
{
    // With 3 sections before, 2 inserted and 1 deleted, 4 must remain.
    size_t expected = countsBefore.size() + insertedSections.size() - deletedSections.size();
    if (sectionsAfter != expected) {
        throw Exception("NSInternalInconsistencyException",
            format("Invalid update: invalid number of sections. The number of sections contained in the %@ after the "
                   "update (%lu) must be equal to the number of sections contained in the %@ before the update "
                   "(%lu), plus or minus the number of sections inserted or deleted (%lu inserted, %lu deleted).",
                { Value(String(container)), count(sectionsAfter), Value(String(container)), count(countsBefore.size()),
                    count(insertedSections.size()), count(deletedSections.size()) }));
    }
    std::vector<std::optional<size_t>> newIndex(countsBefore.size());
    size_t next = 0;
    for (size_t old = 0; old < countsBefore.size(); ++old) {
        if (contains(deletedSections, old))
            continue;
        // Surviving sections keep their order and fill the new indexes that insertions leave free.
        // With 3 sections, 0 deleted and 1 inserted, old 1 becomes 0, and old 2 skips the inserted
        // 1 and becomes 2.
        while (contains(insertedSections, next))
            ++next;
        newIndex[old] = next++;
    }
    for (size_t old = 0; old < countsBefore.size(); ++old) {
        // Deleted sections have no count to compare, and inserted ones are not asked for theirs,
        // since this loop runs over the old sections.
        if (!newIndex[old])
            continue;
        size_t after = countAfter(*newIndex[old]);
        size_t added = countIn(inserted, *newIndex[old]);
        size_t removed = countIn(deleted, old);
        // Removals are added to the left side rather than subtracted on the right, so the unsigned
        // counts cannot wrap. For 5 rows before, 2 added and 1 removed, 6 after passes, as 6 + 1
        // equals 5 + 2.
        if (after + removed != countsBefore[old] + added) {
            throw Exception("NSInternalInconsistencyException",
                format("Invalid update: invalid number of %@ in section %lu. The number of %@ contained in an existing "
                       "section after the update (%lu) must be equal to the number of %@ contained in that section "
                       "before the update (%lu), plus or minus the number of %@ inserted or deleted from that "
                       "section (%lu inserted, %lu deleted).",
                    { Value(String(element)), count(*newIndex[old]), Value(String(element)), count(after),
                        Value(String(element)), count(countsBefore[old]), Value(String(element)), count(added),
                        count(removed) }));
        }
    }
    return newIndex;
}

// Expects the map that `check` returned for this same batch. A section outside the map gives none,
// like a deleted one.
std::optional<IndexPath> BatchUpdate::follow(IndexPath path, const std::vector<std::optional<size_t>>& sectionsAfter) const
{
    if (path.section >= sectionsAfter.size() || !sectionsAfter[path.section])
        return std::nullopt;
    if (std::find(deleted.begin(), deleted.end(), path) != deleted.end())
        return std::nullopt;
    // Deletions count by old paths, insertions by new ones.
    size_t row = path.row
        - static_cast<size_t>(std::count_if(deleted.begin(), deleted.end(),
            [&](auto& each) { return each.section == path.section && each.row < path.row; }));
    IndexPath moved { *sectionsAfter[path.section], row };
    std::vector<size_t> insertedRows;
    for (auto& each : inserted) {
        if (each.section == moved.section)
            insertedRows.push_back(each.row);
    }
    // Ascending order matters, because each insertion at or above the row pushes it down and may
    // bring the next one into reach. Old row 3 with row 1 deleted starts at 2; insertions at 0 and
    // 2 move it to 3, then to 4.
    std::sort(insertedRows.begin(), insertedRows.end());
    for (size_t insertedRow : insertedRows) {
        if (insertedRow <= moved.row)
            ++moved.row;
    }
    return moved;
}

} // namespace Orvex
