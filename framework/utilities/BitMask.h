#pragma once

#include <cstdint>

// Flag words (a glance group's set of sizes and the like), exported as plain functions.

// True when every bit of the mask is set in the value; a mask of 0 is always set.
inline bool checkBit(uint32_t value, uint32_t mask)
{
    return (value & mask) == mask;
}
inline uint32_t setBit(uint32_t value, uint32_t mask)
{
    return value | mask;
}
inline uint32_t clearBit(uint32_t value, uint32_t mask)
{
    return value & ~mask;
}
inline uint32_t toggleBit(uint32_t value, uint32_t mask, bool flag)
{
    return flag ? setBit(value, mask) : clearBit(value, mask);
}
