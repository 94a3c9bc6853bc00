// Feeds arbitrary listbase.kx files and LIST arguments: the help goes out whatever
// the file holds; "topic" answers one line per header; a search sends only lines of
// the file as the callers' code page has it (a UTF-8 file converted), from the
// headers that match on, and every line it sends is a whole line of it cut to a
// record's length; the log stays whole lines.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "common/convert.h"
#include "fuzz/board.h"
#include "platform/cp437.h"
#include "robot/listbase.h"

namespace {

constexpr size_t lineMax = 255;

// The file's lines as the reader sees them: split at LF, one CR before it dropped,
// each cut to the longest line read.
std::set<std::string> linesOf(std::string_view text) {
    std::set<std::string> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.insert(std::string(line.substr(0, lineMax)));
    }
    return out;
}

size_t headerCount(std::string_view text) {
    size_t n = 0;
    for (size_t k = 0; k < text.size(); k++)
        n += text[k] == ':' && (k == 0 || text[k - 1] == '\n');
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzBoard board;
    board.reset();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the argument, the rest the file.
    const size_t cut = input.find('\n');
    if (cut == std::string_view::npos)
        return 0;
    std::string args(input.substr(0, std::min<size_t>(cut, 80)));
    const std::string_view file = input.substr(cut + 1);
    writeBytes(board / "listbase.kx", std::string(file));
    const std::string text = sysopTextToCp437(file);
    reportList(args, 3);
    for (const SentMessage& m : board.sent)
        check(m.node == 3);
    check(!board.sent.empty());
    const std::string word = UpperCase(args);
    if (args.empty()) {
        check(board.sent.front().text == "Kestrix/2 List");
    } else if (word == "TOPIC") {
        check(board.sent.size() <= headerCount(text) + 1);
    } else if (board.sent.size() != 1 || !board.sent[0].text.starts_with("LIST: Topic \"")) {
        const std::set<std::string> lines = linesOf(text);
        for (const SentMessage& m : board.sent)
            check(lines.count(m.text) == 1);
        const std::string& first = board.sent.front().text;
        check(!first.empty() && first[0] == ':');
        check(UpperCase(first).starts_with(":" + word));
    }
    board.checkLog();
    return 0;
}
