#pragma once

#include "fuzzcheck.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The readers take a path: every input becomes the content of one file.
inline QString writeRecording(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<QTemporaryDir> dir(new QTemporaryDir);
    static const QString path = dir->filePath(QStringLiteral("profile_mm_input.txt"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    return path;
}
