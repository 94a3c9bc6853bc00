// BBBS's node status file bbbsnode on an open handle: only whole records are read
// (a record BBBS is still writing at the end of the file reads as missing), and
// records are written at their own place, never appended, so that a partial record
// at the end is overwritten instead of shifting every record after it.
#pragma once

#include <vector>

#include "bbbs/noderecord.h"
#include "platform/files.h"

// The number of whole records in the open file (0 when its size is unknown).
int64_t wholeNodeRecords(const FileHandle& h);
// Record `index` (node index + 1); false when the file holds no whole record there
// or the read fails.
[[nodiscard]] bool readNodeRecordAt(FileHandle& h, int index, NodeRecord& out);
[[nodiscard]] bool writeNodeRecordAt(FileHandle& h, int index, const NodeRecord& r);
// Every whole record from the start of the file; false when the read fails.
[[nodiscard]] bool readNodeRecords(FileHandle& h, std::vector<NodeRecord>& out);
// Writes `fill` for every node from the first that has no whole record (given as
// `held`, the whole records found) up to node `lastNode`, leaving out node `except`
// (the writer's own, which it writes itself). False when a write fails.
[[nodiscard]] bool fillMissingNodeRecords(FileHandle& h, int64_t held, int lastNode,
                                          const NodeRecord& fill, int except = 0);
