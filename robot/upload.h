// The upload scan: an upload BBBS names is unpacked (or copied) into the work
// directory, the virus scanner runs there, and by its exit code the upload is kept,
// quarantined or destroyed; the uploader and the log are told.
//
// Nothing outside the upload, work and virus directories is ever copied, moved or
// deleted: the name must be a plain file name of a regular file directly inside the
// upload directory, and the work directory must hold none of the directories the
// robot and BBBS keep.
#pragma once

#include <optional>
#include <string>

#include "robot/programs.h"

// Who an upload is for, taken when BBBS's notice arrives; the verdict reaches the
// node only while that caller is still on it, and the log in any case.
struct UploadNotice {
    int node = 0;
    std::string name;
    std::string uploader;  // the node's caller name at the notice
    std::string nick;      // the node's nick at the notice, for the SysOp
};
UploadNotice uploadNoticeNow(int node, const std::string& name);
// Whether the notice names an upload to scan; when not, the uploader has been told
// why (a name refused, an upload that is not there).
[[nodiscard]] bool uploadWorthScanning(const UploadNotice& u);
// Scans the upload in a directory of its own below the work directory; false when
// the robot's stop cut the scan short, so that it is scanned again at the next start.
[[nodiscard]] bool ScanQueuedUpload(const UploadNotice& u);
// Scans at once on the calling thread.
void ScanUpload(int node, const std::string& name);

// The unpack command line of the upload's archive type; empty for no archive.
// Nothing when the upload cannot be read.
[[nodiscard]] std::optional<std::string> IdentifyArchive(const std::string& path);
// What putting an upload into the work directory came to, and the words that tell
// the uploader and the log what was done to it.
struct Unpacked {
    int code = 0;                     // 0 on success, -1 when the upload cannot be read or
                                      // copied, else the unpacker's exit code
    const char* verb = "copy";        // "copy" or "extract"
    const char* noun = "file";        // "file" or "archive"
    ChildEnd end = ChildEnd::Exited;  // how the unpacker ended (a copy: Exited)
};
// Puts the upload, unpacked or copied, into the work directory.
[[nodiscard]] Unpacked UnpackUpload(const std::string& name);
// At start-up: empties a work directory that still holds what a robot killed during
// a scan left there, and logs that it did; nothing when it is empty or missing.
void emptyWorkLeftByEarlierRun();
// Empties the work directory's whole tree; false when it is refused or something stayed.
[[nodiscard]] bool EmptyWorkDirectory();

// Why an upload name is refused; empty when it is a plain file name.
std::string uploadNameProblem(const std::string& name);
// Why the work directory must not be used; empty when it may. A missing work
// directory is made first.
std::string workDirectoryProblem();
