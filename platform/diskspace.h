// How much a directory tree holds and how much room its file system has left.
#pragma once

#include <cstdint>
#include <string>

// The bytes of the regular files below dir (links are not followed); the count
// stops growing once it passes stopAbove.
uint64_t treeBytes(const std::string& dir, uint64_t stopAbove = UINT64_MAX);
// The bytes an unprivileged writer may still put on dir's file system; 0 when
// it cannot be asked.
uint64_t freeBytesAt(const std::string& dir);
