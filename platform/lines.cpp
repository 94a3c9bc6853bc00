#include "platform/lines.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr size_t blockSize = 1 << 20;

std::string_view withoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Cuts a long line for the visitor; its tail is dropped.
bool deliver(std::string_view line, size_t maxLine, const LineVisit& visit) {
    line = withoutCr(line);
    if (maxLine != 0 && line.size() > maxLine)
        line = line.substr(0, maxLine);
    return visit(line);
}

// What is kept of a line beyond the limit is never shown, so a huge line without
// an end costs no more memory than a short one.
void keepBounded(std::string& carry, size_t maxLine) {
    if (maxLine != 0 && carry.size() > maxLine + 1)
        carry.resize(maxLine + 1);
}

} // namespace

FileError forEachLine(FileHandle& file, const LineVisit& visit, size_t maxLine) {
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
                more = deliver(piece, maxLine, visit);
            } else {
                carry.append(piece);
                keepBounded(carry, maxLine);
                more = deliver(carry, maxLine, visit);
                carry.clear();
            }
            if (!more)
                return FileError::None;
            p = nl + 1;
        }
    }
    if (!carry.empty())
        deliver(carry, maxLine, visit);
    return FileError::None;
}
