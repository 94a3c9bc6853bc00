// Replacing a whole file so that no reader ever sees it half-written, and so that
// the file stays what other programs (BBBS running as another user) expect of it.
//
// The new content goes into a uniquely named temporary file in the target's own
// directory, is flushed to the disk, and is renamed over the target. The target
// keeps its mode and group (and its owner when we run as root); a symbolic link
// keeps pointing where it did, since its target is what gets replaced. When the
// directory cannot be written but the file can, the file is rewritten in place.
// On every failure the temporary file is removed and the target left as it was.
// A writer that dies meanwhile (killed, or the power gone) leaves its temporary
// file behind; the writer holds a lock on it while it lives, so that a later sweep
// can tell such leftovers from files still being written.
#pragma once

#include <string>
#include <vector>
#include <string_view>

#include "platform/files.h"

// Whether the new content is flushed to the disk before the rename and the rename
// after it. A file that nobody believes after a crash (a running process's status,
// which only that process's lock vouches for) needs only the rename: readers still
// never see it half written, and it costs no wait for the disk.
enum class Sync { Durable, ReadersOnly };

// Replaces path's content with data, creating it when missing (0666 less umask).
[[nodiscard]] FileError replaceFile(const std::string& path, std::string_view data,
                                    Sync sync = Sync::Durable);

// The same for callers that need only to know whether it worked.
[[nodiscard]] bool writeFileAtomic(const std::string& path, const std::string& data,
                                   Sync sync = Sync::Durable);

// Creates path with data in one step: a reader never finds it empty or half
// written, and a writer killed meanwhile leaves no file of that name. Other when
// something of that name exists already (even a dangling link), which is left as it
// is; then nothing at all is written.
[[nodiscard]] FileError createWholeFile(const std::string& path, std::string_view data);

// Removes the temporary files that writers of path which died left behind, and
// none that a living writer still fills; returns how many it removed.
int removeStaleTemporaries(const std::string& path);
// The same for several files, each directory read once.
int removeStaleTemporaries(const std::vector<std::string>& paths);

// Test hook: when set to an errno value, the next writes of the new content fail
// with it (as a full disk would); 0 removes the fault.
void replaceSetWriteFault(int err);
// Test hook: how often the writes here have waited for the disk (a file or a
// directory synced) since the process started.
unsigned long replaceSyncs();
