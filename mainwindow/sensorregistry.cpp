/*
 * Keeps the sensor list in an INI file. Under the group Sensors, the keys SensorName, SensorIP and
 * SensorPort are numbered 1 to NumberOfSensors; the names are also cached in memory. The last
 * profile ranges sit under the group Range. Every read and write opens its own QSettings on the
 * file. writeSetting and removeSetting sync at once and put the old value back on failure.
 * addSensor and removeSensor work from count and names as load last set them, and return a
 * RegistryChange with the message for the operator.
 */
#include "sensorregistry.h"

#include "sensoraddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

namespace {

const QString kSensors = QStringLiteral("Sensors");
const QString kCountKey = QStringLiteral("NumberOfSensors");

// Every box the registry asks for, under the window's one title.
enum class RegistryMessage { Incomplete, NameExists, PortOutOfRange, WriteFailed, Added, Removed };

struct MessageText {
    RegistryMessage id;
    OperatorMessage::Kind kind;
    const char* text;
};

// Looked up by id in message(). The texts are marked for translation here and translated when a
// message is built.
const MessageText kMessages[] = {
    {RegistryMessage::Incomplete, OperatorMessage::Critical,
     QT_TRANSLATE_NOOP("Tavilon", "The data you give is incomplete.\nPlease fill in all the data.")},
    {RegistryMessage::NameExists, OperatorMessage::Critical,
     QT_TRANSLATE_NOOP("Tavilon", "The name you give is already existing.\nPlease enter another name.")},
    {RegistryMessage::PortOutOfRange, OperatorMessage::Critical,
     QT_TRANSLATE_NOOP("Tavilon", "The port you give is out of range.\nPlease enter a port from 1 to 65535.")},
    {RegistryMessage::WriteFailed, OperatorMessage::Critical,
     QT_TRANSLATE_NOOP("Tavilon", "The registry file %1 could not be written:\n%2\nThe sensor list is unchanged.")},
    {RegistryMessage::Added, OperatorMessage::Information,
     QT_TRANSLATE_NOOP("Tavilon", "The sensor is successfully added.")},
    {RegistryMessage::Removed, OperatorMessage::Information,
     QT_TRANSLATE_NOOP("Tavilon", "The sensor is successfully removed.")},
};

QString tr(const char* text)
{
    return QCoreApplication::translate("Tavilon", text);
}

OperatorMessage message(RegistryMessage id)
{
    for (const MessageText& m : kMessages) {
        if (m.id == id)
            return {m.kind, tr("Orvane"), tr(m.text), {}};
    }
    // An id missing from the table gives an empty OperatorMessage.
    return {};
}

RegistryChange refused(RegistryMessage id)
{
    RegistryChange change;
    change.message = message(id);
    return change;
}

RegistryChange writeFailed(const QString& file, const QString& reason)
{
    RegistryChange change;
    change.message = message(RegistryMessage::WriteFailed);
    // The native path and the reason fill %1 and %2 in one arg call, so a % inside the path is not
    // read as a placeholder.
    change.message.text = change.message.text.arg(QDir::toNativeSeparators(file), reason);
    return change;
}

// For example, numbered("SensorIP", 3) gives SensorIP3.
QString numbered(const char* key, int number)
{
    return QLatin1String(key) + QString::number(number);
}

QString fullKey(const QString& group, const QString& key)
{
    return group + QLatin1Char('/') + key;
}

} // namespace

const std::array<const char*, ProfileRangeCount>& profileRangeKeys()
{
    // Index i is the key for ranges[i] in readRanges and writeRanges: pixels first, then
    // millimetres, each as lower X, upper X, lower Y, upper Y.
    static const std::array<const char*, ProfileRangeCount> keys = {
        "LastProfilePixelLowerX", "LastProfilePixelUpperX", "LastProfilePixelLowerY", "LastProfilePixelUpperY",
        "LastProfileMMLowerX",    "LastProfileMMUpperX",    "LastProfileMMLowerY",    "LastProfileMMUpperY",
    };
    return keys;
}

