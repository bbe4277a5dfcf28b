#pragma once

#include "runtime/String.h"
#include <algorithm>
#include <cmath>
#include <optional>

namespace Orvex {

// An animation of one property of a view's layer ("CABasicAnimation"), kept by the view under a key:
// from one value to another over a duration, back again when it autoreverses, repeated, started
// `timeOffset` seconds into its timing and `beginTime` seconds after it was added (until then it holds
// its first value). What it changes is drawn only: the view answers its own values all along.
// - A rotation ("transform.rotation", radians) turns the view about its centre, over its own transform.
// - A translation ("transform.translation.x", ".y", points along the superview's axes) draws the view
//   that far from its place; translations under several keys add up.
// Other key paths are a view's own to read through `View::presentationValue` (a map's move to its region).
struct LayerAnimation {
    static constexpr const char* rotationKeyPath = "transform.rotation";
    static constexpr const char* translationXKeyPath = "transform.translation.x";
    static constexpr const char* translationYKeyPath = "transform.translation.y";

    String keyPath;
    double fromValue { 0 };
    double toValue { 0 };
    double duration { 0 };
    bool autoreverses { false };
    // Cycles to play (a cycle is there and back when it autoreverses); infinity plays for ever.
    double repeatCount { 1 };
    double timeOffset { 0 };
    double beginTime { 0 };

    // The value `elapsed` seconds after the animation was added; none once it has played out (the
    // property shows its own value again).
    std::optional<double> valueAt(double elapsed) const
    {
        if (!(duration > 0) || !std::isfinite(elapsed))
            return std::nullopt;
        double cycle = autoreverses ? 2 * duration : duration;
        double time = std::max(elapsed - (std::isfinite(beginTime) ? std::max(beginTime, 0.0) : 0.0), 0.0) + timeOffset;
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
