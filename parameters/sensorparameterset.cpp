/*
 * Resets every field the key table names to its default, with the range where the key keeps one.
 */
#include "sensorparameterset.h"

#include "sensorparametertable.h"

void SensorParameterSet::setDefaults()
{
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        this->*k.value = k.defaultValue;
        if (k.min)
            this->*k.min = k.defaultMin;
        if (k.max)
            this->*k.max = k.defaultMax;
    }
}