SensorRegistry::SensorRegistry(const QString& settingsFile) : file(settingsFile) {}

QString SensorRegistry::settingsFileIn(const QString& dataDir)
{
    return dataDir + QStringLiteral("/3DSensor.ini");
}

QString SensorRegistry::readSetting(const QString& group, const QString& key) const
{
    QSettings settings(file, QSettings::IniFormat);
    // A missing key reads as an empty string.
    return settings.value(fullKey(group, key)).toString();
}

// QSettings keeps a change that failed to reach the disk in a cache shared by
// every QSettings on the same file: later reads would see it and the next
// successful write would store it. Putting the old value back makes that
// pending change harmless.
bool SensorRegistry::writeSetting(const QString& group, const QString& key, const QString& text,
                                  QString* failure)
{
    const QString path = fullKey(group, key);
    QSettings settings(file, QSettings::IniFormat);
    // Noted before the write, so a failure can either restore the old value or remove the key
    // again.
    const bool existed = settings.contains(path);
    const QVariant old = settings.value(path);
    settings.setValue(path, text);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    if (existed)
        settings.setValue(path, old);
    else
        settings.remove(path);
    // failure may be null; the reason is worked out only when it is asked for.
    if (failure)
        *failure = writeFailureReason(file);
    return false;
}

bool SensorRegistry::removeSetting(const QString& group, const QString& key, QString* failure)
{
    const QString path = fullKey(group, key);
    QSettings settings(file, QSettings::IniFormat);
    // A key already absent counts as removed, and the file is not touched.
    if (!settings.contains(path))
        return true;
    const QVariant old = settings.value(path);
    settings.remove(path);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    settings.setValue(path, old);
    if (failure)
        *failure = writeFailureReason(file);
    return false;
}

