#pragma once

#include <QString>

class ProductParameterSet;
class SensorParameterSet;

// Sensor settings and product parameter files: the text form of the parameter
// sets (see parametercodec.h), kept by the operator on the workstation.

// Reads the file line by line in text mode; every line, the last one too, is
// followed by "\n" (so "\r\n" becomes "\n"). On failure returns false, leaves
// text untouched and sets error to a message with the file name and the reason.
bool readParameterFile(const QString& path, QString* text, QString* error);

// Replaces the file's content with text in the local 8-bit encoding plus one
// "\n". The new content is written aside and takes the old one's place only
// when complete, so a failed or short write leaves the old file as it was (if
// the folder refuses the file aside, the file is written in place). On failure
// returns false and sets error to a message with the file name and the reason.
bool writeParameterFile(const QString& path, const QString& text, QString* error);

// A parameter file loaded into a set, as the window's "Load" actions and
// orvane-record do: read, comments removed, every key decoded and reported to
// the debug log; keys the file lacks keep their values. On failure the set is
// untouched and error says why (readParameterFile's message).
bool loadSensorSettingsFile(const QString& path, SensorParameterSet& set, QString* error);
bool loadProductParameterFile(const QString& path, ProductParameterSet& set, QString* error);

// Initial selections of the file dialogs.
QString defaultSensorSettingsFile(const QString& dataDir);   // dataDir + "/OrvanePar.txt"
QString defaultProductParameterFile(const QString& dataDir); // dataDir + "/ProdPar.txt"

// Dock titles after a file was loaded.
// "Sensor Settings: " + the name after the last "/" with every ".ini" removed.
QString sensorSettingsDockTitle(const QString& path);
// "Product Parameters: " + the name after the last "/" with every ".txt" removed.
QString productParametersDockTitle(const QString& path);
