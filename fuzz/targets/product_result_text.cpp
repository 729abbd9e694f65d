// The result text of the sensor's angle measurement, as the display takes it
// from the receive buffer, parses it and judges the angle.
#include "fuzzcheck.h"

#include "productparameterset.h"
#include "productresult.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The buffer exactly as long as the input, with or without a zero in it.
    const QByteArray text = copyProductText(data, size);
    FUZZ_CHECK(size_t(text.size()) <= size && text.size() <= kProductTextMaxChars);
    FUZZ_CHECK(!text.contains('\0'));
    FUZZ_CHECK(std::memcmp(text.constData(), data, size_t(text.size())) == 0);
    FUZZ_CHECK(size_t(text.size()) == size || text.size() == kProductTextMaxChars || data[text.size()] == 0);

    const ProductResult result = parseProductResult(text);
    ProductParameterSet set;
    set.setDefaults();
    const VerdictLook look = judgeAngle(result, set);
    FUZZ_CHECK(!look.text.isEmpty());
    for (const FittedLineRecord& line : result.line) {
        const LineSegment segment = fittedLineSegment(line, result.complete);
        if (segment.visible())
            FUZZ_CHECK(line.error == 0 && result.complete);
    }
    return 0;
}
