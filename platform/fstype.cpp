#include "platform/fstype.h"

#include <atomic>
#include <sys/vfs.h>

namespace {

std::atomic<uint32_t> typeForTests{0};

// File systems that more than one machine writes to. FUSE is among them: sshfs,
// network and cloud drives are FUSE file systems, and a local one costs only the
// poll. The magic numbers are the kernel's (linux/magic.h and the file systems'
// own headers).
struct NetworkedType {
    uint32_t magic;
    const char* name;
};
constexpr NetworkedType networkedTypes[] = {
    {0x6969, "nfs"},       {0x517B, "smb"},        {0xFF534D42, "cifs"}, {0xFE534D42, "smb2"},
    {0x5346414F, "afs"},   {0x6B414653, "afs"},    {0x00C36400, "ceph"}, {0x01021997, "9p"},
    {0x73757245, "coda"},  {0x564C, "ncp"},        {0x65735546, "fuse"}, {0x01161970, "gfs2"},
    {0x7461636F, "ocfs2"}, {0x0BD00BD0, "lustre"},
};

}  // namespace

FsType fsTypeFor(uint32_t magic) {
    FsType t;
    t.magic = magic;
    for (const NetworkedType& n : networkedTypes)
        if (n.magic == magic) {
            t.name = n.name;
            t.networked = true;
        }
    return t;
}

FsType fsTypeOf(const std::string& dir) {
    if (const uint32_t forced = typeForTests.load())
        return fsTypeFor(forced);
    struct statfs st {};
    if (::statfs(dir.empty() ? "." : dir.c_str(), &st) != 0)
        return FsType{};
    return fsTypeFor(static_cast<uint32_t>(st.f_type));
}

void fsTypeSetForTests(uint32_t magic) { typeForTests.store(magic); }
