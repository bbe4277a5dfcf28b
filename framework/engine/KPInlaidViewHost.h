#pragma once

#include "runtime/Color.h"
#include "core/RefPtr.h"

namespace Orvex {
class String;
class Value;
class View;
} // namespace Orvex

// A screen that offers room for a small view of someone else's (the progress display's spinner) in
// place of an overlay over the whole screen. Main thread.
class KPInlaidViewHost {
public:
    static constexpr const char* protocolName = "KPInlaidViewHost";

    virtual ~KPInlaidViewHost() = default;

    virtual Orvex::Size inlaidViewSize() const = 0;
    virtual bool acceptsInlaidView(const Orvex::View&) const = 0;
    virtual Orvex::RefPtr<Orvex::View> inlaidView() const = 0;
    // Null takes the view away.
    virtual void setInlaidView(Orvex::RefPtr<Orvex::View>) = 0;
    // Hosts that label what they hold answer YES; the others are given the view through the plain form.
    virtual bool setInlaidView(Orvex::RefPtr<Orvex::View>, const Orvex::String& tag, const Orvex::String& tooltip,
        const Orvex::Value& context)
    {
        return false;
    }
};
