#pragma once

#include "operatormessage.h"

#include <QString>
#include <QStringList>

#include <array>

// The eight kept plot ranges, in the order of profileRangeKeys().
enum ProfileRangeIndex {
    PixelLowerX, PixelUpperX, PixelLowerZ, PixelUpperZ,
    MillimetreLowerX, MillimetreUpperX, MillimetreLowerZ, MillimetreUpperZ,
    ProfileRangeCount
};
using ProfileRanges = std::array<double, ProfileRangeCount>;

// Keys of the group "Range", in the order of writing.
const std::array<const char*, ProfileRangeCount>& profileRangeKeys();

// A new registry entry as typed into the panel: the four address fields as
// they stand and the port spin box's value.
struct NewSensorEntry {
    QString name;
    std::array<QString, 4> addressParts;
    int port = 0;
};

// Address and port of one entry, as stored; both empty for no entry.
struct SensorEntryAddress {
    QString address;
    QString port;
};

// What an add or remove did. When changed, the window refills its two lists
// from sensorNames() and makes currentRow current (-1: none). The message is
// shown in every case where it is not None.
struct RegistryChange {
    bool changed = false;
    int currentRow = -1;
    OperatorMessage message;
};

// The sensor registry in "3DSensor.ini": count, names, addresses and ports in
// the group "Sensors" and the kept plot ranges in the group "Range". The file
// is opened anew for every value read or written. Names are kept in memory;
// addresses and ports are always read from the file.
//
// A write the file refuses is detected: the value is put back as it was (so a
// later read or write of the same file does not see it), the operation stops
// and the in-memory list stays as it was.
class SensorRegistry {
public:
    explicit SensorRegistry(const QString& settingsFile);

    // dataDir + "/3DSensor.ini".
    static QString settingsFileIn(const QString& dataDir);

    const QString& settingsFile() const { return file; }

    // Empty text for a missing file, group or key.
    QString readSetting(const QString& group, const QString& key) const;
    // false when the file could not be written; failure then says why.
    bool writeSetting(const QString& group, const QString& key, const QString& text,
                      QString* failure = nullptr);
    bool removeSetting(const QString& group, const QString& key, QString* failure = nullptr);

    // Reads the count and the names; a name missing from the file reads as
    // an empty name, keys beyond the count are ignored.
    void load();
    int sensorCount() const { return count; }
    const QStringList& sensorNames() const { return names; }

    // Entry row + 1 as stored, read from the file now.
    SensorEntryAddress entryAddress(int row) const;

    RegistryChange addSensor(const NewSensorEntry& entry);
    // Removes the entry shown in row currentRow of the list.
    RegistryChange removeSensor(int currentRow);

    // Missing or unreadable values read as 0. Written with 'g' and 6
    // significant digits.
    ProfileRanges readRanges() const;
    bool writeRanges(const ProfileRanges& ranges, QString* failure = nullptr);

    // Why the settings file cannot be written, for the operator.
    static QString writeFailureReason(const QString& settingsFile);

private:
    bool writeEntry(int number, const QString& name, const QString& address, const QString& port,
                    QString* failure);

    QString file;
    int count = 0;
    QStringList names;
};
