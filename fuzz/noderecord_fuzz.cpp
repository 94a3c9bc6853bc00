// Feeds arbitrary bytes as a node status file: every whole record must decode and
// encode back to its own bytes, a partial record at the end must be left out, and
// the texts the who lists show must stay inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bbbs/noderecord.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<NodeRecord> all = decodeNodeRecords(bytes);
    check(all.size() == size / nodeRecordSize);
    for (size_t k = 0; k < all.size(); k++) {
        const NodeRecord& r = all[k];
        check(recordBytes(r, encodeNodeRecord) == bytes.substr(k * nodeRecordSize, nodeRecordSize));
        check(fieldText(r.nick).size() <= r.nick.size());
        check(fieldText(r.callerName).size() <= r.callerName.size());
        check(!nodeStatusText(r).empty());
        check(!nodeSpeedTextOf(r.speed).empty());
    }
    return 0;
}
