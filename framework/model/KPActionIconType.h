#pragma once

#include <cstdint>

// The kind of an action icon, as stored in its record's "type". Stored records may hold other values.
enum KPActionIconType : int64_t {
    KPActionIconTypeAppIcon = 0,
    KPActionIconTypeGlyph = 1,
    KPActionIconTypeContactPhoto = 2,
    KPActionIconTypePhoto = 3,
};
