/*
 * Runs the tree, lookup and copy helpers on real entries inside a TempDir that each test makes for
 * itself. Setup calls build a small layout, a helper acts on it, and system calls or readBytes
 * then show what is left on disk. Symbolic links recur because the helpers must treat a link as an
 * entry of its own and leave its target alone. Tree and lookup helpers report failure by false or
 * an empty result, the copy and prefix calls by an errno value.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dirtree.h"
#include "platform/filecopy.h"
#include "platform/files.h"
#include "support/fixture.h"

TEST(DirTree, EmptyingATreeNeverFollowsALink) {
    TempDir d;
    ASSERT_TRUE(makeDirectories(d / "work/sub/deeper"));
    ASSERT_TRUE(makeDirectories(d / "outside"));
    writeBytes(d / "outside/keep.txt", "keep");
    writeBytes(d / "work/a.txt", "a");
    writeBytes(d / "work/sub/deeper/b.txt", "b");
    writeBytes(d / "work/.hidden", "h");
    symlink((d / "outside").c_str(), (d / "work/linkdir").c_str());
    symlink((d / "outside/keep.txt").c_str(), (d / "work/sub/linkfile").c_str());
    chmod((d / "work/a.txt").c_str(), 0444);
    // Without write permission on this directory an unprivileged process cannot unlink b.txt, so
    // the mode has to be changed first. The 0444 on a.txt is no such bar: removing a name needs
    // write permission on its directory.
    chmod((d / "work/sub/deeper").c_str(), 0500);  // as an archive may leave it
    EXPECT_TRUE(emptyDirectoryTree(d / "work"));
    EXPECT_EQ(pathKind(d / "work"), PathKind::Directory);
    EXPECT_EQ(rmdir((d / "work").c_str()), 0);  // nothing is left inside
    EXPECT_EQ(readBytes(d / "outside/keep.txt"), "keep");
}

TEST(DirTree, ALinkAsTheTreeItselfIsNotEntered) {
    TempDir d;
    ASSERT_TRUE(makeDirectories(d / "real"));
    writeBytes(d / "real/x", "x");
    symlink((d / "real").c_str(), (d / "link").c_str());
    EXPECT_FALSE(emptyDirectoryTree(d / "link"));
    EXPECT_EQ(readBytes(d / "real/x"), "x");
    EXPECT_FALSE(emptyDirectoryTree(d / "missing"));
}

TEST(DirTree, KindsAndPlaces) {
    TempDir d;
    ASSERT_TRUE(makeDirectories(d / "a/b"));
    writeBytes(d / "f", "");
    symlink("nowhere", (d / "dangling").c_str());
    EXPECT_EQ(pathKind(d / "f"), PathKind::File);
    EXPECT_EQ(pathKind(d / "a"), PathKind::Directory);
    // The target does not exist, so a lookup that followed the link would report Missing here.
    EXPECT_EQ(pathKind(d / "dangling"), PathKind::Link);
    EXPECT_EQ(pathKind(d / "none"), PathKind::Missing);
    // Both sides are resolved because the temporary directory's own path may pass through links.
    EXPECT_EQ(realPath(d / "a/b/.."), realPath(d / "a"));
    EXPECT_EQ(realPath(d / "none"), "");
    struct Case {
        const char* inner;
        const char* outer;
        bool within;
    };
    // Containment goes by whole components: "/xy" starts with "/x", but the next character is not
    // a slash. A path lies within itself. The empty path lies nowhere, so a failed realPath, which
    // gives "", counts as outside even "/".
    for (Case c : {Case{"/x/y", "/x", true}, Case{"/x", "/x", true}, Case{"/xy", "/x", false},
                   Case{"/x", "/x/y", false}, Case{"/any", "/", true}, Case{"", "/", false}})
        EXPECT_EQ(pathWithin(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;
}

TEST(DirTree, NamesAreFoundWithoutRegardToCase) {
    TempDir d;
    writeBytes(d / "FILE_ID.DIZ", "x");
    // The result is the spelling on disk, not the one asked for; a mere prefix such as
    // "file_id.di" does not match.
    EXPECT_EQ(findEntryIgnoringCase(d.path(), "file_id.diz"), "FILE_ID.DIZ");
    EXPECT_EQ(findEntryIgnoringCase(d.path(), "file_id.di"), "");
    EXPECT_EQ(findEntryIgnoringCase(d / "missing", "x"), "");
}

TEST(FileCopy, RegularFilesOnlyAndNoLinkIsFollowed) {
    TempDir d;
    writeBytes(d / "src", std::string(200000, 'z'));
    writeBytes(d / "secret", "secret");
    EXPECT_EQ(copyRegularFile(d / "src", d / "dst", false), 0);
    EXPECT_EQ(readBytes(d / "dst"), std::string(200000, 'z'));
    EXPECT_EQ(copyRegularFile(d / "src", d / "dst", false), EEXIST);
    // Three bytes replace 200000, so any old tail left in dst would show in the comparison.
    writeBytes(d / "src", "new");
    EXPECT_EQ(copyRegularFile(d / "src", d / "dst", true), 0);
    EXPECT_EQ(readBytes(d / "dst"), "new");
    symlink((d / "secret").c_str(), (d / "srclink").c_str());
    EXPECT_NE(copyRegularFile(d / "srclink", d / "out", false), 0);
    symlink((d / "secret").c_str(), (d / "dstlink").c_str());
    // Permission to replace does not extend to a link: writing through it would put "new" into
    // secret.
    EXPECT_NE(copyRegularFile(d / "src", d / "dstlink", true), 0);
    EXPECT_EQ(readBytes(d / "secret"), "secret");
    EXPECT_EQ(copyRegularFile(d.path(), d / "out2", false), EINVAL);
    EXPECT_EQ(copyRegularFile(d / "missing", d / "out3", false), ENOENT);
}

TEST(FileCopy, AReadThatFailsLeavesNoHalfCopy) {
    TempDir d;
    writeBytes(d / "src", std::string(200000, 'z'));
    int reads = 0;
    // A nonzero return makes that read fail with the given errno. Failing the second one means
    // part of the source has already been read.
    filesSetReadHook([&](int) { return ++reads == 2 ? EIO : 0; });
    EXPECT_EQ(copyRegularFile(d / "src", d / "dst", false), EIO);
    // The hook holds a reference to the local counter, so it must be cleared before the test
    // returns.
    filesSetReadHook({});
    EXPECT_FALSE(fileExists(d / "dst"));
}

TEST(DirTree, OwnDirectoriesAndTheRegularFilesOfOne) {
    TempDir d;
    const std::string a = makeOwnDirectory(d.path() + "/", "own.");
    const std::string b = makeOwnDirectory(d.path(), "own.");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // Searching from position 0 only makes this a starts-with check, which a doubled slash from
    // the first call's trailing "/" would fail.
    EXPECT_EQ(a.rfind(d / "own.", 0), 0u) << a;
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(makeOwnDirectory(d / "missing", "own."), "");

    writeBytes(a + "/b.txt", "b");
    writeBytes(a + "/A.TXT", "a");
    ASSERT_TRUE(makeDirectories(a + "/sub"));
    writeBytes(a + "/sub/deep", "x");
    symlink((a + "/b.txt").c_str(), (a + "/link").c_str());
    // Names come back sorted, though b.txt was made first; the subdirectory, its contents and the
    // link are left out.
    EXPECT_EQ(regularFileNames(a), (std::vector<std::string>{"A.TXT", "b.txt"}));
    EXPECT_TRUE(regularFileNames(d / "missing").empty());
    EXPECT_TRUE(removeDirectoryTree(a));
    EXPECT_FALSE(fileExists(a));
    EXPECT_FALSE(removeDirectoryTree(a));
}

TEST(FileCopy, APrefixOfARegularFile) {
    TempDir d;
    writeBytes(d / "f", "abcdef");
    std::string out;
    EXPECT_EQ(readRegularFilePrefix(d / "f", 4, out), 0);
    EXPECT_EQ(out, "abcd");
    // A limit beyond the six bytes is no error, and out is replaced: appending would give
    // "abcdabcdef".
    EXPECT_EQ(readRegularFilePrefix(d / "f", 100, out), 0);
    EXPECT_EQ(out, "abcdef");
    symlink((d / "f").c_str(), (d / "l").c_str());
    EXPECT_NE(readRegularFilePrefix(d / "l", 4, out), 0);
    mkfifo((d / "fifo").c_str(), 0600);
    EXPECT_EQ(readRegularFilePrefix(d / "fifo", 4, out), EINVAL);  // never blocks on a pipe
}
