// Files as the programs need them: opens without exclusive modes, errno folded into
// the classes of the open rule, advisory record locks, and injectable faults so that
// every failure path can be tested.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

enum class FileError {
    None,
    NotFound,      // the file does not exist
    PathNotFound,  // a directory of the path is missing or not a directory
    ReadOnly,      // read-only file system
    IoError,       // read or write fault of the medium
    NameTooLong,
    DiskFull,
    Denied,      // permission denied: reported, never waited on
    Busy,        // transient: the open is retried
    Locked,      // another open file holds a conflicting advisory lock
    NotRegular,  // a symbolic link, a directory, a FIFO or a device where only a
                 // regular file may be (FileRule::RegularOnly): refused, never used
    Other,
};

// What an open accepts at the path's last name. Directories on the way are
// followed either way.
enum class FileRule {
    Any,          // a final symbolic link is followed, as for the SysOp's own files
    RegularOnly,  // a file of a directory that other programs and users write into
                  // (BBBS's node directory): a final symbolic link is never followed
                  // (nothing is read or written through it, no file made where it
                  // points), and anything but a regular file is refused without
                  // blocking on it (a FIFO without a writer, a device)
};

// What lies at a path's last name itself (a final link is not followed).
enum class FileKind { Missing, Regular, Link, Directory, Fifo, Device, Socket, Unknown };
struct FileLook {
    FileKind kind = FileKind::Missing;
    int64_t size = -1;          // of a regular file, else -1
    uint64_t dev = 0, ino = 0;  // which one it is
};
FileLook fileLook(const std::string& path);
// "a symbolic link", "a directory", "a FIFO", "a device", ...
const char* fileKindName(FileKind k);

enum class FileClass { Ok, Report, Wait };
FileClass fileErrorClass(FileError e);
FileError fileErrorFromErrno(int err);
// The inverse, for reports that show an error number: errno as the failed open left
// it, or, for a failure that set none (a directory, a lock, a test's fault), the
// number of its class.
int openErrorNumber(FileError e, int savedErrno);
const char* fileErrorName(FileError e);

// Owns one descriptor; closing is automatic.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int fd() const { return fd_; }
    void close();

    // Whole transfers: false on a short read/write or an error.
    [[nodiscard]] bool readAll(void* buf, size_t n);
    // n bytes from pos, without moving the position: one call where a seek and a
    // read would take two. False on an error or when the file ends before them.
    [[nodiscard]] bool readAllAt(int64_t pos, void* buf, size_t n);
    [[nodiscard]] ssize_t readSome(void* buf, size_t n);
    // One pread(2) from pos (retried on EINTR), without moving the position: the bytes
    // it gave (0 at the end), or -1 with errno set. Safe from several threads at once.
    [[nodiscard]] ssize_t readSomeAt(int64_t pos, void* buf, size_t n) const;
    // One write(2) (retried on EINTR): the bytes it took, or -1 with errno set. For a
    // writer that must know how much of a failed write reached the file.
    [[nodiscard]] ssize_t writeSome(const void* buf, size_t n);
    [[nodiscard]] bool writeAll(const void* buf, size_t n);
    // n bytes at pos, without moving the position: one call where a seek and a write
    // would take two. False on an error or a short write.
    [[nodiscard]] bool writeAllAt(int64_t pos, const void* buf, size_t n);
    [[nodiscard]] bool seek(int64_t pos);
    [[nodiscard]] bool seekEnd();
    // Moves to the end: the position there (the file's size), or -1.
    [[nodiscard]] int64_t seekToEnd();
    int64_t size() const;
    [[nodiscard]] bool truncate(int64_t len);
    // Appends everything from the current position to the end of the file to `out`;
    // false on a read error, with `out` holding what came before the fault.
    [[nodiscard]] bool readToEnd(std::string& out);

    // Advisory write lock over the whole file, held until unlock or close; shared
    // by threads and processes alike (open-file-description locks).
    [[nodiscard]] bool lockWrite(bool wait);
    void unlock();

private:
    int fd_ = -1;
};

