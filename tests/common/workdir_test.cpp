#include "common/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/startdir.h"
#include "platform/dirtree.h"
#include "support/fixture.h"

namespace {

// Each step is resolved as it is met: links, links to links, ".." after a link
// (the link's target's parent), a dangling link, a missing step and what follows
// it, a step below a regular file.
TEST(NormalisedPath, ResolvesEveryStepAsItIsMet) {
    TempDir d;
    const std::string b = realPath(d.path());
    ASSERT_FALSE(b.empty());
    ASSERT_EQ(::mkdir((b + "/real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((b + "/real/inner").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((b + "/other").c_str(), 0755), 0);
    std::ofstream(b + "/file") << "x";
    ASSERT_EQ(::symlink((b + "/real/inner").c_str(), (b + "/toinner").c_str()), 0);
    ASSERT_EQ(::symlink("toinner", (b + "/tolink").c_str()), 0);
    ASSERT_EQ(::symlink((b + "/gone").c_str(), (b + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("../other", (b + "/real/up").c_str()), 0);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {b + "/real/inner/", b + "/real/inner"},
        {b + "/toinner", b + "/real/inner"},
        {b + "/tolink/", b + "/real/inner"},
        {b + "/tolink/deeper/x", b + "/real/inner/deeper/x"},
        {b + "/toinner/..", b + "/real"},
        {b + "/tolink/../inner/./", b + "/real/inner"},
        {b + "/real/up/", b + "/other"},
        {b + "/real/up/../real", b + "/real"},
        {b + "/dangling", b + "/dangling"},
        {b + "/dangling/work", b + "/dangling/work"},
        {b + "/missing/more/../../real//inner", b + "/real/inner"},
        {b + "/file/below", b + "/file/below"},
        {b + "/file", b + "/file"},
        {"/", "/"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(normalisedPath(path), expected) << path;
}

// The homes read ahead on their own thread are the ones every check refuses, and
// checks made while the read is under way wait for it.
TEST(WorkDirectoryCollision, HomesReadAheadAreRefusedFromEveryThread) {
    // One that only the password file names, not $HOME.
    const char* home = std::getenv("HOME");
    const std::string ownHome = home && *home ? normalisedPath(home) : std::string();
    std::string passwdHome;
    for (const std::string& h : passwordFileHomes())
        if (h != "/" && passwdHome.empty() && normalisedPath(h) != ownHome &&
            normalisedPath(h) != normalisedPath(startDirectory()))
            passwdHome = h;
    if (passwdHome.empty())
        GTEST_SKIP() << "no home directory in the password file";
    readHomeDirectoriesAhead();
    std::vector<std::string> said(4);
    std::vector<std::thread> askers;
    for (std::string& why : said)
        askers.emplace_back([&why, &passwdHome] {
            readHomeDirectoriesAhead();
            why = workDirectoryCollision(passwdHome, "", BbbsValues{}, "");
        });
    for (std::thread& t : askers)
        t.join();
    for (const std::string& why : said)
        EXPECT_NE(why.find("is the home directory"), std::string::npos) << why;
}

}  // namespace
