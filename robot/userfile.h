// BBBS's user file as the reports open it: read-only, under the data-file rule, with
// the mode word "wb" in its messages, since that is the word SysOps know them by.
#pragma once

#include <cstdint>
#include <string>

#include "common/datafile.h"

// BBBS's bbbsuser.dat opened for reading; invalid only in the give-up flavour.
FileHandle openUserFile(Flavour flavour);

// The number of the first user record whose name equals the name in upper case, or
// -1 when there is none or the file cannot be read (after the message).
int32_t findUserIndex(const std::string& name);
