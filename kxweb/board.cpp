#include "kxweb/board.h"

#include "bbbs/bbbscfg.h"
#include "bbbs/nodefile.h"
#include "bbbs/user.h"
#include "common/convert.h"
#include "platform/clock.h"

namespace {

// The robot and BBBS write some files in place under a write lock, which they keep
// for the whole change (the robot makes the bulletin before it lets ambrolc.dat
// go), and the change notice comes while the lock is still held. The read waits for
// the lock to go, as the robot's own reads do, or the view would say "cannot be
// read" until the next change; a lock kept longer than this is given up on.
constexpr uint32_t lockedWaitMs = 3000;
constexpr int lockedRetryMs = 20;

// Opens for reading only and tells nobody of a fault; never creates a file.
class ReadOnlyOpener : public FileOpener {
public:
    FileHandle openShared(const std::string&) override { return FileHandle(); }
    FileHandle openForRead(const std::string& path, const OpenMessages&) override {
        return openRead(path);
    }
    void report(const std::string&) override {}

    static FileHandle openRead(const std::string& path) {
        FileHandle h;
        const uint32_t start = clockMillis();
        for (;;) {
            const FileError e = fileOpen(path, false, h, FileRule::RegularOnly);
            if (e == FileError::None)
                return h;
            if (e != FileError::Locked || uint32_t(clockMillis() - start) >= lockedWaitMs)
                return FileHandle();
            clockSleepMs(lockedRetryMs);
        }
    }
};

bool readWhole(const std::string& path, std::string& out) {
    FileHandle h = ReadOnlyOpener::openRead(path);
    return h && h.readToEnd(out);
}

}  // namespace

std::optional<std::vector<NodeRecord>> readNodes(const BoardFiles& board) {
    std::string bytes;
    if (!readWhole(board.paths.nodeFile(), bytes))
        return std::nullopt;
    return decodeNodeRecords(bytes);
}

std::optional<StatRecord> readStat(const BoardFiles& board) {
    FileHandle h = ReadOnlyOpener::openRead(board.paths.statFile());
    std::array<uint8_t, statRecordSize> bytes{};
    if (!h || !h.readAll(bytes.data(), bytes.size()))
        return std::nullopt;
    return decodeStatRecord(bytes);
}

std::optional<std::vector<LcEntry>> readCallers(const BoardFiles& board) {
    if (!fileExists(board.lastCallers))
        return std::vector<LcEntry>();
    std::string bytes;
    if (!readWhole(board.lastCallers, bytes))
        return std::nullopt;
    return decodeRecords(bytes, decodeLcEntry);
}

UserScan userScanOf(const BoardFiles& board) {
    return [path = board.paths.userFile()](int32_t first, const UserVisit& visit) {
        FileHandle h = ReadOnlyOpener::openRead(path);
        if (!h || first < 0 || !h.seek(int64_t(first) * int64_t(userRecordSize)))
            return false;
        return scanUserRecords(h, first, visit) == FileError::None;
    };
}

std::string nodeLogPath(const BoardFiles& board, int node) {
    ReadOnlyOpener opener;
    return node < 1 ? std::string() : ReadNodeLogPath(board.paths, node, opener);
}

NodeLogReader nodeLogReaderOf(const BoardFiles& board) {
    return [board](const std::string& nodeText, BusyGroup& group) {
        int32_t n = nodeText.empty() ? notANumber : TextToInt(nodeText);
        std::string path = n == notANumber ? std::string() : nodeLogPath(board, n);
        if (path.empty())
            return false;
        FileHandle h = ReadOnlyOpener::openRead(path);
        return h && addNodeLog(h, group) == FileError::None;
    };
}
