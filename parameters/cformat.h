#pragma once

#include <QByteArray>

// printf formatting by the C library in the C locale, whatever locale the
// process runs in. Unlike Qt's own formatting, exact ties round to even
// ("%3.1f" of 0.25 is "0.2") and -0 keeps its sign ("-0.0"), as every
// printf-based reader and writer of these texts expects.
QByteArray formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
