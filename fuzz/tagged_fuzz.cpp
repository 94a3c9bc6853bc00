// Feeds arbitrary bytes to the tagged-item parser under both value rules: it must hand
// over only values that lie inside the input, report damage at an offset inside it,
// and every item it hands over must write back to bytes that parse to the same item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbbs/tagged.h"
#include "fuzz/check.h"

namespace {

void parseAndCheck(std::string_view bytes, ValueRule rule) {
    std::vector<std::pair<int, std::string>> items;
    TaggedResult r = ParseTaggedItems(
        bytes,
        [&](int tag, const std::string& value) {
        items.push_back({tag, value});
        },
        rule);
    check(r.items == static_cast<int>(items.size()));
    check(r.ok == (r.badOffset < 0));
    check(r.badOffset < static_cast<long>(bytes.size()));
    for (const auto& [tag, value] : items) {
        check(tag >= 0 && tag <= 0xFFFF);
        check(value.size() <= maxItemValue + 1);
        if (value.empty() || value.size() > maxItemValue)
            continue;  // empty values are not written; one over the limit is cut
        std::string out;
        WriteConfigItem(out, tag, value);
        std::vector<std::pair<int, std::string>> again;
        TaggedResult back = ParseTaggedItems(
            out,
            [&](int t, const std::string& v) {
            again.push_back({t, v});
            },
            ValueRule::DropLast);
        check(back.ok && again.size() == 1 && again[0].first == tag && again[0].second == value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    parseAndCheck(bytes, ValueRule::DropLast);
    parseAndCheck(bytes, ValueRule::KeepSingle);
    return 0;
}
