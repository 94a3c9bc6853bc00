// The nodemessage files "bbbsmsg." + node: appending a record, and taking the
// records out of a file under its lock, with the recovery of partial records.
#pragma once

#include <functional>
#include <string>

#include "bbbs/msgrecord.h"
#include "bbbs/opener.h"

enum class TakeResult {
    Done,  // the records taken are out of the file
    NotOpened,
    Kept,     // the file could not be emptied and is as it was: the records taken
              // must not be used, the next look takes them again
    Damaged,  // neither emptied nor put back: the file's front may hold parts of
              // the kept bytes over the records taken, and is not to be read again
};

// Sees each whole record in file order; false refuses it, and it and every record
// after it stay in the file.
using RecordTaker = std::function<bool(const MsgRecord&)>;

// What a reader keeps in mind about one nodemessage file from one look to the
// next, owned by whoever reads it (and used by one thread at a time): a partial
// record a writer may still finish, and whether a fault was said already.
struct MailboxTake {
    std::string path;
    std::string fragment;      // the partial record the last look left at the front
    int unchangedLooks = 0;    // later looks that found it as it was
    bool emptyFailed = false;  // the file could not be emptied (said once)
};

// The reading of `path`, with nothing remembered yet.
MailboxTake mailboxTakeFor(const std::string& path);

// Under the file's lock: hands each whole record to `take` in file order until it
// returns false, and removes the records taken; the rest of the file (from the
// refused record on, or a partial record) is kept at the file's front. A partial
// record at the front that its writer will never finish is dropped. A file that
// cannot be read to its end is left as it is (Kept).
[[nodiscard]] TakeResult takeMessages(MailboxTake& t, const RecordTaker& take, FileOpener& opener);
// Takes every whole record; a trailing partial record stays in the file. False
// when the file cannot be opened, read or emptied (and `records` is empty then).
[[nodiscard]] bool takeAllMessages(MailboxTake& t, std::string& records, FileOpener& opener);
// Appends one record under the file's advisory write lock, to the file the path
// names once the lock is held (a reader may have renamed the one first opened); a
// missing file is created. The write itself appends (O_APPEND), so writers that
// append with O_APPEND and take no lock lose nothing beside it. A write the disk
// takes only part of is cut back to the length before it. False when the record
// could not be written.
[[nodiscard]] bool appendMessage(const std::string& path, const MsgRecord& record,
                                 FileOpener& opener);
// The same append of whole encoded records (a multiple of msgRecordSize bytes), in
// one write.
[[nodiscard]] bool appendMessages(const std::string& path, const std::string& records,
                                  FileOpener& opener);
// The same append of an encoded record (msgRecordSize bytes) to the file `name` of a
// directory held open for a batch of appends. A file that is missing or locked by
// another writer, or a fault, takes appendMessage's way on the whole path, under the
// opener's rule.
[[nodiscard]] bool appendMessageIn(const DirHandle& dir, const char* name, const uint8_t* record,
                                   FileOpener& opener);
// The same append of n bytes of whole encoded records, in one write.
[[nodiscard]] bool appendMessagesIn(const DirHandle& dir, const char* name, const uint8_t* records,
                                    size_t n, FileOpener& opener);
