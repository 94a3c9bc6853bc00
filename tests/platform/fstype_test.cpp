// Which file systems a change-notice waiter must poll on.
#include <gtest/gtest.h>


#include "platform/fstype.h"
#include "support/fixture.h"

namespace {

TEST(FsType, NetworkFileSystemsAreToldFromLocalOnes) {
    const struct {
        uint32_t magic;
        const char* name;  // "" for a local one
    } cases[] = {
        {0x6969, "nfs"},
        {0x517B, "smb"},
        {0xFF534D42, "cifs"},
        {0xFE534D42, "smb2"},
        {0x65735546, "fuse"},
        {0x00C36400, "ceph"},
        {0x01021997, "9p"},
        {0xEF53, ""},      // ext2/3/4
        {0x58465342, ""},  // xfs
        {0x9123683E, ""},  // btrfs
        {0x01021994, ""},  // tmpfs
        {0x794C7630, ""},  // overlayfs
        {0, ""},           // statfs could not be asked
    };
    for (const auto& c : cases) {
        const FsType t = fsTypeFor(c.magic);
        EXPECT_EQ(t.networked, *c.name != '\0') << std::hex << c.magic;
        EXPECT_STREQ(t.name, c.name) << std::hex << c.magic;
        EXPECT_EQ(t.magic, c.magic);
    }
}

// The seam stands in for a mount of another kind, and goes again.
TEST(FsType, TheSeamStandsInForTheDirectorysFileSystem) {
    TempDir dir;
    const FsType real = fsTypeOf(dir.path());
    EXPECT_NE(real.magic, 0u) << "statfs could not be asked";
    fsTypeSetForTests(0x6969);
    EXPECT_TRUE(fsTypeOf(dir.path()).networked);
    EXPECT_STREQ(fsTypeOf(dir.path()).name, "nfs");
    fsTypeSetForTests(0);
    EXPECT_EQ(fsTypeOf(dir.path()).magic, real.magic);
}

}  // namespace
