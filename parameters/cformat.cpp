/*
 * Formats printf-style text into a QByteArray with the C locale's number formatting, by switching
 * only the calling thread's locale for the call.
 */
#include "cformat.h"

#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {

locale_t cLocale()
{
    // Made once on first use and shared by every call.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

QByteArray formatC(const char* format, ...)
{
    // Per thread, so other threads keep their locale meanwhile.
    const locale_t previous = uselocale(cLocale());
    va_list args;
    va_start(args, format);
    va_list retry;
    // The first vsnprintf uses up args, so a copy is kept for the second pass when the text does
    // not fit in 256 bytes.
    va_copy(retry, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    QByteArray text;
    if (length >= 0 && size_t(length) < sizeof small) {
        text = QByteArray(small, length);
    } else if (length > 0) {
        text.resize(length);
        std::vsnprintf(text.data(), size_t(length) + 1, format, retry);
    }
    va_end(retry);
    va_end(args);
    uselocale(previous);
    return text;
}
