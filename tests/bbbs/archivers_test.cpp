/*
 * Checks how an archive's type is recognised from its first bytes and how that type leads to an
 * unpack command. The lines of the [af_ident] section and those of [af_unpack.os2] are partners by
 * position, so much here is about which lines count. The last test covers sectionLines, which
 * splits such a file into trimmed lines with their sections.
 */
#include <gtest/gtest.h>

#include "bbbs/archivers.h"
#include "bbbs/textlines.h"
#include "platform/asciitext.h"

namespace {
// Puts the bytes at offset `at` behind filler, to test signatures that do not start at 0.
std::string window(std::string bytes, size_t at = 0) { return std::string(at, 'x') + bytes; }
}  // namespace

TEST(Archivers, SignaturesAreComparedAtTheirOffset) {
    struct Case {
        const char* line;
        std::string file;
        bool match;
    };
    // A line is a hexadecimal offset, a comma and the signature in hexadecimal pairs. Offset 1000
    // is byte 4096, and since one byte matches there and two do not, the window is 4097 bytes
    // long.
    const Case cases[] = {
        {"0,504B0304", "PK\x03\x04rest", true},
        {"0,504b0304", "PK\x03\x04rest", true},  // small letters too
        {"0,504B0304", "PK\x03\x05rest", false},
        {"100,CAFE", window("\xCA\xFE", 256), true},  // offset 100 hex is byte 256
        {"100,CAFE", window("\xCA\xFE", 100), false},
        {"2,4142", "xxAB", true},
        {"0,61620000", "ab", true},  // a short file is zero-filled
        {"0,616200", "abc", false},
        {"zz,504B", "PK", false},  // offset not hexadecimal
        {",504B", "PK", false},
        {"0,504B,03", "PK,03", false},  // a second comma belongs to the signature
        {"0,504", "PK", false},         // half a byte
        {"0,5G4B", "PK", false},
        {"0504B", "PK", false},                    // no comma
        {"0,", "PK", false},                       // an empty signature matches nothing
        {"1000,41", window("A", 4096), true},      // the window's last byte
        {"1000,4142", window("AB", 4096), false},  // beyond the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(signatureMatches(c.line, c.file), c.match) << c.line;
}

TEST(Archivers, TheMatchingLinesUnpackPartnerIsChosen) {
    // The signature under [general] must not count. In the ident section "PK\x03\x04" fits both
    // the third and the fourth line, and the first match wins. Section names are found in either
    // case.
    const std::string bbb = "; BBBS archivers\r\n"
                            "[general]\r\n0,504B0304\r\n"
                            "[AF_IDENT]\r\n"
                            "0,1A1A\r\n"
                            "; comment lines are not counted\r\n"
                            "\r\n"
                            "0,6060\r\n"
                            "  0,504B0304  \r\n"
                            "0,504B\r\n"
                            "[af_unpack.os2]\r\n"
                            "-\r\n"
                            "-\r\n"
                            "unzip -o %p\r\n"
                            "never\r\n";
    EXPECT_EQ(unpackCommandFor(bbb, "PK\x03\x04"), "unzip -o %p");  // third type, after two "-"
    EXPECT_EQ(unpackCommandFor(bbb, "\x1A\x1A"), "-");
    EXPECT_EQ(unpackCommandFor(bbb, "PK\x05\x06"), "never");  // the fourth line
    // Empty means that no type matched; "-" is a line that is there and holds the place of a type.
    EXPECT_EQ(unpackCommandFor(bbb, "plain text"), "");
}

TEST(Archivers, ATypeWithoutUnpackLineOrSectionsOutOfOrderGiveNothing) {
    // Here "B" is the second type but there is just one unpack line. Next the unpack section
    // stands before the ident section, which gives nothing; another section between the two does
    // no harm.
    EXPECT_EQ(unpackCommandFor("[af_ident]\n0,41\n0,42\n[af_unpack.os2]\nunA\n", "B"), "");
    EXPECT_EQ(unpackCommandFor("[af_unpack.os2]\nunA\n[af_ident]\n0,41\n", "A"), "");
    EXPECT_EQ(unpackCommandFor("[af_ident]\n0,41\n[other]\nx\n[af_unpack.os2]\nunA\n", "A"), "unA");
}

TEST(Archivers, WrittenSectionsReadBack) {
    // The empty command has to be written as "-": a blank line is not counted, so the types after
    // it would move up to the wrong partner.
    std::vector<ArchiverDef> defs = {
        {0, "PK\x03\x04", "unzip -o -qq %p"}, {2, "-lh", "lha xf %p"}, {0, "\x60\xEA", ""}};
    std::string bbb = encodeArchiverSections(defs);
    EXPECT_EQ(bbb, "[af_ident]\r\n0,504B0304\r\n2,2D6C68\r\n0,60EA\r\n\r\n"
                   "[af_unpack.os2]\r\nunzip -o -qq %p\r\nlha xf %p\r\n-\r\n");
    EXPECT_EQ(unpackCommandFor(bbb, "xx-lh5-"), "lha xf %p");
    EXPECT_EQ(unpackCommandFor(bbb, "\x60\xEA"), "-");
}

TEST(TextLines, TrimCommentsSectionsAndLongLines) {
    // The cut is made on the raw line: the control byte and the blank after it use two of the ten
    // places. Trimming first would have kept "0000 >0 hi", which is ten characters.
    auto lines = sectionLines(
        "before\r\n\t[Events] \r\n ; note\r\n\x01 0000 >0 hi \x7f\r\n\n[x]\nabcdefghijklmno", 10);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].section, "");
    EXPECT_EQ(lines[0].text, "before");
    EXPECT_EQ(lines[1].section, "[events]");
    EXPECT_EQ(lines[1].text, "0000 >0");  // cut to 10, then trimmed
    EXPECT_EQ(lines[2].section, "[x]");
    EXPECT_EQ(lines[2].text, "abcdefghij");
    EXPECT_TRUE(equalsIgnoringCase("FILE.ZIP", "file.zip"));
    // These bytes are the capital and small form of one accented letter in code page 437.
    EXPECT_FALSE(equalsIgnoringCase("\x8e", "\x84"));  // only A-Z fold
}
