/*
 * Checks the full path built for each BBBS file from the main, node and stat directories; node
 * numbers are padded to three digits in config names (7 gives 007, 1234 stays whole) but not in
 * mailbox names.
 */
#include "bbbs/paths.h"

#include <gtest/gtest.h>

#include "bbbs/bbbscfg.h"

namespace {

TEST(BbbsPaths, EveryFileInItsDirectory) {
    BbbsValues v;
    v.bbbsNodeDir = "/bbs/node/";
    v.bbbsStatDir = "/bbs/stat/";
    const BbbsPaths p = bbbsPathsOf("/bbs/", v);
    const std::pair<std::string, std::string> cases[] = {
        {p.mainConfig(), "/bbs/bbbscfg4.000"},     {p.nodeConfig(7), "/bbs/bbbscfg4.007"},
        {p.nodeConfig(42), "/bbs/bbbscfg4.042"},   {p.nodeConfig(1234), "/bbs/bbbscfg4.1234"},
        {p.nodeFile(), "/bbs/node/bbbsnode"},      {p.mailbox(3), "/bbs/node/bbbsmsg.3"},
        {p.mailbox(250), "/bbs/node/bbbsmsg.250"}, {p.statFile(), "/bbs/stat/bbbsstat.dat"},
        {p.userFile(), "/bbs/stat/bbbsuser.dat"},
    };
    for (const auto& [got, want] : cases)
        EXPECT_EQ(got, want);
}

}  // namespace
