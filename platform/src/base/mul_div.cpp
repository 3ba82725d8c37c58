// MulDiv: scaling with a 64-bit intermediate product.
#include <cstdint>
#include <limits>

#include "winapi/system.h"

KAVPLAT_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0)
        return -1;
    const int64_t product = int64_t(nNumber) * int64_t(nNumerator);
    // |product| <= 2^62, so adding half the divisor cannot overflow.
    const int64_t magnitude = product < 0 ? -product : product;
    const int64_t divisor = nDenominator < 0 ? -int64_t(nDenominator) : int64_t(nDenominator);
    const int64_t quotient = (magnitude + divisor / 2) / divisor;
    const int64_t result = (product < 0) != (nDenominator < 0) ? -quotient : quotient;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}