QString SensorRegistry::writeFailureReason(const QString& settingsFile)
{
    // Probes in turn: a folder in the way, then an existing file that cannot be opened read-write,
    // then the nearest existing folder, which must take a temporary file. When every probe passes,
    // the general text remains.
    const QFileInfo info(settingsFile);
    if (info.isDir())
        return tr("A folder has the file's name.");
    if (info.exists()) {
        QFile probe(settingsFile);
        if (!probe.open(QIODevice::ReadWrite))
            return probe.errorString();
    }
    // The file is written through a lock file and a temporary file beside it.
    QString folder = info.absolutePath();
    // Walks up to the nearest existing folder, stopping at the root. For example,
    // /data/a/b/3DSensor.ini with only /data present stops at /data.
    while (!QFileInfo::exists(folder) && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    if (!QFileInfo(folder).isDir())
        return tr("%1 is not a folder.").arg(QDir::toNativeSeparators(folder));
    QTemporaryFile probe(folder + QStringLiteral("/probe-XXXXXX"));
    if (!probe.open())
        return tr("The folder %1 cannot be written: %2").arg(QDir::toNativeSeparators(folder), probe.errorString());
    return tr("The file system refused the write.");
}

void SensorRegistry::load()
{
    // A missing or non-numeric count reads as 0, and a negative one is raised to 0.
    count = qMax(0, readSetting(kSensors, kCountKey).toInt());
    names.clear();
    // Row r of names belongs to the keys numbered r + 1.
    for (int k = 1; k <= count; ++k)
        names.append(readSetting(kSensors, numbered("SensorName", k)));
}

SensorEntryAddress SensorRegistry::entryAddress(int row) const
{
    if (row < 0 || row >= count)
        return {};
    return {readSetting(kSensors, numbered("SensorIP", row + 1)),
            readSetting(kSensors, numbered("SensorPort", row + 1))};
}

bool SensorRegistry::writeEntry(int number, const QString& name, const QString& address, const QString& port,
                                QString* failure)
{
    // Stops at the first failed write and leaves the keys written before it in place.
    return writeSetting(kSensors, numbered("SensorName", number), name, failure)
        && writeSetting(kSensors, numbered("SensorIP", number), address, failure)
        && writeSetting(kSensors, numbered("SensorPort", number), port, failure);
}

RegistryChange SensorRegistry::addSensor(const NewSensorEntry& entry)
{
    // The checks run in this order, and the first that fails names the message: an empty field,
    // then a name already listed (exact case), then the port.
    bool incomplete = entry.name.isEmpty();
    for (const QString& part : entry.addressParts)
        incomplete = incomplete || part.isEmpty();
    if (incomplete)
        return refused(RegistryMessage::Incomplete);
    if (names.contains(entry.name, Qt::CaseSensitive))
        return refused(RegistryMessage::NameExists);
    if (!isValidSensorPort(entry.port))
        return refused(RegistryMessage::PortOutOfRange);

    // The parts are joined as typed; for example, 192, 168, 0 and 10 give 192.168.0.10.
    const QString address = entry.addressParts[0] + QLatin1Char('.') + entry.addressParts[1] + QLatin1Char('.')
                          + entry.addressParts[2] + QLatin1Char('.') + entry.addressParts[3];
    // The new entry takes the number one past the last listed.
    const int n = count + 1;
    QString failure;
    // The count goes last: entries beyond it are ignored, so a failure on the
    // way leaves the registry as it was.
    if (!writeEntry(n, entry.name, address, QString::number(entry.port), &failure)
        || !writeSetting(kSensors, kCountKey, QString::number(n), &failure))
        return writeFailed(file, failure);

    count = n;
    names.append(entry.name);
    RegistryChange change;
    change.changed = true;
    // The new sensor's row, counted from 0.
    change.currentRow = n - 1;
    change.message = message(RegistryMessage::Added);
    return change;
}

RegistryChange SensorRegistry::removeSensor(int currentRow)
{
    if (currentRow < 0 || currentRow >= count)
        return {};

    const int n = count;
    QString failure;
    // Shifts every entry after the removed one down by one number. Removing row 1 of 4 copies
    // entries 3 and 4 to 2 and 3, then deletes entry 4's keys.
    for (int k = currentRow + 2; k <= n; ++k) {
        const QString name = readSetting(kSensors, numbered("SensorName", k));
        const QString address = readSetting(kSensors, numbered("SensorIP", k));
        const QString port = readSetting(kSensors, numbered("SensorPort", k));
        if (!writeEntry(k - 1, name, address, port, &failure))
            return writeFailed(file, failure);
    }
    // The count is lowered only after the last entry's keys are gone.
    if (!removeSetting(kSensors, numbered("SensorName", n), &failure)
        || !removeSetting(kSensors, numbered("SensorIP", n), &failure)
        || !removeSetting(kSensors, numbered("SensorPort", n), &failure)
        || !writeSetting(kSensors, kCountKey, QString::number(n - 1), &failure))
        return writeFailed(file, failure);

    count = n - 1;
    if (currentRow < names.size())
        names.removeAt(currentRow);
    RegistryChange change;
    change.changed = true;
    // Selects the row above, or row 0 when the first row went, and -1 once the list is empty. For
    // example, removing row 2 selects row 1.
    change.currentRow = count == 0 ? -1 : qMax(0, currentRow - 1);
    change.message = message(RegistryMessage::Removed);
    return change;
}

ProfileRanges SensorRegistry::readRanges() const
{
    // Zero-initialised. A missing or non-numeric key reads as 0.
    ProfileRanges ranges{};
    for (int i = 0; i < ProfileRangeCount; ++i)
        ranges[i] = readSetting(QStringLiteral("Range"), QLatin1String(profileRangeKeys()[i])).toDouble();
    return ranges;
}

bool SensorRegistry::writeRanges(const ProfileRanges& ranges, QString* failure)
{
    for (int i = 0; i < ProfileRangeCount; ++i) {
        // Stored with six significant digits, so 123.456789 becomes 123.457. A failure stops the
        // loop and leaves the earlier ranges written.
        if (!writeSetting(QStringLiteral("Range"), QLatin1String(profileRangeKeys()[i]),
                          QString::number(ranges[i], 'g', 6), failure))
            return false;
    }
    return true;
}
