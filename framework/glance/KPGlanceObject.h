#pragma once

namespace Orvex {
class Object;
}

// What the objects of a glance answer to their group. The glance objects themselves (groups, texts,
// photos, icons) come with the glances issue.
class KPGlanceObject {
public:
    virtual ~KPGlanceObject() = default;
    // The group the object sits in, held weakly.
    virtual void setGlanceGroup(Orvex::Object* group) = 0;
};
