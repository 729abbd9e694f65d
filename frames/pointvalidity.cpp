#include "pointvalidity.h"

void markValidPoints(const double* x, const double* z, size_t n, ProfileUnit unit,
                     std::vector<unsigned char>& valid)
{
    valid.resize(n);
    for (size_t i = 0; i < n; ++i)
        valid[i] = z[i] != 0.0;
    if (unit != ProfileUnit::Millimetre)
        return;
    // Each run of x = 0 is judged by the x values on either side of it.
    size_t i = 0;
    while (i < n) {
        if (x[i] != 0.0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && x[end] == 0.0)
            ++end;
        const bool crossing = i > 0 && end < n
                              && ((x[i - 1] < 0.0 && x[end] > 0.0) || (x[i - 1] > 0.0 && x[end] < 0.0));
        if (!crossing) {
            for (size_t k = i; k < end; ++k)
                valid[k] = 0;
        }
        i = end;
    }
}
