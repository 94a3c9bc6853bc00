// Feeds whole messages to the dispatcher, one per input line, from the callers'
// nodes of a headless board: whatever a caller sends, the robot answers only nodes
// of the board (or the chat), answers each message with a bounded number of texts,
// and keeps its log to whole lines with no raw control character of a caller's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/board.h"
#include "robot/dispatcher.h"

namespace {

constexpr int senders[] = {1, 2, 3, 5};  // every node but the robot's own
constexpr size_t repliesMax = 400;       // the longest report is about a hundred lines

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzBoard board;
    board.reset();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    int messages = 0;
    while (!input.empty() && messages < 16) {
        size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty())
            continue;
        const int node = senders[static_cast<unsigned char>(line[0]) % 4];
        std::string text(line.substr(1, 255));  // a record holds no more
        const size_t before = board.sent.size();
        dispatchMessage(std::string(1, static_cast<char>(node)) + text);
        messages++;
        check(board.sent.size() - before <= repliesMax);
        for (size_t k = before; k < board.sent.size(); k++)
            check(board.sent[k].node >= 0 && board.sent[k].node <= FuzzBoard::nodeCount);
    }
    check(!quitFlag || messages > 0);
    board.checkLog();
    return 0;
}
