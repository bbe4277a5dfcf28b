#pragma once

#include "core/RefPtr.h"
#include <vector>

class KPActionContext;
class KPGlanceGroup;
class KPGlanceObject;

// Letting go of glance objects that leave a run's glance (cut off by Max Count, replaced by a new root,
// cleared): what they keep outside the tree, the images of their photos, is released with them, except
// an image that a leaf of the glance still in use names too (copies of a leaf share one variable).
namespace KPGlanceRelease {

void release(const std::vector<Orvex::RefPtr<KPGlanceObject>>& objects, KPActionContext&, const KPGlanceGroup* remaining);

} // namespace KPGlanceRelease
