/*
 * Checks the making, finding and replacing of file descriptions, where a line is a file name, a
 * blank and the text. Text from a DIZ file is filtered, joined with "@n" for line breaks and cut
 * to a limit; the find functions give a span that the read and replace functions then work on. The
 * quarantine tests cover the new names and the line that tells why a file was put aside. Names in
 * UTF-8 meet lines in code page 437, so several tests use both forms.
 */
#include <gtest/gtest.h>

#include "bbbs/descript.h"

TEST(Descript, DizLinesBecomeOneDescription) {
    struct Case {
        std::string diz;
        std::string text;
    };
    // Since "@n" is a line break, an "@" in the text is doubled. A blank at the start of a line
    // becomes the byte FF, and a break stands between lines but not after the last.
    const Case cases[] = {
        {"Cool game\r\n version two (c@t)\r\n", "Cool game@n\xFFversion two (c@@t)"},
        {"one\ntwo\nno line feed", "one@ntwo"},  // the unended last line is left out
        {"no line feed at all", ""},
        {"", ""},
        {"a\r\n\r\nb\r\n", "a@n@nb"},                // an empty line stays a break
        {std::string("cut\n\0after\n", 11), "cut"},  // NUL ends the data
        {"\r\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(descriptionFromDiz(c.diz), c.text) << c.diz;
}

TEST(Descript, DizIsReadToItsLimitAndCut) {
    // A line of 99 grows to 198 bytes, so even the part of the 5000 bytes that is read comes out
    // far longer than the limit.
    std::string line(99, '@');  // each "@" doubles
    std::string diz;
    for (int i = 0; i < 50; i++)
        diz += line + "\n";
    std::string d = descriptionFromDiz(diz);
    EXPECT_EQ(d.size(), maxDescription);
    // Only the first 4096 bytes count: the line after them is not taken.
    std::string longDiz = std::string(4095, 'a') + "\nb\n";
    EXPECT_EQ(descriptionFromDiz(longDiz), std::string(4095, 'a'));
}

TEST(Descript, TheLastLineOfANameIsReplacedAndOthersKept) {
    // The name stands twice in different case, and "FILE.ZIPX" begins with it: case is ignored,
    // but the whole name has to match.
    const std::string content =
        "FILE.ZIP first upload\r\nother.txt Other\r\nfile.zip second\r\nFILE.ZIPX not it\r\n";
    auto span = findLastDescription(content, "File.Zip");
    ASSERT_TRUE(span);
    EXPECT_EQ(
        replaceDescriptionLine(content, *span, "file.zip New text"),
        "FILE.ZIP first upload\r\nother.txt Other\r\nfile.zip New text\r\nFILE.ZIPX not it\r\n");
    // An empty replacement takes the line away together with its line end, leaving no blank line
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
    // The replacement always gets its own line end, even where the old last line had none.
    EXPECT_EQ(replaceDescriptionLine(content, *span, "b.txt Bee"), "a.txt A\r\nb.txt Bee\r\n");
    // The span covers 6 + 300 + 2 = 308 bytes, and the description read from it stops at 255.
    EXPECT_EQ(descriptionIn("x.zip " + std::string(300, 'd') + "\r\n", {0, 308}).size(), 255u);
}

TEST(Descript, UploaderTags) {
    EXPECT_EQ(uploaderTag("JOHN SMITH"), " @w:john.smith");
    // Only the first blank turns into a dot. A name of one word gets the dot in front.
    EXPECT_EQ(uploaderTag("Ann van Dijk"), " @w:ann.van dijk");
    EXPECT_EQ(uploaderTag("SYSOP"), " @w:.sysop");
    EXPECT_EQ(uploaderTag("\x8e"
                          "RJ\x8e"),
              " @w:.\x8erj\x8e");  // only A-Z are lowered
}

TEST(Descript, QuarantineLines) {
    const std::string dashes(42, '-');
    EXPECT_EQ(quarantineLine("FILE.ZIP", "Virus found.", "FILE.ZIP", "A game"),
              "FILE.ZIP ZORozUrar: Virus found.@n" + dashes + "@nA game");
    // The line with the original name appears only when the file had to be stored under another
    // one.
    EXPECT_EQ(quarantineLine("FILE.ZI0", "Virus found.", "FILE.ZIP", ""),
              "FILE.ZI0 ZORozUrar: Virus found.@nOriginal filename: FILE.ZIP@n" + dashes + "@n");
    EXPECT_EQ(quarantineLine("F", "r", "F", std::string(400, 'p')).size(), 255u);
}

TEST(Descript, QuarantineNamesNeverRunIntoControlCharactersOrSlashes) {
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 0), "FILE.ZIP");
    // Try 0 is the name itself. Tries 1 to 10 put the digits 0 to 9 in place of the last
    // character, and from 11 on the number is appended to the full name.
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 1), "FILE.ZI0");
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 2), "FILE.ZI1");
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 10), "FILE.ZI9");
    EXPECT_EQ(quarantineCandidate("FILE.ZIP", 11), "FILE.ZIP.11");
    // The last character is two bytes in UTF-8 and both must go; half of it would leave a broken
    // name.
    EXPECT_EQ(quarantineCandidate("caf\xC3\xA9", 1), "caf0");  // a UTF-8 character
    EXPECT_EQ(quarantineCandidate("caf\xC3\xA9", 3), "caf2");
    EXPECT_EQ(quarantineCandidate("caf\x82", 1), "caf0");  // a byte otherwise
    EXPECT_EQ(quarantineCandidate("\xF0\x9F\x98\x80", 1), "0");
    for (int a = 0; a < 300; a++) {
        std::string c = quarantineCandidate("A", a);
        // Taken as unsigned char, since a byte above 127 could otherwise be negative and fail the
        // first comparison.
        for (unsigned char ch : c) {
            EXPECT_GE(ch, 32) << a;
            EXPECT_NE(ch, '/') << a;
        }
    }
}

