#pragma once

#include <QByteArray>

#include <cstddef>

constexpr int kProductTextMaxChars = 2000;

// The result text of a product frame as it is shown and recorded: the
// characters up to the first zero byte, at most kProductTextMaxChars of them,
// and never more than bufferSize (a text without a zero inside its buffer
// stops at the buffer's end).
QByteArray copyProductText(const unsigned char* text, size_t bufferSize);
