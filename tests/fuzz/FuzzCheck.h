#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep; when it fails, say which one and stop, so that
// libFuzzer saves the input (and the replay test names it).
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
