#include "bbbs/mailbox.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Invariants:
//  0. An append writes to the file that its path (or its name in a directory held
//     for a batch) names once it holds the lock: a reader that takes files away by
//     renaming them (the robot's own) loses nothing of writers that lock.
//  1. Every append and every take holds an advisory write lock on the file, so a
//     record lies either wholly before the emptying (and is taken) or wholly after
//     it (and stays for the next look): no record is lost, none is taken twice.
//  2. A trailing partial record (a writer that does not lock, still writing) is
//     moved to the front of the emptied file and taken at a later look. One whose
//     writer never finishes it (whole records arrive behind it, or it stays as it
//     is for a few looks) is dropped with a report, so that it cannot shift every
//     later record. An append that fails cuts its part off again under the lock.
//  3. Records count as taken only once they are out of the file. When the file
//     cannot be emptied it is put back as it was (one report while the fault
//     lasts); when it cannot even be put back, the take says so (Damaged).

namespace {

// How often an append opens a file again that was renamed away while it waited
// for the lock; a reader takes a file at most once a look.
constexpr int renamedRetries = 100;

// True when the path still names the open file (it has not been renamed away).
bool namesFile(const std::string& path, const FileHandle& h) {
    struct stat a {
    }, b{};
    return ::fstat(h.fd(), &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Reads the file from its start until nothing more arrives; false on a read error.
bool readWhole(FileHandle& h, std::string& data) { return h.seek(0) && h.readToEnd(data); }

// A partial record that has not grown for this many looks has lost its writer.
constexpr int staleFragmentLooks = 3;

// The length of a partial record at the front of `data` that its writer will never
// finish, or 0: the fragment that an earlier look left there, found again byte for
// byte, either with whole records behind it (what writers that lock append; had its
// own writer gone on, the bytes behind it would not be whole records) or not grown
// for staleFragmentLooks looks.
size_t brokenFragment(MailboxTake& m, const std::string& data) {
    const std::string& f = m.fragment;
    if (f.empty())
        return 0;
    if (data.size() < f.size() || data.compare(0, f.size(), f) != 0) {
        m.fragment.clear();
        m.unchangedLooks = 0;
        return 0;
    }
    size_t behind = data.size() - f.size();
    if (behind == 0)
        return ++m.unchangedLooks >= staleFragmentLooks ? f.size() : 0;
    return behind % msgRecordSize == 0 ? f.size() : 0;
}

// After a look that emptied the file: the partial record left at its front, when
// that is all that is left.
void noteFragment(MailboxTake& m, const std::string& rest, bool allTaken) {
    if (!allTaken || rest.empty()) {
        m.fragment.clear();
        m.unchangedLooks = 0;
    } else if (rest != m.fragment) {
        m.fragment = rest;
        m.unchangedLooks = 0;
    }
}

enum class Emptied { Yes, Unchanged, Damaged };

// Makes `kept` the whole file: written over the file's front, then the file cut to
// its length. `kept` is shorter than `data` (the file as read), so a failure has
// changed the front only; it is put back, and the file is as it was (Unchanged).
// Damaged when that fails as well.
Emptied keepOnly(FileHandle& h, const std::string& data, const std::string& kept) {
    if (kept.empty())
        return h.truncate(0) ? Emptied::Yes : Emptied::Unchanged;
    if (h.seek(0) && h.writeAll(kept.data(), kept.size()) &&
        h.truncate(static_cast<int64_t>(kept.size())))
        return Emptied::Yes;
    if (h.seek(0) && h.writeAll(data.data(), kept.size()))
        return Emptied::Unchanged;
    return Emptied::Damaged;
}


// Reports a file that could not be emptied (once while the fault lasts, not at every
// look) and tells what the look comes to.
[[nodiscard]] TakeResult emptyingFailed(MailboxTake& m, Emptied e, FileOpener& opener) {
    if (e == Emptied::Damaged) {
        opener.report(" `4*** `fCan't empty or repair \"" + m.path +
                      "\": no more nodemessages are read `4***");
        m = mailboxTakeFor(m.path);
        return TakeResult::Damaged;
    }
    if (!m.emptyFailed)
        opener.report(" `4*** `fCan't empty \"" + m.path +
                      "\": its nodemessages wait for the next look `4***");
    m.emptyFailed = true;
    return TakeResult::Kept;
}

}  // namespace

MailboxTake mailboxTakeFor(const std::string& path) {
    MailboxTake t;
    t.path = path;
    return t;
}

TakeResult takeMessages(MailboxTake& m, const RecordTaker& take, FileOpener& opener) {
    const std::string& path = m.path;
    FileHandle h = opener.openShared(path);
    if (!h)
        return TakeResult::NotOpened;
    if (opener.lockForWrite(path, h) == FileOpener::Lock::GaveUp)
        return TakeResult::NotOpened;
    std::string data;
    // Nothing is taken from a file that cannot be read to its end, and it is left as
    // it is: cutting it after the part read would lose the records behind the fault.
    if (!readWhole(h, data))
        return TakeResult::Kept;
    const size_t front = brokenFragment(m, data);
    const size_t whole = (data.size() - front) / msgRecordSize;
    size_t taken = 0;
    while (taken < whole &&
           take(decodeMsgRecord(recordSpan<msgRecordSize>(data, front + taken * msgRecordSize))))
        taken++;
    std::string rest = data.substr(front + taken * msgRecordSize);
    if (front > 0 || taken > 0) {
        Emptied e = keepOnly(h, data, rest);
        if (e != Emptied::Yes)
            return emptyingFailed(m, e, opener);
        m.emptyFailed = false;
    }
    if (front > 0)
        opener.report(" `4*** `fDropped a broken nodemessage record `4***");
    noteFragment(m, rest, taken == whole);
    return TakeResult::Done;
}


namespace {

// Writes the bytes on the handle (which appends) and tells what went wrong:
// errno of the failing write, with `done` the bytes the disk took.
bool writeAppending(FileHandle& h, const uint8_t* bytes, size_t n, size_t& done, int& err) {
    done = 0;
    while (done < n) {
        const ssize_t w = h.writeSome(bytes + done, n - done);
        if (w <= 0) {
            err = w < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Cuts off the part of a failed append, when nothing was appended behind it: the
// descriptor appends, so its position lies just behind what the disk took of ours.
// Only under the lock: without one another writer's record might start there.
void cutPart(FileHandle& h, size_t done) {
    const off_t after = ::lseek(h.fd(), 0, SEEK_CUR);
    struct stat st {};
    if (after < static_cast<off_t>(done) || ::fstat(h.fd(), &st) != 0 || st.st_size != after)
        return;
    // Best effort: a cut that fails leaves the part record, which the reader drops as damage.
    (void)h.truncate(static_cast<int64_t>(after) - static_cast<int64_t>(done));
}

// Writes whole records at the file's end on a descriptor opened for appending;
// on a failure the opener is told why.
bool writeRecords(FileHandle& h, bool locked, const uint8_t* bytes, size_t n,
                  const std::string& path, FileOpener& opener) {
    size_t done = 0;
    int err = 0;
    if (writeAppending(h, bytes, n, done, err))
        return true;
    // A part written would shift every later record. Should the cut fail too, the
    // caller still learns that the records were not written.
    if (locked && done > 0)
        cutPart(h, done);
    opener.writeFailed(path, err);
    return false;
}

bool appendByPath(const std::string& path, const uint8_t* bytes, size_t n, FileOpener& opener) {
    FileHandle h;
    bool locked = false;
    // A reader takes a file away by renaming it; an append that gets the lock only
    // after that must not write into the taken file behind the reader's back.
    for (int tries = 0; tries < renamedRetries; tries++) {
        h = opener.openShared(path);
        if (!h)
            return false;
        // The wait for a lock another program holds goes by the opener's rule, as
        // the open's own wait does.
        const FileOpener::Lock lock = opener.lockForWrite(path, h);
        if (lock == FileOpener::Lock::GaveUp)
            return false;
        locked = lock == FileOpener::Lock::Held;
        if (!locked || namesFile(path, h))
            break;
    }
    // Every write goes to the end as the kernel finds it at that moment, never to an
    // end found before: a writer that appends with O_APPEND and no lock neither
    // overwrites this record nor is overwritten by it.
    if (::fcntl(h.fd(), F_SETFL, O_APPEND) != 0) {
        opener.writeFailed(path, errno);
        return false;
    }
    return writeRecords(h, locked, bytes, n, path, opener);
}

}  // namespace

bool appendMessage(const std::string& path, const MsgRecord& record, FileOpener& opener) {
    uint8_t bytes[msgRecordSize];
    encodeMsgRecord(record, bytes);
    return appendByPath(path, bytes, msgRecordSize, opener);
}

bool appendMessages(const std::string& path, const std::string& records, FileOpener& opener) {
    if (records.empty())
        return true;
    return appendByPath(path, reinterpret_cast<const uint8_t*>(records.data()), records.size(),
                        opener);
}

bool appendMessageIn(const DirHandle& dir, const char* name, const uint8_t* record,
                     FileOpener& opener) {
    return appendMessagesIn(dir, name, record, msgRecordSize, opener);
}

bool appendMessagesIn(const DirHandle& dir, const char* name, const uint8_t* records, size_t n,
                      FileOpener& opener) {
    // The common case costs an open (with one look at what it opened: its type and
    // identity), a lock that is free, one look at the name, the write and the close. Everything
    // else (a missing file, a lock another writer holds, a fault) is left to the whole path's
    // append, which waits and reports under the opener's rule.
    for (int tries = 0; tries < renamedRetries; tries++) {
        FileHandle h;
        FileIdentity opened;
        if (fileOpenForAppendIn(dir, name, h, opened) != FileError::None)
            break;
        const bool locked = h.lockWrite(false);
        if (!locked && (errno == EAGAIN || errno == EACCES))
            break;
        // Where the file system offers no locks the file is used without one, and
        // nothing keeps a reader from taking it between the check and the write.
        if (!locked || fileStillNamed(opened, dir, name))
            return writeRecords(h, locked, records, n, dir.path() + name, opener);
    }
    return appendByPath(dir.path() + name, records, n, opener);
}

bool takeAllMessages(MailboxTake& t, std::string& records, FileOpener& opener) {
    records.clear();
    TakeResult result = takeMessages(
        t,
        [&](const MsgRecord& r) {
        records += recordBytes(r, encodeMsgRecord);
        return true;
        },
        opener);
    if (result == TakeResult::Done)
        return true;
    records.clear();
    return false;
}
