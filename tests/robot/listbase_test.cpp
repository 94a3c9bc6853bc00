/*
 * Checks the "list" command, which answers a node from the text file listbase.kx in the start
 * directory. Each test writes its own list, sends a command as a node and compares the lines sent
 * back, and often the log line too. In the file a line that begins with a colon opens a topic,
 * whose text runs to the next such line; a second colon ends the name and begins a description.
 * The answer is either help, the topic names or every topic that begins with the keyword.
 */
#include "robot/listbase.h"

#include "common/startdir.h"
#include "robot/reportboard.h"

namespace {

using Lines = std::vector<std::string>;

// Holds the edge cases together: text before any topic, a header with and without a description,
// an empty line inside a topic, and three names that begin with "bbs" in different case.
const std::string sample = "lines before the first topic are never sent\r\n"
                           ":bbslist:boards of the area\r\n"
                           "Kestrix BBS  +358-0-123\r\n"
                           "\r\n"
                           ":BBS systems\r\n"
                           "BBBS, the best\r\n"
                           ":Recipes\r\n"
                           "Lapin kulta\r\n"
                           ":bbs\r\n"
                           "short header\r\n";

class ListBase : public ReportBoard {
protected:
    std::string savedStart;
    // The start directory is shared by the whole program, so it is pointed at the test's own
    // directory and TearDown puts the old one back before the base class cleans up.
    void SetUp() override {
        ReportBoard::SetUp();
        savedStart = startDirectory();
        setStartDirectory(dir.path());
    }
    void TearDown() override {
        setStartDirectory(savedStart);
        ReportBoard::TearDown();
    }
    void list(const std::string& text) { writeBytes(dir / "listbase.kx", text); }
};

TEST_F(ListBase, WithoutTheFileEvenTheHelpIsListbaseNotFound) {
    for (const char* cmd : {"list", "list topic", "list bbs"}) {
        // Drops the answers to the command before, so that textsTo has only this one's.
        sent.clear();
        from(3, cmd);
        EXPECT_EQ(textsTo(3), Lines{"Listbase not found."}) << cmd;
    }
    auto lines = readBytes(dir / "kx.log");
    EXPECT_NE(lines.find("      Listbase not found.\r\n"), std::string::npos);
    EXPECT_EQ(lines.find("List help sent"), std::string::npos);
}

// The holder keeps its lock until the test ends. The command must give up at once and answer as if
// there were no file, instead of holding up the caller until the lock is gone.
TEST_F(ListBase, ALockedListIsNotWaitedFor) {
    list(sample);
    FileHandle holder;
    ASSERT_EQ(fileOpen(dir / "listbase.kx", true, holder), FileError::None);
    ASSERT_TRUE(holder.lockWrite(false));
    uint32_t start = clockMillis();
    from(3, "list bbs");
    EXPECT_LT(clockMillis() - start, 1000u);
    EXPECT_EQ(textsTo(3), Lines{"Listbase not found."});
}

TEST_F(ListBase, HelpWhenTheFileExists) {
    // An empty file is enough: the help depends on the file being there, not on what is in it.
    list("");
    local("list");
    Lines got = textsTo(4);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0], "Kestrix/2 List");
    EXPECT_EQ(got[6], " xxx    searchs topic \"xxx\" from list");
    EXPECT_EQ(got[10], "      SysOp to add your bbs to the list!");
    EXPECT_TRUE(logHas(TimeStamp() + " List help sent to node 4"));
}

TEST_F(ListBase, TopicInAnyCaseListsTheNames) {
    list(sample);
    for (const char* cmd : {"list topic", "list Topic", "list TOPIC"}) {
        sent.clear();
        from(3, cmd);
        // The word "topic" is no keyword here but asks for the names. They come in file order,
        // without the description after the second colon.
        EXPECT_EQ(textsTo(3), (Lines{"List, Available topics are:", "  bbslist", "  BBS systems",
                                     "  Recipes", "  bbs"}))
            << cmd;
    }
    EXPECT_TRUE(logHas(TimeStamp() + " List topics sent to node 3"));
}

