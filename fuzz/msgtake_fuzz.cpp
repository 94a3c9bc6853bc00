// Feeds arbitrary bytes as the robot's own nodemessage file to the taking that finds
// records by their form: every record handed out must be 342 bytes of the file at
// one place, each place after the last one's end, each passing the record check;
// the taken file must be read to its end within a bounded number of looks; and a
// file made of whole records only must be handed out whole, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bbbs/msgrecord.h"
#include "bbbs/msgtake.h"
#include "fuzz/check.h"

namespace {

bool allWhole(const std::string& bytes) {
    if (bytes.size() % msgRecordSize != 0)
        return false;
    for (size_t p = 0; p < bytes.size(); p += msgRecordSize)
        if (!msgRecordLooksWhole(reinterpret_cast<const uint8_t*>(bytes.data()) + p))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzScratchFile("bbbsmsg.1");
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    MsgTake t = msgTakeFor(path, msgRecordSize, msgRecordLooksWhole);
    std::string handed;
    int broken = 0;
    for (int look = 0; look < 1000 && (look == 0 || msgTakePending(t)); look++) {
        MsgBatch b = msgTakeLook(t, 0);
        check(b.error == FileError::None);
        check(b.records.size() % msgRecordSize == 0);
        handed += b.records;
        broken += b.brokenRecords;
    }
    check(!msgTakePending(t));
    size_t from = 0;
    for (size_t k = 0; k < handed.size(); k += msgRecordSize) {
        const std::string rec = handed.substr(k, msgRecordSize);
        check(msgRecordLooksWhole(reinterpret_cast<const uint8_t*>(rec.data())));
        const size_t at = input.find(rec, from);
        check(at != std::string::npos);
        from = at + msgRecordSize;
    }
    if (allWhole(input)) {
        check(handed == input);
        check(broken == 0);
    }
    if (handed.size() < input.size())
        check(broken > 0);
    return 0;
}
