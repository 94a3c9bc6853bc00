/*
 * Checks how the settings for an outside virus scanner are read from one configuration text: the
 * command to run, the entry that belongs to an error level, and the action number and description
 * inside that entry. The functions take plain strings, so the tests need no fixture and no files.
 */
#include <gtest/gtest.h>

#include "robot/external.h"

TEST(External, TheScannerCommandIsTheFirstLineOfItsSection) {
    EXPECT_EQ(scannerCommandIn(defaultExternalConfig()), "d:s2scans2scan.exe *.* /nobeep /all");
    // The comment and the blank line are skipped, the blanks around the command are trimmed, and
    // the second command is ignored.
    EXPECT_EQ(scannerCommandIn("[UpScan.Cmd]\n; note\n\n  clamscan -r .  \nsecond\n"), "clamscan -r .");
    EXPECT_EQ(scannerCommandIn("[events]\n0000 x\n"), "");
    EXPECT_EQ(scannerCommandIn("scan before any section\n"), "");
}

TEST(External, ErrorLevelEntries) {
    const std::string def = defaultExternalConfig();
    struct Case { int level; const char* entry; };
    const Case cases[] = {
        {0, "0       0          No viruses were found."},
        {13, "13      2          Virus found."},
        {4, ""}, {9, ""}, {-1, ""}, {100, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(scanResultEntryIn(def, c.level), c.entry) << c.level;
    // $10 is read as hexadecimal 16 and +3 as 3. Of the two entries for level 3, the first in the
    // text wins.
    const std::string odd = "[upscan.err]\nword 1 never\n7\n$10 2 hex sixteen\n+3 0 plus three\n3 1 second three\n";
    EXPECT_EQ(scanResultEntryIn(odd, 7), "");  // a line without a blank never matches
    EXPECT_EQ(scanResultEntryIn(odd, 16), "$10 2 hex sixteen");
    EXPECT_EQ(scanResultEntryIn(odd, 3), "+3 0 plus three");
}

TEST(External, EntryFields) {
    struct Case { const char* entry; int action; const char* description; };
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
