// What the file viewers (the log, the bulletins) share: block reads at an offset
// and the pager's answer after each listed line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

// Reads up to n bytes at offset; the count read (0 at the end or on an error).
size_t readAt(FileHandle& h, int64_t offset, char* buf, size_t n);
// Asks the pager after listed line number `line`; false when the SysOp (or the
// quit flag) ends the listing. "C" lets the rest run on without pausing.
[[nodiscard]] bool pageOn(bool& paging, int line);
