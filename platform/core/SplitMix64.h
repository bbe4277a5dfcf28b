#pragma once

#include <cstdint>
#include <random>

namespace Orvex {

// A generator of one word of state, for picks that need no strength (a random element, an animation's
// phase). Kept per thread, it costs each thread 8 bytes of thread-local storage where the library's
// Mersenne twister costs 2.5 KB, which every thread the process starts would set up.
struct SplitMix64 {
    using result_type = uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type(0); }

    static SplitMix64 seeded()
    {
        std::random_device device;
        return { (uint64_t(device()) << 32) | device() };
    }

    result_type operator()()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t state;
};

} // namespace Orvex
