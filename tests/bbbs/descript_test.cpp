/*
 * Checks how upload descriptions are made, found and rewritten. descriptionFromDiz turns the text
 * of a DIZ into one line; the find functions give the span of a file's line in a description list,
 * which descriptionIn reads and replaceDescriptionLine rewrites. The rest covers the uploader tag,
 * the text and file names used for quarantine, and the finished list line.
 */
#include <gtest/gtest.h>

#include "bbbs/descript.h"

TEST(Descript, DizLinesBecomeOneDescription) {
    struct Case { std::string diz; std::string text; };
    // A line break becomes "@n", so a literal "@" has to be doubled. A blank that opens a line
    // becomes \xFF, and breaks at the very end are dropped.
    const Case cases[] = {
        {"Cool game\r\n version two (c@t)\r\n", "Cool game@n\xFFversion two (c@@t)"},
        {"one\ntwo\nno line feed", "one@ntwo"},         // the unended last line is left out
        {"no line feed at all", ""},
        {"", ""},
        {"a\r\n\r\nb\r\n", "a@n@nb"},                     // an empty line stays a break
        {std::string("cut\n\0after\n", 11), "cut"},     // NUL ends the data
        {"\r\r\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(descriptionFromDiz(c.diz), c.text) << c.diz;
}

TEST(Descript, DizIsReadToItsLimitAndCut) {
    // A line of 99 becomes 198 characters, so the input grows far beyond its own size and the
    // result must be held to maxDescription.
    std::string line(99, '@');  // each "@" doubles
    std::string diz;
    for (int i = 0; i < 50; i++) diz += line + "\n";
    std::string d = descriptionFromDiz(diz);
    EXPECT_EQ(d.size(), maxDescription);
    // Only the first 4096 bytes count: the line after them is not taken.
    std::string longDiz = std::string(4095, 'a') + "\nb\n";
    EXPECT_EQ(descriptionFromDiz(longDiz), std::string(4095, 'a'));
}

TEST(Descript, TheLastLineOfANameIsReplacedAndOthersKept) {
    const std::string content =
        "FILE.ZIP first upload\r\nother.txt Other\r\nfile.zip second\r\nFILE.ZIPX not it\r\n";
    // Names are compared whole and without regard to case: the third line is found, not FILE.ZIPX.
    auto span = findLastDescription(content, "File.Zip");
    ASSERT_TRUE(span);
    EXPECT_EQ(replaceDescriptionLine(content, *span, "file.zip New text"),
              "FILE.ZIP first upload\r\nother.txt Other\r\nfile.zip New text\r\nFILE.ZIPX not it\r\n");
    // An empty replacement removes the line together with its line end, leaving no blank line
    // behind.
    EXPECT_EQ(replaceDescriptionLine(content, *span, ""),
              "FILE.ZIP first upload\r\nother.txt Other\r\nFILE.ZIPX not it\r\n");
    auto first = findFirstDescription(content, "file.zip");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->begin, 0u);
    EXPECT_EQ(descriptionIn(content, *first), "first upload");
    EXPECT_EQ(replaceDescriptionLine(content, *first, "FILE.ZIP x"),
              "FILE.ZIP x\r\nother.txt Other\r\nfile.zip second\r\nFILE.ZIPX not it\r\n");
    EXPECT_FALSE(findLastDescription(content, "missing.zip"));
    EXPECT_FALSE(findLastDescription(content, "FILE"));
}

TEST(Descript, ALastLineWithoutLineEndAndANameWithoutText) {
    const std::string content = "a.txt A\r\nb.txt";
    auto span = findLastDescription(content, "B.TXT");
    ASSERT_TRUE(span);
    EXPECT_EQ(descriptionIn(content, *span), "");
    // The new line gets a line end even though the old one had none.
    EXPECT_EQ(replaceDescriptionLine(content, *span, "b.txt Bee"), "a.txt A\r\nb.txt Bee\r\n");
    // The span covers 6 + 300 + 2 bytes; the description read from it stops at 255.
    EXPECT_EQ(descriptionIn("x.zip " + std::string(300, 'd') + "\r\n", {0, 308}).size(), 255u);
}

TEST(Descript, UploaderTags) {
    // The first blank becomes a dot and later blanks stay; a name of one word gets the dot in
    // front.
    EXPECT_EQ(uploaderTag("JOHN SMITH"), " @w:john.smith");
    EXPECT_EQ(uploaderTag("Ann van Dijk"), " @w:ann.van dijk");
    EXPECT_EQ(uploaderTag("SYSOP"), " @w:.sysop");
    EXPECT_EQ(uploaderTag("\x8e" "RJ\x8e"), " @w:.\x8erj\x8e");  // only A-Z are lowered
}

TEST(Descript, QuarantineLines) {
    const std::string dashes(42, '-');
    EXPECT_EQ(quarantineLine("FILE.ZIP", "Virus found.", "FILE.ZIP", "A game"),
              "FILE.ZIP ZORozUrar: Virus found.@n" + dashes + "@nA game");
    // The original name is added only when the file was stored under another one.
    EXPECT_EQ(quarantineLine("FILE.ZI0", "Virus found.", "FILE.ZIP", ""),
              "FILE.ZI0 ZORozUrar: Virus found.@nOriginal filename: FILE.ZIP@n" + dashes + "@n");
    EXPECT_EQ(quarantineLine("F", "r", "F", std::string(400, 'p')).size(), 255u);
}

TEST(Descript, QuarantineNamesNeverRunIntoControlCharactersOrSlashes) {
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 0), "FILE.ZIP");
    // Attempts 1 to 10 replace the last character with 0 to 9; from 11 on the number is appended
    // to the whole name.
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 1), "FILE.ZI0");
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 2), "FILE.ZI1");
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 10), "FILE.ZI9");
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 11), "FILE.ZIP.11");
    for (int a = 0; a < 300; a++) {
        std::string c = quarantineCandidate("A", a);
        // Read as unsigned, so that bytes above 127 do not count as below 32.
        for (unsigned char ch : c) {
            EXPECT_GE(ch, 32) << a;
            EXPECT_NE(ch, '/') << a;
        }
    }
}

TEST(Descript, LinesAsBbbsWritesThem) {
    EXPECT_EQ(descriptLine("game.zip", "A game@nwith two lines"), "game.zip A game@nwith two lines\r\n");
}
