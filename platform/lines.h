// Reading a text file line by line in large blocks, so that a log of millions of
// lines costs little more than reading its bytes.
#pragma once

#include <functional>
#include <string_view>

#include "platform/files.h"

// Calls visit with each line from the current position to the end, without its
// "\n" and a "\r" before it; a last line without "\n" counts too. visit returns false
// to stop. Lines longer than maxLine are cut to maxLine (0: no limit); the rest of
// such a line is skipped. Returns None, or the error of a failed read.
using LineVisit = std::function<bool(std::string_view line)>;
FileError forEachLine(FileHandle& file, const LineVisit& visit, size_t maxLine = 0);
