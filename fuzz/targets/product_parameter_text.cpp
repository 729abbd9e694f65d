// Product parameter texts: the sensor's reply to 41 and product parameter
// files, as the client strips, searches and reads them, and what it writes back.
#include "parametertext.h"

#include "productparameterset.h"

#include <cmath>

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
    for (const ProductParameterKey& k : productParameterKeys())
        ParameterTextFuzz::checkFindParameter(text, k.key);

    ProductParameterSet set;
    set.setDefaults();
    FUZZ_CHECK(ProductParameterExchange(set, 3, text, report) == 0);
    // Every field can be written as a number again.
    for (const ProductParameterKey& k : productParameterKeys()) {
        if (const float* f = k.floatField(set))
            FUZZ_CHECK(std::isfinite(*f));
    }

    for (int kind : {1, 2}) {
        QString written;
        ProductParameterSet copy = set;
        FUZZ_CHECK(ProductParameterExchange(copy, kind, written, false) == 0);
        ProductParameterSet again;
        again.setDefaults();
        FUZZ_CHECK(ProductParameterExchange(again, 3, written, false) == 0);
        for (const ProductParameterKey& k : productParameterKeys()) {
            if (const float* f = k.floatField(set))
                FUZZ_CHECK(ParameterTextFuzz::closeAfterRoundTrip(*f, *k.floatField(again)));
            else
                FUZZ_CHECK(*k.intField(again) == *k.intField(set));
        }
    }
    return 0;
}
