// Tool files as orvane-measure and the window load them: anything refused
// says why; anything taken saves back to the same set, orders every anchor
// before its followers, and measures a profile into values that are either
// valid numbers or not valid with a reason.
#include "fuzzcheck.h"

#include "profilemeasurer.h"
#include "toolfile.h"

#include <QByteArray>

#include <cmath>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QString error;
    const std::shared_ptr<const ToolSet> set = parseToolFile(bytes, QStringLiteral("f.json"), &error);
    if (!set) {
        FUZZ_CHECK(error.startsWith(QLatin1String("f.json: ")) && error.size() > 8);
        return 0;
    }

    const QByteArray saved = toolFileText(*set);
    const std::shared_ptr<const ToolSet> again = parseToolFile(saved, QStringLiteral("saved"), &error);
    FUZZ_CHECK(again);
    FUZZ_CHECK(toolFileText(*again) == saved);

    const int n = set->size();
    std::vector<int> place(size_t(n), -1);
    FUZZ_CHECK(int(set->order().size()) == n);
    for (int i = 0; i < n; ++i) {
        const int t = set->order()[size_t(i)];
        FUZZ_CHECK(t >= 0 && t < n && place[size_t(t)] < 0);
        place[size_t(t)] = i;
    }
    for (int t = 0; t < n; ++t) {
        if (set->anchorOf(t) >= 0)
            FUZZ_CHECK(place[size_t(set->anchorOf(t))] < place[size_t(t)]);
    }

    // A groove with a step, holes and a spike, in the tools' unit.
    std::vector<double> x(400), z(400);
    for (int i = 0; i < 400; ++i) {
        x[size_t(i)] = -50 + 0.25 * i;
        z[size_t(i)] = 50 + std::fabs(x[size_t(i)]) * 0.5 + (x[size_t(i)] > 20 ? 3 : 0) + (i % 37 == 0 ? 4 : 0);
        if (i % 53 < 3)
            z[size_t(i)] = 0;
    }
    ProfileMeasurer measurer(set);
    ProfileMeasurement result;
    measurer.measure({x.data(), z.data(), 400, set->unit()}, result);
    FUZZ_CHECK(int(result.tools.size()) == n);
    for (int t = 0; t < n; ++t) {
        const ToolResult& r = result.tools[size_t(t)];
        FUZZ_CHECK(r.valueCount == kindInfo(set->tools()[size_t(t)].kind).valueCount);
        for (int v = 0; v < r.valueCount; ++v) {
            const MeasuredValue& value = r.values[size_t(v)];
            FUZZ_CHECK(value.valid() ? std::isfinite(value.value) : std::isnan(value.value));
            if (set->tools()[size_t(t)].limits[size_t(v)].isSet())
                FUZZ_CHECK(value.verdict != Verdict::None);
        }
        if (r.failure.code != FailureCode::None)
            FUZZ_CHECK(!failureText(*set, result, t, r.failure).isEmpty());
    }
    return 0;
}
