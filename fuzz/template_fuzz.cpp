// Feeds arbitrary template lines and last-callers entries to the macro language: an
// expansion always ends, a chunk never exceeds a short string and a line never
// exceeds 4095 characters, whatever a SysOp's template or a caller's name holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/convert.h"
#include "fuzz/check.h"
#include "common/lcentry.h"
#include "robot/template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool named = [] {
        setDateNames(defaultDateNames());
        return true;
    }();
    (void)named;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    TemplateData d;
    // The first 94 bytes are the entry (its name, nick and speed from the input too).
    if (bytes.size() >= lcEntrySize) {
        check(decodeRecordFrom(bytes, decodeLcEntry, d.entry));  // a whole entry always decodes
        bytes.erase(0, lcEntrySize);
    }
    d.totalUsers = int32_t(size % 7);
    d.newUsers = int32_t(size % 3);
    d.totalTime = int32_t(size * 61);
    check(ExpandMacros(bytes, d).size() <= macroChunkMax);
    check(ExpandTemplateLine(bytes, d).size() <= templateLineMax);
    check(AbbreviateName(bytes.substr(0, 64)).find(' ') != std::string::npos);
    return 0;
}