// A directory held open, so that files in it are opened and looked at by their
// names alone: a batch of writes into one directory does not walk the whole path
// again for each. It names the directory it was opened on for as long as it lives.
class DirHandle {
public:
    DirHandle() = default;
    bool valid() const { return h_.valid(); }
    explicit operator bool() const { return valid(); }
    int fd() const { return h_.fd(); }
    const std::string& path() const { return path_; }  // ends in "/"

private:
    friend FileError dirOpen(const std::string& path, DirHandle& out);
    FileHandle h_;
    std::string path_;
};

// Opens a directory (its path ending in "/") for opening files by name in it.
[[nodiscard]] FileError dirOpen(const std::string& path, DirHandle& out);
// Which file an open found: its device and inode.
struct FileIdentity {
    uint32_t devMajor = 0, devMinor = 0;
    uint64_t ino = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Opens an existing file `name` of `dir` for reading and writing, every write going
// to the file's end whatever the position. The fault hook is asked with the whole
// path, as fileOpen asks it. Unlike fileOpen it does not ask for locks: the caller
// takes one itself. `opened` receives the identity of the file opened, from the same
// look at it that found it a regular one.
[[nodiscard]] FileError fileOpenForAppendIn(const DirHandle& dir, const char* name, FileHandle& out,
                                            FileIdentity& opened,
                                            FileRule rule = FileRule::RegularOnly);
// True when `name` in `dir` is still the file that was opened as `opened` (it was
// not renamed away or replaced since): one look at the name.
[[nodiscard]] bool fileStillNamed(const FileIdentity& opened, const DirHandle& dir,
                                  const char* name);

// Opens an existing file for reading, or for reading and writing.
[[nodiscard]] FileError fileOpen(const std::string& path, bool write, FileHandle& out,
                                 FileRule rule = FileRule::Any);
// Creates or truncates a file (0666 less umask) and opens it for reading and writing.
[[nodiscard]] FileError fileCreate(const std::string& path, FileHandle& out,
                                   FileRule rule = FileRule::Any);
bool fileExists(const std::string& path);
// Creates a file only when nothing of that name exists (not even a dangling link),
// (0666 less umask), open for reading and writing.
[[nodiscard]] FileError fileCreateNew(const std::string& path, FileHandle& out,
                                      FileRule rule = FileRule::Any);
int64_t fileSize(const std::string& path);  // -1 when missing
bool isDirectory(const std::string& path);
// True while the path (followed through links) names the open file fd: no other
// program has renamed it away or replaced it since it was opened.
bool pathNamesOpenFile(const std::string& path, int fd);
[[nodiscard]] bool makeDirectories(const std::string& path);  // like mkdir -p; true when it exists
// The whole file in `out`; false when it cannot be opened or read to its end.
[[nodiscard]] bool readWholeFile(const std::string& path, std::string& out);

// Test hook: called before every open and create; a result other than None is
// returned as that call's failure. Pass an empty function to remove it.
using FileFaultHook = std::function<FileError(const std::string& path, bool create)>;
void filesSetFaultHook(FileFaultHook hook);
// What the hook gives for an open or create of path (None without a hook), for the
// writers of other modules that open files their own way.
[[nodiscard]] FileError fileFaultFor(const std::string& path, bool create);
// Test hook: called with the descriptor before every read of a FileHandle; a
// result other than 0 fails that read with it as errno. Pass an empty function to
// remove it.
using FileReadHook = std::function<int(int fd)>;
void filesSetReadHook(FileReadHook hook);

// Test hook: called with the descriptor before every write of a FileHandle and
// every cut of one (`cut`); a result other than 0 fails that call with it as errno.
// Pass an empty function to remove it.
using FileWriteHook = std::function<int(int fd, bool cut)>;
void filesSetWriteHook(FileWriteHook hook);

// Creates a file that does not exist yet (0666 less umask) and opens it for reading
// and writing; an existing file is opened as it is, never cut: another writer may
// have made it and appended to it a moment ago.
[[nodiscard]] FileError fileCreateKeep(const std::string& path, FileHandle& out,
                                       FileRule rule = FileRule::Any);
