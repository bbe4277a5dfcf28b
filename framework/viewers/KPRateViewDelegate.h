/*
 * Lets an owner hear of each change of the rate.
 */
#pragma once

#include <cstdint>

class KPRateView;

class KPRateViewDelegate {
public:
    virtual ~KPRateViewDelegate() = default;
    virtual void rateViewRateChanged(KPRateView&, int32_t rate) = 0;
};
