#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

namespace Orvex {
class Dictionary;
}

// What a screen keeps to take part in navigation along a path of segues: the rest of the path and the
// query handed along it. Screens that navigate further derive from it; any other screen keeps neither.
class KPLocalURLNavigation {
public:
    virtual ~KPLocalURLNavigation() = default;
    virtual Orvex::String navigationPath() const = 0;
    virtual void setNavigationPath(const Orvex::String&) = 0;
    virtual Orvex::RefPtr<Orvex::Dictionary> navigationQuery() const = 0;
    virtual void setNavigationQuery(Orvex::RefPtr<Orvex::Dictionary>) = 0;
};