TEST_F(ListBase, AKeywordFindsEveryTopicThatBeginsWithIt) {
    list(sample);
    from(3, "list bbs");
    EXPECT_EQ(textsTo(3), (Lines{":bbslist:boards of the area", "Kestrix BBS  +358-0-123", "",
                                 ":BBS systems", "BBBS, the best", ":bbs", "short header"}));
    EXPECT_TRUE(logHas(TimeStamp() + " List (keyword \"BBS\", 3 topics found) sent to node 3"));
    // The topic must begin with the keyword, not the other way round, so a longer keyword leaves
    // out "BBS systems" and "bbs".
    for (const char* cmd : {"list BBSLIST", "list bbsl"}) {
        sent.clear();
        from(3, cmd);
        EXPECT_EQ(textsTo(3), (Lines{":bbslist:boards of the area", "Kestrix BBS  +358-0-123", ""}))
            << cmd;
    }
}

TEST_F(ListBase, AKeywordWithoutATopicIsNotFound) {
    list(sample);
    // The sample's first line does begin with this word, so a search that did not wait for a
    // header would find it.
    from(3, "list lines");  // the text before the first header is no topic
    EXPECT_EQ(textsTo(3), Lines{"LIST: Topic \"LINES\" not found."});
    EXPECT_TRUE(logHas(TimeStamp() + " List (keyword \"LINES\", topic not found) sent to node 3"));
}

TEST_F(ListBase, LongLinesAreCutAndTheKeywordIsLoggedSafely) {
    // The header is 301 characters with its colon and is cut to 255. What is cut off must not come
    // back as a line of its own, hence exactly two lines. The last line ends in a bare line feed,
    // which is accepted too.
    list(":" + std::string(300, 'x') + "\r\n" + std::string(400, 'y') + "\n");
    from(3, "list x");
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 255u);
    EXPECT_EQ(got[1], std::string(255, 'y'));
    sent.clear();
    // The keyword carries an escape sequence, which must not get into the log as a raw escape
    // character.
    from(3, "list a\x1b[2Jb");
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find('\x1b'), std::string::npos) << l;
}

}  // namespace

// A list saved by a Linux editor is UTF-8; callers get the same CP437 bytes as from
// the list saved on the board, and a keyword typed in CP437 finds its topic.
TEST_F(ListBase, AUtf8ListAnswersAsItsCp437Twin) {
    // The dash and the euro sign are not in CP437 and become "?". The "5" stands in a string of
    // its own because a hex escape takes in every hex digit that follows it.
    const std::string utf8 = ":\xC3\x84pple:fruit \xE2\x80\x93 sweet\r\n"
                             "Sm\xC3\xB6rg\xC3\xA5s \xE2\x94\x80\xE2\x94\x80 \xE2\x82\xAC"
                             "5\r\n"
                             ":\xC3\x96l\r\n"
                             "Lapin kulta\r\n";
    const std::string cp437 = ":\x8Epple:fruit ? sweet\r\n"
                              "Sm\x94rg\x86s \xC4\xC4 ?5\r\n"
                              ":\x99l\r\n"
                              "Lapin kulta\r\n";
    // The keywords also change case outside ASCII: \x84 and \x8E are the small and capital form of
    // one letter, as are \x94 and \x99.
    for (const char* cmd : {"list \x84pple", "list \x8EPPLE", "list topic", "list \x94l"}) {
        Lines answers[2];
        for (int i = 0; i < 2; i++) {
            list(i == 0 ? utf8 : cp437);
            sent.clear();
            from(3, cmd);
            answers[i] = textsTo(3);
        }
        EXPECT_EQ(answers[0], answers[1]) << cmd;
        // Two equal answers could both be "not found", so the number of lines is checked as well:
        // a heading and two names, or a header and one line of text.
        EXPECT_EQ(answers[0].size(), std::string(cmd) == "list topic" ? 3u : 2u) << cmd;
    }
    list(utf8);
    sent.clear();
    from(3, "list \x84pple");
    EXPECT_EQ(textsTo(3), (Lines{":\x8Epple:fruit ? sweet", "Sm\x94rg\x86s \xC4\xC4 ?5"}));
}

// Bytes of a CP437 list that happen to be UTF-8 in one place stay CP437.
TEST_F(ListBase, ACp437ListThatIsUtf8OnlyInPartStaysCp437) {
    // \xC4\xB3 alone would be a valid UTF-8 pair, but \x8E cannot stand by itself in UTF-8. The
    // file is therefore taken as CP437 as a whole, and the pair must come back unchanged.
    list(":Box\r\n\xC4\xB3 \x8E\r\n");
    from(3, "list box");
    EXPECT_EQ(textsTo(3), (Lines{":Box", "\xC4\xB3 \x8E"}));
}
