#pragma once

#include <QString>

// The sensor's permanent memory: a file chosen by the operator, or memory
// when there is none. A file is replaced whole (written beside it, then
// renamed), so a crash never leaves half a file.
class FlashStore {
public:
    explicit FlashStore(const QString& path = QString());

    bool inMemory() const { return path_.isEmpty(); }
    const QString& path() const { return path_; }

    enum class Load { Stored, Nothing, Unreadable };
    // Stored: text holds what was stored. Nothing: nothing stored yet.
    // Unreadable: the file exists but cannot be read or is far too large;
    // message says why.
    Load load(QString& text, QString& message) const;
    // False with a message when the file cannot be written.
    bool save(const QString& text, QString& message);

    static constexpr qint64 kMaxFileBytes = 1 << 20;

private:
    QString path_;
    QString memory_;
    bool memoryHolds_ = false;
};
