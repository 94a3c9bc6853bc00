// Finding BBBS's home directory for a first configuration.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/configload.h"
#include "support/fixture.h"

namespace {

TEST(FindBbbsDirectory, FirstPathDirectoryHoldingTheProgram) {
    TempDir d;
    for (const char* sub : {"a", "b", "c"})
        mkdir((d / sub).c_str(), 0755);
    writeProgram(d / "b/bbbs.exe");
    writeProgram(d / "c/bbbs");
    // Each piece carries its own colon, as / binds before +. Directory a is empty, so b wins over
    // c by order, and bbbs.exe counts as the program too.
    EXPECT_EQ(FindBbbsDirectory(d / "a:" + d / "b:" + d / "c"), d / "b/");
    // An element that already ends in a slash does not get a second one.
    EXPECT_EQ(FindBbbsDirectory(d / "a:" + d / "c/:" + d / "b"), d / "c/");
    // A directory named like the program is no program.
    mkdir((d / "a/bbbs").c_str(), 0755);
    EXPECT_EQ(FindBbbsDirectory(d / "a"), "");
}

TEST(FindBbbsDirectory, ALinkInPathNamesTheDirectoryBbbsLivesIn) {
    TempDir d;
    mkdir((d / "bin").c_str(), 0755);
    mkdir((d / "board").c_str(), 0755);
    writeProgram(d / "board/bbbs");
    ASSERT_EQ(symlink((d / "board/bbbs").c_str(), (d / "bin/bbbs").c_str()), 0);
    EXPECT_EQ(FindBbbsDirectory("/nonexistent:" + d / "bin"), d / "board/");
}

TEST(FindBbbsDirectory, AnEmptyPathElementIsTheCurrentDirectory) {
    TempDir d;
    writeProgram(d / "bbbs");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working directory belongs to the whole process, so the result is stored and the old
    // directory restored before it is compared.
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    // The empty element is the one between the two adjacent colons.
    const std::string found = FindBbbsDirectory("/nonexistent::/also-not");
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(found, d.path());
}

}  // namespace
