// Feeds arbitrary bytes as a nodemessage file, partial records included, to the
// mailbox's take, then appends a record and takes again: every record handed over
// must be the whole record at its place in the file, what stays must be the file's
// tail from the first record not taken, and a dropped partial record must be shorter
// than a record and reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bbbs/mailbox.h"
#include "fuzz/check.h"

namespace {

struct QuietOpener : FileOpener {
    int reports = 0;
    FileHandle openShared(const std::string& path) override {
        FileHandle h;
        (void)fileCreateKeep(path, h);  // an invalid handle tells the failure
        return h;
    }
    FileHandle openForRead(const std::string& path, const OpenMessages&) override {
        FileHandle h;
        (void)fileOpen(path, false, h);
        return h;
    }
    void report(const std::string&) override { reports++; }
};

std::string fileBytes(const std::string& path) {
    std::string out;
    check(readWholeFile(path, out));
    return out;
}

// One look: takes records until the `refuse`-th, and checks them against the file.
void lookAndCheck(MailboxTake& box, size_t refuse) {
    const std::string& path = box.path;
    const std::string before = fileBytes(path);
    QuietOpener opener;
    std::vector<std::string> taken;
    TakeResult r = takeMessages(
        box,
        [&](const MsgRecord& m) {
        if (taken.size() == refuse)
            return false;
        taken.push_back(recordBytes(m, encodeMsgRecord));
        return true;
        },
        opener);
    check(r == TakeResult::Done);
    const std::string after = fileBytes(path);
    const size_t takenBytes = taken.size() * msgRecordSize;
    check(takenBytes + after.size() <= before.size());
    const size_t front = before.size() - takenBytes - after.size();
    check(front < static_cast<size_t>(msgRecordSize));
    check((front > 0) == (opener.reports > 0));
    for (size_t k = 0; k < taken.size(); k++) {
        const auto rec = recordSpan<msgRecordSize>(before, front + k * msgRecordSize);
        check(taken[k] == recordBytes(decodeMsgRecord(rec), encodeMsgRecord));
    }
    check(after == before.substr(front + takenBytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzScratchFile("bbbsmsg.1");
    if (size == 0)
        return 0;
    const size_t refuse = data[0] % 4;
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    MailboxTake box = mailboxTakeFor(path);
    lookAndCheck(box, refuse);
    MsgRecord more;
    more.text = "after";
    more.senderName = "Ann";
    QuietOpener opener;
    check(appendMessage(path, more, opener));
    lookAndCheck(box, 99);
    return 0;
}
