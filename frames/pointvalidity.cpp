/*
 * Applies markValidPointsOf's rule to plain double arrays, point i being x[i], z[i].
 */
#include "pointvalidity.h"

void markValidPoints(const double* x, const double* z, size_t n, ProfileUnit unit,
                     std::vector<unsigned char>& valid)
{
    markValidPointsOf(n, unit, valid, [x](size_t i) { return x[i]; }, [z](size_t i) { return z[i]; });
}
