#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry point of every fuzz target; libFuzzer calls it, and so does the
// corpus replay of the normal build.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A promise of the code under test that an input broke: say which and abort,
// so libFuzzer keeps the input and the corpus replay fails on it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