TEST(Descript, LinesAsBbbsWritesThem) {
    EXPECT_EQ(descriptLine("game.zip", "A game@nwith two lines"),
              "game.zip A game@nwith two lines\r\n");
    // One code page for the whole line: a UTF-8 name in its code page 437 form.
    EXPECT_EQ(descriptLine("caf\xC3\xA9.txt", "Caf\x82"), "caf\x82.txt Caf\x82\r\n");
    EXPECT_EQ(quarantineLine("caf0.txt", "Virus found.", "caf\xC3\xA9.txt", ""),
              "caf0.txt ZORozUrar: Virus found.@nOriginal filename: caf\x82.txt@n" +
                  std::string(42, '-') + "@n");
}

TEST(Descript, AUtf8NameIsFoundByItsCodePage437FormOrItsOwnBytes) {
    // One name is stored in code page 437 and the other in its UTF-8 bytes, and a UTF-8 search has
    // to find both. Case is still ignored for the plain letters, so the "CAF" line is the last
    // match.
    const std::string content =
        "caf\x82.txt new\r\nr\xC3\xA9sum\xC3\xA9 old\r\nCAF\x82.TXT last\r\n";
    auto caf = findLastDescription(content, "caf\xC3\xA9.txt");
    ASSERT_TRUE(caf);
    EXPECT_EQ(descriptionIn(content, *caf), "last");
    auto first = findFirstDescription(content, "caf\xC3\xA9.txt");
    ASSERT_TRUE(first);
    EXPECT_EQ(descriptionIn(content, *first), "new");
    auto resume = findLastDescription(content, "r\xC3\xA9sum\xC3\xA9");
    ASSERT_TRUE(resume);
    EXPECT_EQ(descriptionIn(content, *resume), "old");
    // The name without its extension is only the beginning of a stored one and must not match.
    EXPECT_FALSE(findLastDescription(content, "caf\xC3\xA9"));
}

TEST(Descript, OnlyColourSequencesAndTextReachADescription) {
    struct Case {
        std::string line, kept;
    };
    // Of the escape sequences only those ending in "m" with plain parameters stay. The others go
    // whole, with their final byte, so that "[2J" is not left as text. A control byte inside a
    // sequence breaks it off, and what follows is text again: hence the "1m".
    const Case cases[] = {
        {"\x1b[1;31mred\x1b[0m \x1b[m", "\x1b[1;31mred\x1b[0m \x1b[m"},  // diz art's colours
        {"a\tb", "a b"},                                                 // a TAB is a blank
        {"ring\a\x08\x0c\x0e\x1a\x7f!", "ring!"},                        // C0 and DEL dropped
        {"\x1b[2Jclear\x1b[H\x1b[1;1H\x1b[?25l", "clear"},               // cursor and screen
        {"\x1b[31;1x\x1b[1 q\x1b[>c", ""},                               // other finals
        {"\x1b]0;title\aX\x1b]2;t\x1b\\Y", "XY"},                        // window titles
        {"\x1bPdevice\x1b\\Z\x1b_apc", "Z"},                             // strings to their end
        {"\x1b"
         "cR\x1b(0S\x1b"
         "7T",
         "RST"},                   // reset, charset, save
        {"cut \x1b[1;3", "cut "},  // cut short
        {"\x1b[3\a1m", "1m"},      // broken by a control
        {"end\x1b", "end"},
        {"\x82\x9b\xc4\xff", "\x82\x9b\xc4\xff"},  // code page 437 stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(descriptionLineBytes(c.line), c.kept) << c.line;
    // The filter works before the rule for leading blanks: the TAB first becomes a blank and then
    // the byte FF. The cleared screen sequence leaves nothing in front of the second line.
    EXPECT_EQ(descriptionFromDiz("\t\x1b[33mTab\x07\r\n\x1b[2J\x1b[1mBold\r\n"),
              "\xFF\x1b[33mTab@n\x1b[1mBold");
}

TEST(Descript, ACutNeverLeavesHalfAColourSequence) {
    // The sequence is 7 bytes long and ends at 9. A cut at 8 would fall inside it, so the text
    // goes back to the 2 bytes before it; at 9 it just fits.
    std::string d = "ab\x1b[1;31mc";
    cutDescription(d, 8);
    EXPECT_EQ(d, "ab");
    d = "ab\x1b[1;31mc";
    cutDescription(d, 9);
    EXPECT_EQ(d, "ab\x1b[1;31m");
    d = "abc";
    cutDescription(d, 2);
    EXPECT_EQ(d, "ab");
    // 2045 doubled is 4090, and the sequence of 7 would end at 4097, beyond the limit, so it is
    // dropped whole.
    std::string diz(2045, '@');  // each "@" doubles
    diz += "\x1b[1;31mred\n";
    const std::string d2 = descriptionFromDiz(diz);
    EXPECT_TRUE(d2 == std::string(4090, '@')) << d2.size();
    // 60 bytes before the previous description: the sequence would end at 257.
    EXPECT_EQ(quarantineLine("F", "r", "F", std::string(190, 'p') + "\x1b[1;31m").size(), 250u);
}
