/*
 * Keeps one block of Latin-1 text either in a file or, when the path is empty, inside the object
 * itself. load tells Nothing, Stored and Unreadable apart and gives a message for the last. save
 * replaces the file through QSaveFile, so a failed write leaves the old file as it was.
 */
#include "flashstore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

FlashStore::FlashStore(const QString& path) : path_(path) {}

FlashStore::Load FlashStore::load(QString& text, QString& message) const
{
    text.clear();
    if (inMemory()) {
        // memoryHolds_ tells an empty stored text apart from nothing saved yet.
        if (!memoryHolds_)
            return Load::Nothing;
        text = memory_;
        return Load::Stored;
    }
    const QFileInfo info(path_);
    if (!info.exists())
        return Load::Nothing;
    if (!info.isFile()) {
        message = QStringLiteral("%1 is not a file").arg(path_);
        return Load::Unreadable;
    }
    if (info.size() > kMaxFileBytes) {
        message = QStringLiteral("%1 is larger than %2 bytes").arg(path_).arg(kMaxFileBytes);
        return Load::Unreadable;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        message = QStringLiteral("cannot read %1: %2").arg(path_, file.errorString());
        return Load::Unreadable;
    }
    // Latin-1 maps each byte to one character and back, so text loaded here saves back as the same
    // bytes.
    text = QString::fromLatin1(file.read(kMaxFileBytes));
    return Load::Stored;
}

bool FlashStore::save(const QString& text, QString& message)
{
    if (inMemory()) {
        memory_ = text;
        memoryHolds_ = true;
        return true;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        message = QStringLiteral("cannot write %1: %2").arg(path_, file.errorString());
        return false;
    }
    const QByteArray bytes = text.toLatin1();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        message = QStringLiteral("cannot write %1: %2").arg(path_, file.errorString());
        return false;
    }
    return true;
}
