#pragma once

#include "runtime/String.h"
#include <cmath>
#include <optional>

namespace Orvex {

// An animation of one property of a view's layer ("CABasicAnimation"), kept by the view under a key:
// from one value to another over a duration, back again when it autoreverses, repeated, and started
// `timeOffset` seconds into its timing. A rotation ("transform.rotation", radians) turns the view about
// its centre, over its own transform, each time it is drawn.
struct LayerAnimation {
    static constexpr const char* rotationKeyPath = "transform.rotation";

    String keyPath;
    double fromValue { 0 };
    double toValue { 0 };
    double duration { 0 };
    bool autoreverses { false };
    // Cycles to play (a cycle is there and back when it autoreverses); infinity plays for ever.
    double repeatCount { 1 };
    double timeOffset { 0 };

    // The value `elapsed` seconds after the animation was added; none once it has played out (the
    // property shows its own value again).
    std::optional<double> valueAt(double elapsed) const
    {
        if (!(duration > 0) || !std::isfinite(elapsed))
            return std::nullopt;
        double cycle = autoreverses ? 2 * duration : duration;
        double time = elapsed + timeOffset;
        double cycles = repeatCount > 0 ? repeatCount : 1;
        if (std::isfinite(cycles) && time >= cycles * cycle)
            return std::nullopt;
        double within = std::fmod(time, cycle);
        if (within < 0)
            within += cycle;
        double progress = within / duration;
        if (progress > 1)
            progress = 2 - progress;
        return fromValue + (toValue - fromValue) * progress;
    }
};

} // namespace Orvex
