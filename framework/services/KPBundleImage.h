#pragma once

#include "image/Image.h"

// Images of the framework's bundle by name: "Images/<name>@2x.png" of the resources, decoded once per
// process at scale 2. Null for a name the bundle lacks.
namespace KPBundleImage {
Orvex::RefPtr<Orvex::Image> named(const Orvex::String& name);
}
