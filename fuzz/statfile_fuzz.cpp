// Feeds arbitrary bytes as bbbsstat.dat: a file shorter than a record is refused
// and leaves the record as it was; a whole record decodes and encodes back to its own
// bytes; and every day's label is "DD.MM" of a real day and month, whatever number a
// damaged file holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbbs/statfile.h"
#include "fuzz/check.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void checkLabel(int32_t dayNumber) {
    const std::string label = dayLabel(dayNumber);
    check(label.size() == 5 && label[2] == '.');
    check(isDigit(label[0]) && isDigit(label[1]) && isDigit(label[3]) && isDigit(label[4]));
    const int day = (label[0] - '0') * 10 + (label[1] - '0');
    const int month = (label[3] - '0') * 10 + (label[4] - '0');
    check(day >= 1 && day <= 31 && month >= 1 && month <= 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    StatRecord rec;
    rec.days[0].dayNumber = 77;
    const StatRecord before = rec;
    const bool whole = decodeRecordFrom(bytes, decodeStatRecord, rec);
    check(whole == (size >= statRecordSize));
    if (!whole) {
        check(rec == before);
        return 0;
    }
    const std::string again = recordBytes(rec, encodeStatRecord);
    check(again.size() == statRecordSize);
    check(again == bytes.substr(0, statRecordSize));
    StatRecord back;
    check(decodeRecordFrom(again, decodeStatRecord, back) && back == rec);
    for (const StatDay& d : rec.days)
        checkLabel(d.dayNumber);
    return 0;
}
