// Feeds arbitrary tunes to the clean-up: its result holds only the notation's own
// characters and never more than 40 steps. A "+" whose note was dropped stays for one
// pass (the stored form keeps it), so a second clean-up settles the tune for good.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/melody.h"
#include "fuzz/check.h"

namespace {

bool isNote(char c) { return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G') || c == 'p'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool oldPlayer = (data[0] & 1) != 0;
    setOldTunePlayer(oldPlayer);
    std::string tune(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string clean = normalizeTune(tune);
    if (!clean.empty() && clean[0] == '!') {
        check(clean == tune.substr(0, 128));
        return 0;
    }
    int steps = 0;
    for (char c : clean) {
        check(isNote(c) || c == '+' || c == '#' || c == '@');
        steps += isNote(c);
    }
    if (!oldPlayer)
        check(steps <= 40);
    check(clean.size() <= 4 * 128);
    if (clean.size() <= 128) {
        std::string settled = normalizeTune(clean);
        check(normalizeTune(settled) == settled);
    }
    return 0;
}
