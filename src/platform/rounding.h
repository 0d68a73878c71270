#pragma once

#include <QtGlobal>
#include <cmath>
#include <limits>

// Rounds to the nearest integer, halves to the even one, and keeps the result in the 32-bit range.
inline qint32 roundHalfEven32(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double r = std::nearbyint(value); // the default rounding mode rounds halves to even
    if (r >= static_cast<double>(std::numeric_limits<qint32>::max())) {
        return std::numeric_limits<qint32>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<qint32>::min())) {
        return std::numeric_limits<qint32>::min();
    }
    return static_cast<qint32>(r);
}

inline int roundHalfEven(double value)
{
    return roundHalfEven32(value);
}
