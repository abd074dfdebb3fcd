#pragma once

#include <cmath>

namespace sorvane {

// Nearest integer, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4), as every
// layout and percentage rule of the program rounds.
inline long long RoundHalfEven(double value)
{
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    long long result = static_cast<long long>(floorValue);
    if (diff > 0.5 || (diff == 0.5 && (result % 2 != 0)))
        ++result;
    return result;
}

} // namespace sorvane
