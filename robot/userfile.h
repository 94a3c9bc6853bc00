// BBBS's user file as the robot reads it: always read-only, under the data-file
// rule, whose messages name the file with its directory and the mode word "wb".
#pragma once

#include <cstdint>
#include <string>

#include "bbbs/user.h"
#include "common/datafile.h"

// bbbsStatDir + "bbbsuser.dat".
std::string userFilePathOf();

// Opens the user file for reading. Invalid only in the give-up flavour.
[[nodiscard]] FileHandle openUserFile(Flavour flavour);

// Reads every whole record from record `first` to the end (or until visit returns
// false). A read fault is reported and, in the fatal flavour, ends the program;
// false when the file could not be opened or read.
[[nodiscard]] bool scanUserFile(Flavour flavour, int32_t first, const UserVisit& visit);

// The same read in parts at once (scanUserRecordsInParts), for the reports that go
// through every record; under the same rules.
[[nodiscard]] bool scanUserFileInParts(Flavour flavour, int32_t first, int parts,
                                       const UserPartVisitors& visitorOf);
// The parts a report reads the user file in: one a processor, at most four.
int userScanParts();

// The number of the first record whose name equals the name in upper case, or -1
// (also when the file cannot be read: give-up flavour).
int32_t findUserIndex(const std::string& name);
// Record n; false when there is no such record. Open faults are fatal.
[[nodiscard]] bool readUserRecord(int32_t n, UserRecord& out);
