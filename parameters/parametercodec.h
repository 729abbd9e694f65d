#pragma once

#include "productparameterset.h"
#include "sensorparameterset.h"

#include <QString>

// Text form of the parameter sets: lines of key=value, optionally followed by
// "Min" and "Max" with numbers giving a range.
//
// Exchange kinds: 0 and 3 read the text into the set; 1 writes every key into
// the text; 2 writes what the sensor takes (for the sensor set, all but the
// millimetre ROI keys; for the product set, the same as 1). Both exchanges
// always return 0: a key that is missing or malformed leaves its field as it
// was. With report on, every key read logs one line to the debug category
// "orvane.parameters", which is off by default.

// Removes every "#" comment up to (not including) its line break. A "#"
// without a line break after it stops the stripping.
void StripComments(QString& text);

// Parses the first line holding key. Returns -2 when the key is missing; -1
// when the line is malformed (value, minimum and maximum are then 0); else 2
// without "Max", 1 with "Max" but without "Min", 0 with both.
int FindParameter(const QString& text, const QString& key, double& value, double& minimum, double& maximum);

// Whether text holds at least one key of the set with a value that reads;
// a text without any is not a file of that set.
bool HoldsSensorParameter(const QString& text);
bool HoldsProductParameter(const QString& text);

int SensorParameterExchange(SensorParameterSet& set, int kind, QString& text, bool report);
int ProductParameterExchange(ProductParameterSet& set, int kind, QString& text, bool report);
