#pragma once

#include <cstdint>

// splitmix64: a small pseudo-random generator that gives the same sequence on
// every platform and standard library (std:: distributions do not), for the
// generators whose output is committed and for reproducible test input.
class SplitMix64
{
public:
    explicit SplitMix64 (std::uint64_t seed) : state (seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), from the top 53 bits.
    double unit() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state;
};
