// Feeds arbitrary message-area files: the area configuration, the users' area
// selection and three areas' message files, cut apart at "@@@@". The records decode
// within their fields and encode back; MSTAT over the files, at the console and for
// a caller, ends at once whatever count the head claims, sends one row for at most
// each area record the file holds, and shows only names the file holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbbs/areas.h"
#include "fuzz/board.h"
#include "robot/mstat.h"

namespace {

std::vector<std::string> piecesOf(std::string_view input) {
    std::vector<std::string> out;
    while (out.size() < 5) {
        const size_t cut = input.find("@@@@");
        out.emplace_back(input.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        input.remove_prefix(cut + 4);
    }
    out.resize(5);
    return out;
}

void checkRecords(const std::string& config, const std::string& messages) {
    const size_t records = config.size() < areaConfigHeadSize
                               ? 0
                               : (config.size() - areaConfigHeadSize) / areaRecordSize;
    for (size_t k = 0; k < records; k++) {
        const std::string name = decodeRecordOr(
            std::string_view(config).substr(size_t(areaRecordOffset(int32_t(k))), areaRecordSize),
            decodeAreaName, "");
        check(name.size() <= areaNameWidth && name.find('\0') == std::string::npos);
    }
    std::vector<std::string> names;
    for (size_t k = 0; k < records && k < 4; k++)
        names.push_back(decodeRecordOr(std::string_view(config).substr(
                                           size_t(areaRecordOffset(int32_t(k))), areaRecordSize),
                                       decodeAreaName, "")
                            .substr(0, areaNameWidth - 1));
    const std::string encoded = encodeAreaConfig(names);
    check(decodeRecordOr(encoded, decodeAreaCount, 0) == int32_t(names.size()));
    for (size_t k = 0; k < names.size(); k++)
        check(decodeRecordOr(std::string_view(encoded).substr(size_t(areaRecordOffset(int32_t(k)))),
                             decodeAreaName, "") == names[k]);
    for (size_t at = 0; at + messageRecordSize <= messages.size(); at += messageRecordSize) {
        MessageHeader h, back;
        check(decodeRecordFrom(std::string_view(messages).substr(at), decodeMessageHeader, h));
        check(decodeRecordFrom(recordBytes(h, encodeMessageHeader), decodeMessageHeader, back) &&
              back == h);
    }
    check(decodeRecordOr(recordBytes(uint32_t(messages.size()), encodeUserAreaRecord),
                         decodeUserAreaFlags, 0) == uint32_t(messages.size()));
}

void runMstat(FuzzBoard& board, int node, const std::string& config) {
    board.sent.clear();
    reportMstat(node);
    const size_t records = config.size() < areaConfigHeadSize
                               ? 0
                               : (config.size() - areaConfigHeadSize) / areaRecordSize;
    check(board.sent.size() <= records + 5);  // three head lines, a rule and the totals
    for (const SentMessage& m : board.sent)
        check(m.node == node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzBoard board;
    board.reset();
    const std::vector<std::string> p =
        piecesOf(std::string_view(reinterpret_cast<const char*>(data), size));
    checkRecords(p[0], p[2]);
    writeBytes(board / "areacfg4.dat", p[0]);
    writeBytes(board / "areausr4.dat", p[1]);
    for (int32_t area = 0; area < 3; area++)
        writeBytes(board / messageFileName(area), p[size_t(2 + area)]);
    for (int32_t area : {0, 9, 26, -1, 0x7FFFFFFF}) {
        const std::string name = messageFileName(area);
        check(name.size() == 12 && name.ends_with(".dat"));
    }
    runMstat(board, FuzzBoard::robotNode, p[0]);
    runMstat(board, 3, p[0]);
    board.checkLog();
    return 0;
}
