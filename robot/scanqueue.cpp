#include "robot/scanqueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "common/console.h"
#include "common/convert.h"
#include "common/startdir.h"
#include "platform/dirtree.h"
#include "platform/files.h"
#include "platform/lines.h"
#include "platform/replace.h"
#include "robot/state.h"

namespace {

// Owned by this module: the queue, whose front is the upload being scanned, and
// the file that mirrors it. Both change only under queueMutex.
std::mutex queueMutex;
std::condition_variable queueCv;
std::deque<UploadNotice> queue;

constexpr std::string_view header = "ambroscan 1";

// A tab or line break would split the line; a name never has one (refused before
// it is queued), a caller name from the node record is made plain.
std::string field(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return out;
}

// Under queueMutex. A queue that cannot be written is said: a stop would lose it.
void writeQueueLocked() {
    std::vector<UploadNotice> all(queue.begin(), queue.end());
    const std::string path = scanQueuePath();
    FileError e = all.empty() ? (removeFile(path) ? FileError::None : FileError::IoError)
                              : replaceFile(path, encodeScanQueue(all));
    if (e != FileError::None)
        logLineF(" `4*** `fScan queue \"" + logSafe(path) + "\" could not be written `4***");
}

}  // namespace

std::string scanQueuePath() { return resolveOwnFile("ambroscan.que"); }

std::string encodeScanQueue(const std::vector<UploadNotice>& all) {
    std::string out = std::string(header) + "\n";
    for (const UploadNotice& u : all)
        out += IntToText(u.node) + "\t" + field(u.name) + "\t" + field(u.uploader) + "\t" +
               field(u.nick) + "\n";
    return out;
}

std::optional<std::vector<UploadNotice>> decodeScanQueue(std::string_view text) {
    std::vector<std::string_view> lines = textLines(text, LineEnd::Lf);
    if (lines.empty() || lines[0] != header)
        return std::nullopt;
    std::vector<UploadNotice> all;
    for (size_t i = 1; i < lines.size(); i++) {
        std::vector<std::string> f;
        const std::string line(lines[i]);
        size_t pos = 0;
        for (;;) {
            size_t tab = line.find('\t', pos);
            f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos)
                break;
            pos = tab + 1;
        }
        if (f.size() != 4)
            return std::nullopt;
        UploadNotice u;
        u.node = TextToInt(f[0]);
        if (u.node < 1 || u.node > 255 || IntToText(u.node) != f[0])
            return std::nullopt;
        if (!uploadNameProblem(f[1]).empty())
            return std::nullopt;
        u.name = f[1];
        u.uploader = f[2];
        u.nick = f[3];
        all.push_back(std::move(u));
    }
    return all;
}

void loadScanQueue() {
    const std::string path = scanQueuePath();
    std::lock_guard<std::mutex> lk(queueMutex);
    queue.clear();
    if (pathKind(path) == PathKind::Missing)
        return;
    std::string text;
    std::optional<std::vector<UploadNotice>> all;
    if (pathKind(path) == PathKind::File && readWholeFile(path, text))
        all = decodeScanQueue(text);
    if (!all) {
        const std::string aside = path + ".bad";
        const bool moved = renamePath(path, aside);
        logLineF(
            " `4*** `fScan queue \"" + logSafe(path) + "\" is damaged" +
            (moved ? "; set aside as \"" + logSafe(aside) + "\"" : " and could not be set aside") +
            ", its uploads are not scanned `4***");
        return;
    }
    queue.assign(all->begin(), all->end());
    if (!queue.empty())
        logLineF(" `7" + IntToText(static_cast<int>(queue.size())) +
                 " upload(s) left queued by the last run will be scanned.");
}

void queueUpload(int node, const std::string& name) {
    const UploadNotice u = uploadNoticeNow(node, name);
    if (!uploadWorthScanning(u))
        return;
    {
        std::lock_guard<std::mutex> lk(queueMutex);
        queue.push_back(u);
        writeQueueLocked();
    }
    queueCv.notify_all();
}

void scanWorkerBody() {
    while (!quitFlag) {
        UploadNotice next;
        {
            std::unique_lock<std::mutex> lk(queueMutex);
            // Idle until an upload comes or the shutdown wakes it (scanWorkerWake):
            // the worker never wakes on a timer.
            queueCv.wait(lk, [] { return !queue.empty() || quitFlag; });
            if (queue.empty() || quitFlag)
                continue;
            next = queue.front();
        }
        // Taken off only once done: a stop meanwhile leaves it for the next start.
        if (!ScanQueuedUpload(next))
            break;
        std::lock_guard<std::mutex> lk(queueMutex);
        queue.pop_front();
        writeQueueLocked();
    }
}

void scanWorkerWake() {
    // Under the lock, so that a worker between its look at the flag and its wait
    // cannot miss the notice.
    std::lock_guard<std::mutex> lk(queueMutex);
    queueCv.notify_all();
}

size_t scanQueueLength() {
    std::lock_guard<std::mutex> lk(queueMutex);
    return queue.size();
}

void resetScanQueue() {
    std::lock_guard<std::mutex> lk(queueMutex);
    queue.clear();
}
