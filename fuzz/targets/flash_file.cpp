// The simulated sensor's flash file, as it powers up from it.
#include "fuzzcheck.h"

#include "flashstore.h"
#include "sensorparametertable.h"
#include "sensorstate.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString& flashPath()
{
    // Made on first call and kept for the process, so every input reuses one file path.
    static const std::unique_ptr<QTemporaryDir> dir(new QTemporaryDir);
    static const QString path = dir->filePath(QStringLiteral("flash.txt"));
    return path;
}

bool sameSensor(const SensorParameterSet& a, const SensorParameterSet& b)
{
    // Compares each table key's value and, for keys with a min member, min and max too.
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        if (a.*k.value != b.*k.value)
            return false;
        if (k.min && (a.*k.min != b.*k.min || a.*k.max != b.*k.max))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The scope closes the file before FlashStore reads it.
        QFile file(flashPath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    FlashStore flash(flashPath());
    QString text;
    QString message;
    const FlashStore::Load load = flash.load(text, message);
    // An input above the store's limit must be refused; any other must load, whatever its bytes.
    if (qint64(size) > FlashStore::kMaxFileBytes) {
        FUZZ_CHECK(load == FlashStore::Load::Unreadable);
        return 0;
    }
    FUZZ_CHECK(load == FlashStore::Load::Stored);
    // Text up to the first zero byte, if any.
    FUZZ_CHECK(text.size() == int(std::find(data, data + size, 0) - data));

    SensorState state;
    const SensorState powerOn;
    // A text the state refuses must leave the sensor as at power-on.
    if (!state.fromFlashText(text)) {
        FUZZ_CHECK(sameSensor(state.sensor(), powerOn.sensor()));
        return 0;
    }
    for (int g = 0; g < 2; ++g) {
        FUZZ_CHECK(std::isfinite(state.product().TargetAngle[g]));
        FUZZ_CHECK(std::isfinite(state.product().PolygonPointX[g][1]));
    }

    // What the sensor stores from it powers up the same sensor again.
    FUZZ_CHECK(flash.save(state.flashText(), message));
    FUZZ_CHECK(flash.load(text, message) == FlashStore::Load::Stored);
    SensorState restarted;
    FUZZ_CHECK(restarted.fromFlashText(text));
    FUZZ_CHECK(sameSensor(restarted.sensor(), state.sensor()));
    return 0;
}
