#pragma once

#include <algorithm>
#include <climits>

// Integer conversions that never reach undefined behaviour, whatever a host,
// a chunk or a division by a bad tempo hands them.
namespace SafeMath
{
    // Truncation toward zero that saturates at the int range and maps NaN to 0.
    inline int truncToInt (double v) noexcept
    {
        if (! (v == v))
            return 0;
        if (v >= 2147483647.0)
            return INT_MAX;
        if (v <= -2147483648.0)
            return INT_MIN;
        return static_cast<int> (v);
    }

    inline int clampToInt (long long v) noexcept
    {
        return (int) std::clamp (v, (long long) INT_MIN, (long long) INT_MAX);
    }

    inline int subtractSaturating (int a, int b) noexcept { return clampToInt ((long long) a - b); }
    inline int addSaturating (int a, int b) noexcept { return clampToInt ((long long) a + b); }
} // namespace SafeMath
