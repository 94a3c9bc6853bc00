/*
 * Reads and writes node records through an open handle, each at offset index * nodeRecordSize. The
 * whole-record count from wholeNodeRecords bounds the bulk read, and callers hand such a count to
 * fillMissingNodeRecords to close the gap before a new node.
 */
#include "bbbs/nodefile.h"

int64_t wholeNodeRecords(const FileHandle& h) {
    int64_t size = h.size();
    // Division drops a partial tail: 150 bytes count as 2 records.
    return size < 0 ? 0 : size / nodeRecordSize;
}

bool readNodeRecordAt(FileHandle& h, int index, NodeRecord& out) {
    // A record the file does not hold whole (BBBS still writing it) reads short.
    uint8_t buf[nodeRecordSize];
    if (index < 0 || !h.readAllAt(int64_t(index) * nodeRecordSize, buf, sizeof buf))
        return false;
    out = decodeNodeRecord(buf);
    return true;
}

bool writeNodeRecordAt(FileHandle& h, int index, const NodeRecord& r) {
    uint8_t buf[nodeRecordSize];
    encodeNodeRecord(r, buf);
    return index >= 0 && h.writeAllAt(int64_t(index) * nodeRecordSize, buf, sizeof buf);
}

bool readNodeRecords(FileHandle& h, std::vector<NodeRecord>& out) {
    out.clear();
    const int64_t held = wholeNodeRecords(h);
    if (held == 0)
        return true;
    std::string bytes(static_cast<size_t>(held) * nodeRecordSize, '\0');
    if (!h.seek(0) || !h.readAll(bytes.data(), bytes.size()))
        return false;
    out = decodeNodeRecords(bytes);
    return true;
}

bool fillMissingNodeRecords(FileHandle& h, int64_t held, int lastNode, const NodeRecord& fill,
                            int except) {
    // Node k sits at index k - 1: held 3 and lastNode 5 write indexes 3 and 4.
    for (int64_t k = held + 1; k <= lastNode; k++)
        if (k != except && !writeNodeRecordAt(h, static_cast<int>(k - 1), fill))
            return false;
    return true;
}
