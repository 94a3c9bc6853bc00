// Feeds arbitrary texts to the date-of-birth reader: a date it accepts has a month of
// 1 to 12, a day of 1 to 99, a year from 1900 to 1999, and a day of the year that
// the charts can index.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bbbs/birthdate.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    BirthDate d;
    if (!parseBirthDate(text, d))
        return 0;
    check(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 99);
    check(d.year >= 1900 && d.year <= 1999);
    int doy = birthDayOfYear(d);
    check(doy >= 1 && doy <= 334 + 99);
    return 0;
}
