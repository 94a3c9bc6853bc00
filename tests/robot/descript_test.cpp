/*
 * Runs the description and quarantine code on real files in a test directory, with uploads in up/
 * and quarantined files in virus/, each beside its own descript.ion. Results are compared byte for
 * byte, so line ends and untouched lines count too. Quarantine joins the parts: the upload's line
 * leaves up/descript.ion and its text turns up again, below the reason, in virus/descript.ion.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/dirtree.h"
#include "robot/descript.h"
#include "robot/scanboard.h"

class Descriptions : public ScanBoard {
protected:
    void TearDown() override {
        // The hook outlives a test while its lambda refers to that test's locals, so it is emptied
        // before another test can call it.
        descriptSetBeforeReplaceHook({});
        ScanBoard::TearDown();
    }
    std::string upDesc() const { return readBytes(dir / "up/descript.ion"); }
    std::string virusDesc() const { return readBytes(dir / "virus/descript.ion"); }
};

TEST_F(Descriptions, TheDizTextOfARegularFileOnly) {
    // The inner line break becomes @n, the blank that opens the second line becomes \xFF, the @ is
    // doubled and the last line end is dropped.
    writeBytes(dir / "FILE_ID.DIZ", "Cool game\r\n version two (c@t)\r\n");
    EXPECT_EQ(readDescriptionText(dir / "FILE_ID.DIZ"), "Cool game@n\xFFversion two (c@@t)");
    symlink((dir / "FILE_ID.DIZ").c_str(), (dir / "link.diz").c_str());
    EXPECT_EQ(readDescriptionText(dir / "link.diz"), "");
    EXPECT_EQ(readDescriptionText(dir / "missing.diz"), "");
    EXPECT_EQ(pathKind(dir / "missing.diz"), PathKind::Missing);  // not made on the way
}

TEST_F(Descriptions, ReplacingKeepsEveryOtherLineAndTheFilesMode) {
    writeBytes(dir / "up/descript.ion", "FILE.ZIP Old\r\nother.txt Other\r\n");
    chmod((dir / "up/descript.ion").c_str(), 0640);
    EXPECT_TRUE(replaceDescription(dir / "up/", "file.zip", "file.zip New@nlines"));
    EXPECT_EQ(upDesc(), "file.zip New@nlines\r\nother.txt Other\r\n");
    struct stat st {};
    stat((dir / "up/descript.ion").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A name without a line still counts as success, and the new line is not appended.
    EXPECT_TRUE(replaceDescription(dir / "up/", "nothing.zip", "nothing.zip x"));
    EXPECT_EQ(upDesc(), "file.zip New@nlines\r\nother.txt Other\r\n");
}

TEST_F(Descriptions, ALineAppendedMeanwhileIsKept) {
    writeBytes(dir / "up/descript.ion", "a.zip Old\r\n");
    int calls = 0;
    // The append falls between reading and replacing, on the first call only. The second call
    // shows that the replacement was worked out again from the new contents.
    descriptSetBeforeReplaceHook([&] {
        if (calls++ == 0) {
            std::string s = readBytes(dir / "up/descript.ion");
            writeBytes(dir / "up/descript.ion", s + "b.zip Just uploaded\r\n");
        }
    });
    EXPECT_TRUE(replaceDescription(dir / "up/", "a.zip", "a.zip New"));
    EXPECT_EQ(upDesc(), "a.zip New\r\nb.zip Just uploaded\r\n");
    EXPECT_EQ(calls, 2);
}

TEST_F(Descriptions, AMissingDescriptFileIsMadeEmptyAndLeftSo) {
    EXPECT_TRUE(replaceDescription(dir / "up/", "a.zip", "a.zip New"));
    EXPECT_EQ(upDesc(), "");
}

TEST_F(Descriptions, QuarantineMovesTheUploadWithItsReason) {
    writeBytes(dir / "up/FILE.ZIP", "bad bytes");
    writeBytes(dir / "up/descript.ion", "x.txt X\r\nFILE.ZIP A game\r\n");
    EXPECT_TRUE(moveToQuarantine("FILE.ZIP", "Virus found."));
    EXPECT_EQ(pathKind(dir / "up/FILE.ZIP"), PathKind::Missing);
    EXPECT_EQ(readBytes(dir / "virus/FILE.ZIP"), "bad bytes");
    EXPECT_EQ(upDesc(), "x.txt X\r\n");
    const std::string dashes(42, '-');
    EXPECT_EQ(virusDesc(), "FILE.ZIP ZORozUrar: Virus found.@n" + dashes + "@nA game\r\n");

    // The second of the same name is stored beside it and names where it came from.
    writeBytes(dir / "up/FILE.ZIP", "bad again");
    // The last letter of the extension gives way to a digit, 0 and then 1. The upload has no line
    // in descript.ion this time, so nothing follows the dashes.
    EXPECT_TRUE(moveToQuarantine("FILE.ZIP", "Virus found."));
    EXPECT_EQ(readBytes(dir / "virus/FILE.ZI0"), "bad again");
    EXPECT_NE(virusDesc().find("FILE.ZI0 ZORozUrar: Virus found.@nOriginal filename: FILE.ZIP@n" +
                               dashes + "@n\r\n"),
              std::string::npos);
    writeBytes(dir / "up/FILE.ZIP", "third");
    EXPECT_TRUE(moveToQuarantine("FILE.ZIP", "r"));
    EXPECT_EQ(readBytes(dir / "virus/FILE.ZI1"), "third");
}

TEST_F(Descriptions, ACopyThatFailsLeavesTheUploadAndSaysSo) {
    writeBytes(dir / "virus", "a file where the directory should be");
    writeBytes(dir / "up/a.zip", "x");
    EXPECT_FALSE(moveToQuarantine("a.zip", "r"));
    EXPECT_EQ(readBytes(dir / "up/a.zip"), "x");
    std::string l = log();
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u) << l;
    EXPECT_EQ(lines[0], "10:30 *** DosCopy error #20 at FUTIL://copy2virusdir ***");
    // The slash binds before the plus, so dir is joined to the whole sentence that begins with the
    // file name.
    EXPECT_EQ(lines[1], "      " + dir / "up/a.zip still exists, remove it manually!");
}
