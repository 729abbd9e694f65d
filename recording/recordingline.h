#pragma once

// The lines of a recording file: one line per point,
//     x; profile number; z;
// with x and z in fixed notation with three decimals (C locale), followed by
// the platform's line end. A product result adds one line with its text.

#ifdef _WIN32
inline constexpr char kRecordingLineEnd[] = "\r\n";
#else
inline constexpr char kRecordingLineEnd[] = "\n";
#endif

// Room formatPointLine needs at most: two doubles in fixed notation (up to 309
// integer digits each), a 32-bit number, separators and the line end.
inline constexpr int kMaxPointLineSize = 2 * 320 + 16 + 8;

// Writes one point line, line end included, into buffer (at least
// kMaxPointLineSize bytes) and returns its length. Not terminated. The bytes
// are those of printf's "%.3f; %d; %.3f;" in the C locale, without the
// locale, the allocation or printf's cost.
int formatPointLine(char* buffer, double x, int profileNumber, double z);

// The number a point line holds for value: value rounded to three decimals
// as formatPointLine rounds it, as the double nearest to that decimal, with
// value's sign (so "-0.000" stays -0). Formatted again it gives the same
// text. Values from 2^43 on (where doubles lie more than a thousandth apart),
// infinities and NaN as they are.
double recordedValue(double value);
