// Directory trees as the upload scan needs them: what a name is without following a
// link, where a directory really is, and emptying a tree without ever leaving it.
#pragma once

#include <string>
#include <vector>

enum class PathKind { Missing, File, Directory, Link, Other };
// What the path itself is: a symbolic link is a Link, never what it points to.
PathKind pathKind(const std::string& path);

// The canonical absolute path (links and ".." resolved); empty when it does not exist.
std::string realPath(const std::string& path);
// The path's last step as one call finds it: a link, something else that exists,
// missing (or below something that is no directory), or not known (any other
// fault, such as a directory that may not be searched).
enum class StepKind { Link, Other, Missing, Unknown };
StepKind pathStepKind(const std::string& path);
// True when inner is outer or lies below it; both canonical.
bool pathWithin(const std::string& inner, const std::string& outer);

// Removes everything inside dir, subdirectories and all, without following a link
// (a link is removed, never what it points to) and without leaving dir. Directories
// an archive made unwritable are made writable first. False when something stayed.
[[nodiscard]] bool emptyDirectoryTree(const std::string& dir);

// Removes a file (a link itself, never what it points to); true when it is gone.
[[nodiscard]] bool removeFile(const std::string& path);

// The name of dir's entry that equals name with A-Z folded; empty when none does.
std::string findEntryIgnoringCase(const std::string& dir, const std::string& name);

// True when dir (not a link) is a directory that holds anything.
bool directoryHasEntries(const std::string& dir);

// The names of dir's regular files (no link, no directory), sorted; empty when dir
// cannot be read.
std::vector<std::string> regularFileNames(const std::string& dir);

// Makes a new directory of our own inside parent (mkdtemp: prefix and six random
// characters), only we may use it; its path without a trailing "/", or empty.
std::string makeOwnDirectory(const std::string& parent, const std::string& prefix);
// Empties dir's tree and removes dir itself; false when something stayed.
[[nodiscard]] bool removeDirectoryTree(const std::string& dir);

// The home directories the password file names, each once, in its order.
std::vector<std::string> passwordFileHomes();

// Removes an empty directory; true when it is gone.
[[nodiscard]] bool removeEmptyDirectory(const std::string& dir);
// Renames a file, replacing what has the new name; true when it worked.
[[nodiscard]] bool renamePath(const std::string& from, const std::string& to);
