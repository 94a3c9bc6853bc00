// Which kind of file system holds a directory, as far as change notices go: on a
// network file system (NFS, SMB/CIFS and the like) the kernel tells of the writes
// made on this machine only, never of those another machine makes, so a waiter
// there must poll.
#pragma once

#include <cstdint>
#include <string>

struct FsType {
    uint32_t magic = 0;      // statfs's f_type; 0 when it could not be read
    const char* name = "";   // "nfs", "cifs", ...; "" for a local file system
    bool networked = false;  // other machines write to it unseen by inotify
};

// The kind of file system of this f_type.
FsType fsTypeFor(uint32_t magic);

// The file system `dir` lies on (statfs). One that cannot be asked counts as local:
// the watch then says itself whether it works.
FsType fsTypeOf(const std::string& dir);

// Tests: every fsTypeOf gives the kind of `magic` from now on; 0 asks statfs again.
void fsTypeSetForTests(uint32_t magic);
