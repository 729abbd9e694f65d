#pragma once

#include <cstddef>
#include <vector>

// The unit of a profile's values: sensor pixels (data mode 2) or millimetres
// (data modes 4 and 9).
enum class ProfileUnit { Pixel, Millimetre };

// Which points of a profile were measured, judged from the values the plot
// shows and the recorder writes (convertProfile). Those values mark a point
// the sensor did not deliver, or that lies outside the millimetre region, by
// writing the coordinate as 0, each coordinate judged on its own:
//  - z = 0: not measured (a negative pixel height, a height outside the
//    region);
//  - x = 0 in millimetres: outside the region, unless the profile passes
//    through x = 0 there: the nearest points before and after it with an x
//    other than 0 lie on opposite sides of 0. A clipped x stands beyond the
//    ends of the x run the region lets through, never between them.
// Pixel x is the column and 0 a real one. Every reader that turns values into
// geometry (export, 3D view, measurement) decides with this one rule.
// valid gets n entries, 1 for a measured point and 0 for any other.
void markValidPoints(const double* x, const double* z, size_t n, ProfileUnit unit,
                     std::vector<unsigned char>& valid);

// The same rule for points held otherwise: x(i) and z(i) give point i's.
template <class X, class Z>
void markValidPointsOf(size_t n, ProfileUnit unit, std::vector<unsigned char>& valid, X x, Z z)
{
    valid.resize(n);
    for (size_t i = 0; i < n; ++i)
        valid[i] = z(i) != 0.0;
    if (unit != ProfileUnit::Millimetre)
        return;
    // Each run of x = 0 is judged by the x values on either side of it.
    size_t i = 0;
    while (i < n) {
        if (x(i) != 0.0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && x(end) == 0.0)
            ++end;
        const bool crossing = i > 0 && end < n
                              && ((x(i - 1) < 0.0 && x(end) > 0.0) || (x(i - 1) > 0.0 && x(end) < 0.0));
        if (!crossing) {
            for (size_t k = i; k < end; ++k)
                valid[k] = 0;
        }
        i = end;
    }
}
