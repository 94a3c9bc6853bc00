// Splitting text into lines: a text file read line by line in large blocks, so that a
// log of millions of lines costs little more than reading its bytes, and a text
// already in memory cut into its lines.
#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace lines_detail {

constexpr size_t blockSize = 1 << 20;

inline std::string_view cut(std::string_view line, size_t maxLine, bool dropCr = true) {
    if (dropCr && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (maxLine != 0 && line.size() > maxLine)
        line = line.substr(0, maxLine);
    return line;
}

// What is kept of a line beyond the limit is never shown, so a huge line without
// an end costs no more memory than a short one.
inline void keepBounded(std::string& carry, size_t maxLine) {
    if (maxLine != 0 && carry.size() > maxLine + 1)
        carry.resize(maxLine + 1);
}

}  // namespace lines_detail

// Calls visit with each line from the current position to the end, without its
// "\n" and a "\r" before it; a last line without "\n" counts too. visit returns false
// to stop. Lines longer than maxLine are cut to maxLine (0: no limit); the rest of
// such a line is skipped. Returns None, or the error of a failed read. A template,
// so that the visitor of a big log is called inline.
template <typename Visit>
[[nodiscard]] FileError forEachLine(FileHandle& file, Visit&& visit, size_t maxLine = 0) {
    using namespace lines_detail;
    std::string buf(blockSize, '\0');
    std::string carry;  // the unfinished line of the previous block
    for (;;) {
        ssize_t got = file.readSome(buf.data(), buf.size());
        if (got < 0)
            return fileErrorFromErrno(errno);
        if (got == 0)
            break;
        const char* p = buf.data();
        const char* end = p + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                carry.append(p, size_t(end - p));
                keepBounded(carry, maxLine);
                break;
            }
            std::string_view piece(p, size_t(nl - p));
            bool more;
            if (carry.empty()) {
                more = visit(cut(piece, maxLine));
            } else {
                carry.append(piece);
                keepBounded(carry, maxLine);
                more = visit(cut(carry, maxLine));
                carry.clear();
            }
            if (!more)
                return FileError::None;
            p = nl + 1;
        }
    }
    if (!carry.empty())
        visit(cut(carry, maxLine));
    return FileError::None;
}

// Which bytes end a line of a text in memory.
enum class LineEnd {
    Lf,    // "\n" only: a "\r" before it stays in the line
    CrLf,  // "\n", and a "\r" just before it goes with it
};

// The lines of `text`, without their ends; a last line without "\n" counts, so an
// empty text has none and "a\n" has one. Lines longer than maxLine are cut to
// maxLine (0: no limit). The views point into `text`.
inline std::vector<std::string_view> textLines(std::string_view text, LineEnd end = LineEnd::CrLf,
                                               size_t maxLine = 0) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        out.push_back(lines_detail::cut(text.substr(0, lf), maxLine, end == LineEnd::CrLf));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return out;
}
