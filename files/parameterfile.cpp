/*
 * Reads and writes parameter text files and loads a sensor or product parameter set from one.
 * readParameterFile returns the whole text with each line ended by '\n'. Each loader strips
 * comments from that text and refuses text that lacks a key of its own set; only then does it let
 * the codec fill the set, so on any failure the set is left untouched. writeParameterFile replaces
 * a file through QSaveFile, and the remaining helpers build default paths and dock titles.
 */
#include "parameterfile.h"

#include "parametercodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

enum ExchangeKind { ReadAll = 3 };

QString readError(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("Files", "The file %1 could not be read:\n%2").arg(path, reason);
}

QString writeError(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("Files", "The file %1 could not be written:\n%2").arg(path, reason);
}

// A file of another kind (a recording, the other set's file) would otherwise
// load as nothing at all and still be named on the dock.
QString noKeyError(const QString& path, bool sensor)
{
    return sensor ? QCoreApplication::translate(
                        "Files", "The file %1 holds no sensor setting. Nothing was loaded from it.")
                        .arg(path)
                  : QCoreApplication::translate(
                        "Files", "The file %1 holds no product parameter. Nothing was loaded from it.")
                        .arg(path);
}

QString nameAfterLastSlash(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

bool readParameterFile(const QString& path, QString* text, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = readError(path, file.errorString());
        return false;
    }
    QTextStream stream(&file);
    QString result;
    QString line;
    // readLineInto drops the line ending, so each line gets '\n' back; a last line without one
    // still ends with it in the result.
    while (stream.readLineInto(&line)) {
        result += line;
        result += QLatin1Char('\n');
    }
    // readLineInto returns false at an error just as at the end, so the device's error is what
    // tells a failed read from the end of the file.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = readError(path, file.errorString());
        return false;
    }
    if (text)
        *text = result;
    return true;
}

bool writeParameterFile(const QString& path, const QString& text, QString* error)
{
    // One '\n' is added after the text, which is encoded in the local 8-bit encoding.
    QByteArray bytes = text.toLocal8Bit();
    bytes += '\n';

    QSaveFile file(path);
    // Where no temporary file can be made beside the target, QSaveFile writes the target directly
    // instead.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = writeError(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        if (error)
            *error = writeError(path, reason);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = writeError(path, file.errorString());
        return false;
    }
    return true;
}

bool loadSensorSettingsFile(const QString& path, SensorParameterSet& set, QString* error)
{
    QString text;
    if (!readParameterFile(path, &text, error))
        return false;
    StripComments(text);
    // The key check runs on the text after comments are stripped, and on failure nothing is loaded
    // into set.
    if (!HoldsSensorParameter(text)) {
        if (error)
            *error = noKeyError(path, true);
        return false;
    }
    SensorParameterExchange(set, ReadAll, text, true);
    return true;
}

bool loadProductParameterFile(const QString& path, ProductParameterSet& set, QString* error)
{
    QString text;
    if (!readParameterFile(path, &text, error))
        return false;
    StripComments(text);
    if (!HoldsProductParameter(text)) {
        if (error)
            *error = noKeyError(path, false);
        return false;
    }
    ProductParameterExchange(set, ReadAll, text, true);
    return true;
}

QString defaultSensorSettingsFile(const QString& dataDir)
{
    return dataDir + QStringLiteral("/OrvanePar.txt");
}

QString defaultProductParameterFile(const QString& dataDir)
{
    return dataDir + QStringLiteral("/ProdPar.txt");
}

QString sensorSettingsDockTitle(const QString& path)
{
    // QString::remove drops every ".ini", not only a suffix: "/d/OrvanePar.ini" gives "Sensor
    // Settings: OrvanePar".
    return QCoreApplication::translate("Files", "Sensor Settings: ")
           + nameAfterLastSlash(path).remove(QStringLiteral(".ini"));
}

QString productParametersDockTitle(const QString& path)
{
    return QCoreApplication::translate("Files", "Product Parameters: ")
           + nameAfterLastSlash(path).remove(QStringLiteral(".txt"));
}
