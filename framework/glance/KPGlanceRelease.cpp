/*
 * Releases the resources of glance objects taken out of a run, walking through groups down to
 * their leaves. Images are identified by variable name: the names still used by the remaining
 * glance are collected first, and any other name is released at most once.
 */
#include "glance/KPGlanceRelease.h"

#include "glance/KPGlanceGroup.h"
#include "glance/KPGlanceImage.h"
#include <set>
#include <string>

using namespace Orvex;

namespace {

void collectImageVariables(const KPGlanceObject& object, std::set<std::u16string>& names)
{
    if (auto* image = dynamic_cast<const KPGlanceImage*>(&object)) {
        if (!image->variable().isEmpty())
            names.insert(image->variable().toU16());
        return;
    }
    if (auto* group = dynamic_cast<const KPGlanceGroup*>(&object)) {
        for (const auto& child : group->children())
            collectImageVariables(*child, names);
    }
}

void releaseKeeping(KPGlanceObject& object, KPActionContext& context, std::set<std::u16string>& kept)
{
    if (auto* image = dynamic_cast<KPGlanceImage*>(&object)) {
        // Once released, a second leaf naming the same variable finds nothing left to release.
        if (image->variable().isEmpty() || !kept.insert(image->variable().toU16()).second)
            return;
        image->releaseResources(context);
        return;
    }
    if (auto* group = dynamic_cast<KPGlanceGroup*>(&object)) {
        for (const auto& child : group->children())
            releaseKeeping(*child, context, kept);
        return;
    }
    // Objects that are neither image nor group have no variable name to compare, so they are
    // released unconditionally.
    object.releaseResources(context);
}

} // namespace

namespace KPGlanceRelease {

void release(const std::vector<RefPtr<KPGlanceObject>>& objects, KPActionContext& context, const KPGlanceGroup* remaining)
{
    // Starts with the names in use and grows with each name released. With "a" in use and leaves
    // "a", "b", "b" leaving, one release happens, for the first "b".
    std::set<std::u16string> kept;
    if (remaining)
        collectImageVariables(*remaining, kept);
    for (const auto& object : objects) {
        if (object)
            releaseKeeping(*object, context, kept);
    }
}

} // namespace KPGlanceRelease
