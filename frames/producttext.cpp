/*
 * Copies a product result text out of its buffer; a null buffer gives an empty array.
 */
#include "producttext.h"

#include <algorithm>
#include <cstring>

QByteArray copyProductText(const unsigned char* text, size_t bufferSize)
{
    if (!text)
        return {};
    const size_t limit = std::min(bufferSize, size_t(kProductTextMaxChars));
    const void* zero = std::memchr(text, 0, limit);
    // With no zero within limit bytes, exactly limit bytes are kept.
    const size_t length = zero ? size_t(static_cast<const unsigned char*>(zero) - text) : limit;
    return QByteArray(reinterpret_cast<const char*>(text), int(length));
}
