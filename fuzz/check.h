// The fuzz targets' one assertion: a broken property aborts, which libFuzzer reports
// with the input that broke it.
#pragma once

#include <cstdlib>

inline void check(bool ok) {
    if (!ok)
        std::abort();
}
