// The fuzz targets' one assertion: a broken property aborts, which libFuzzer reports
// with the input that broke it.
#pragma once

#include <cstdlib>

inline void check(bool ok) {
    if (!ok)
        std::abort();
}

#include <string>

// A scratch file of the given name in a directory of its own, made once per run: the
// targets that work on a node's nodemessage file write each input there.
inline std::string fuzzScratchFile(const char* name) {
    char tmpl[] = "/tmp/kxfuzz.XXXXXX";
    const char* dir = mkdtemp(tmpl);
    check(dir != nullptr);
    return std::string(dir) + "/" + name;
}
