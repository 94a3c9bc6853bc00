// Copying and reading regular files without following a symbolic link, so that a
// name in a shared directory can never make us read or write somewhere else.
#pragma once

#include <cstddef>
#include <string>

// Copies the regular file src to dst; replace: an existing dst is overwritten (a
// link there is refused, never followed), else dst must not exist. 0 or the errno
// of the failure (EINVAL when src is no regular file).
[[nodiscard]] int copyRegularFile(const std::string& src, const std::string& dst, bool replace);

// At most max bytes from the start of the regular file path. 0 or the errno.
[[nodiscard]] int readRegularFilePrefix(const std::string& path, size_t max, std::string& out);
