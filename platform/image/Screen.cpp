/*
 * Keeps one scale for the process in an atomic, so threads read and set it without a lock.
 */
#include "image/Screen.h"

#include <atomic>

namespace Orvex::Screen {

namespace {
std::atomic<double> s_mainScale { 2.0 };
}

double mainScale()
{
    return s_mainScale.load(std::memory_order_relaxed);
}

void setMainScale(double scale)
{
    if (scale > 0)
        s_mainScale.store(scale, std::memory_order_relaxed);
}

} // namespace Orvex::Screen
