// Sensor parameter texts: the sensor's reply to 44 and settings files, as the
// client strips, searches and reads them, and what it writes back.
#include "parametertext.h"

#include "sensorparameterset.h"
#include "sensorparametertable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ParameterTextFuzz::silenceReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool report = data[0] & 1;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1));
    ParameterTextFuzz::checkStripComments(text);
    StripComments(text);
    for (const SensorParameterKey& k : sensorParameterKeys())
        ParameterTextFuzz::checkFindParameter(text, QLatin1String(k.key));

    SensorParameterSet set;
    set.setDefaults();
    FUZZ_CHECK(SensorParameterExchange(set, 3, text, report) == 0);
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        if (k.min && k.max && k.rangeFromText && set.*k.min <= set.*k.max) {
            // A value read with a range lies in it.
            const QString keyed = QLatin1String(k.key);
            double value, minimum, maximum;
            if (FindParameter(text, keyed, value, minimum, maximum) == 0)
                FUZZ_CHECK(set.*k.value >= set.*k.min && set.*k.value <= set.*k.max);
        }
    }

    // What is read is written back and read again unchanged.
    for (int kind : {1, 2}) {
        QString written;
        SensorParameterSet copy = set;
        FUZZ_CHECK(SensorParameterExchange(copy, kind, written, false) == 0);
        SensorParameterSet again;
        again.setDefaults();
        FUZZ_CHECK(SensorParameterExchange(again, 3, written, false) == 0);
        for (const SensorParameterKey& k : sensorParameterKeys()) {
            if (kind == 1 || k.sentToSensor)
                FUZZ_CHECK(again.*k.value == set.*k.value);
        }
    }
    return 0;
}
