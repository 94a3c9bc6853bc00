/*
 * Checks how the text of the external-program configuration is read: the scanner's command line,
 * the entry for an error level, the fields of such an entry, and the time and disk limits. Most
 * tests hand text straight to the readers and need no file. The last one writes external.kx into
 * its fixture's directory and reads it through ScannerCommand and ScanResultEntry, where the
 * file's encoding counts too. A lookup by error level gives the raw line, which scanEntryFields
 * then splits into action and description.
 */
#include <gtest/gtest.h>

#include "robot/childlimits.h"
#include "robot/external.h"
#include "robot/scanboard.h"

TEST(External, TheScannerCommandIsTheFirstLineOfItsSection) {
    EXPECT_EQ(scannerCommandIn(defaultExternalConfig()), "d:s2scans2scan.exe *.* /nobeep /all");
    // The section's name matches in any case, the note and the empty line are passed over, and the
    // blanks around the command go. The second command line is ignored.
    EXPECT_EQ(scannerCommandIn("[UpScan.Cmd]\n; note\n\n  clamscan -r .  \nsecond\n"),
              "clamscan -r .");
    EXPECT_EQ(scannerCommandIn("[events]\n0000 x\n"), "");
    EXPECT_EQ(scannerCommandIn("scan before any section\n"), "");
}

TEST(External, ErrorLevelEntries) {
    const std::string def = defaultExternalConfig();
    struct Case {
        int level;
        const char* entry;
    };
    const Case cases[] = {
        {0, "0       0          No viruses were found."},
        {13, "13      2          Virus found."},
        {4, ""},
        {9, ""},
        {-1, ""},
        {100, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanResultEntryIn(def, c.level), c.entry) << c.level;
    // The first word of a line is read as a number, so "$10" is hexadecimal 16 and "+3" is 3.
    // Lines that give no match do not end the search, and of the two lines for 3 the first one
    // wins.
    const std::string odd =
        "[upscan.err]\nword 1 never\n7\n$10 2 hex sixteen\n+3 0 plus three\n3 1 second three\n";
    EXPECT_EQ(scanResultEntryIn(odd, 7), "");  // a line without a blank never matches
    EXPECT_EQ(scanResultEntryIn(odd, 16), "$10 2 hex sixteen");
    EXPECT_EQ(scanResultEntryIn(odd, 3), "+3 0 plus three");
}

TEST(External, EntryFields) {
    struct Case {
        const char* entry;
        int action;
        const char* description;
    };
    // An action that is no number becomes 255, while 258 stays 258 instead of being cut to a byte
    // (258 - 256 = 2). A missing description is empty, not an error.
    const Case cases[] = {
        {"13      2          Virus found.", 2, "Virus found."},
        {"0 0 No viruses were found.  ", 0, "No viruses were found."},
        {"4 7 Odd action", 7, "Odd action"},
        {"4 x Not a number", 255, "Not a number"},
        {"4 258 Wraps no more", 258, "Wraps no more"},
        {"4 1", 1, ""},
    };
    for (const Case& c : cases) {
        ScanAction a = scanEntryFields(c.entry);
        EXPECT_EQ(a.action, c.action) << c.entry;
        EXPECT_EQ(a.description, c.description) << c.entry;
    }
}

TEST(External, LimitsOverTheDefaults) {
    struct Case {
        const char* text;
        int unpack, scan, event;
        uint64_t workMb;
    };
    // Zero, negative, unreadable and missing values leave the default in place, and unknown words
    // are skipped. A key counts only inside [limits], but that section may come twice and both
    // parts apply.
    const Case cases[] = {
        {"", 300, 900, 300, 4096},
        {"[limits]\nunpack 5\nscan 7\nevent 9\nworkdir 12\n", 5, 7, 9, 12},
        {"[LIMITS]\nScan 7\n[events]\nunpack 5\n", 300, 7, 300, 4096},
        {"[limits]\nscan 0\nscan -4\nscan x\nunpack\nfoo 3\n", 300, 900, 300, 4096},
        {"[limits]\nscan 7\n[other]\nscan 8\n[limits]\nworkdir 1\n", 300, 7, 300, 1},
    };
    for (const Case& c : cases) {
        ChildLimits l = childLimitsIn(c.text);
        EXPECT_EQ(l.unpackSeconds, c.unpack) << c.text;
        EXPECT_EQ(l.scanSeconds, c.scan) << c.text;
        EXPECT_EQ(l.eventSeconds, c.event) << c.text;
        // The file gives megabytes and the field holds bytes: 12 becomes 12 * 1048576 = 12582912.
        // The default of 4096 MB is 2^32 bytes, one more than 32 bits can hold, hence the 64-bit
        // type in the table.
        EXPECT_EQ(l.workDirBytes, c.workMb << 20) << c.text;
    }
    // The section changes nothing that the other readers find.
    const std::string withLimits =
        "[limits]\nscan 7\n" + defaultExternalConfig() + "[limits]\n0 2 x\n";
    EXPECT_EQ(scannerCommandIn(withLimits), scannerCommandIn(defaultExternalConfig()));
    EXPECT_EQ(scanResultEntryIn(withLimits, 0), "0       0          No viruses were found.");
}

using ExternalFile = ScanBoard;

// In a UTF-8 file the uploader's texts become CP437; the scanner's command line is
// the file's bytes, since a path must name the file that is on the disk.
TEST_F(ExternalFile, AUtf8FileGivesCp437TextsAndTheCommandLineAsItStands) {
    writeBytes(dir / "external.kx",
               "[upscan.cmd]\r\n/opt/sk\xC3\xA4nner/scan --log=/tmp/l\xC3\xB6g *\r\n"
               "[upscan.err]\r\n0 0 Ei viruksia \xE2\x80\x93 kaikki hyv\xC3\xA4\r\n"
               "1 2 Virus l\xC3\xB6ytyi!\r\n");
    EXPECT_EQ(ScannerCommand(), "/opt/sk\xC3\xA4nner/scan --log=/tmp/l\xC3\xB6g *");
    EXPECT_EQ(scanEntryFields(ScanResultEntry(0)).description, "Ei viruksia ? kaikki hyv\x84");
    EXPECT_EQ(scanEntryFields(ScanResultEntry(1)).description, "Virus l\x94ytyi!");
    // The same texts in a CP437 file are the file's bytes.
    writeBytes(dir / "external.kx",
               "[upscan.cmd]\r\n/opt/scan \x84\r\n[upscan.err]\r\n1 2 Virus l\x94ytyi!\r\n");
    // Neither 0x84 nor 0x94 can stand alone in UTF-8, so this text cannot pass for it and its
    // bytes must come through unchanged.
    EXPECT_EQ(ScannerCommand(), "/opt/scan \x84");
    EXPECT_EQ(scanEntryFields(ScanResultEntry(1)).description, "Virus l\x94ytyi!");
}
