#pragma once

namespace Orvex {
class Object;
}

// What the objects of a glance (groups, texts, photos, icons) answer to their group.
class KPGlanceObject {
public:
    virtual ~KPGlanceObject() = default;
    // The group the object sits in, held weakly.
    virtual void setGlanceGroup(Orvex::Object* group) = 0;
};
