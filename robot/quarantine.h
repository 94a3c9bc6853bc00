// The virus directory looked at again: signatures change daily, and a file held for a
// scanner error, an unknown level or an archive that could not be unpacked may be
// clean. RESCAN scans every quarantined file again and lists those now found clean;
// RELEASE NAME puts one of them back where it was uploaded, with its description.
// Nothing leaves the virus directory but by RELEASE.
//
// Each file is scanned as a copy in a directory of the rescan's own, made fresh
// inside the work directory and removed afterwards, so that a rescan never touches
// the files of an upload scan that runs meanwhile.
#pragma once

#include <string>

#include "robot/answer.h"

// Scans the virus directory's files again and lists those found clean with their
// quarantine lines. CouldNot when no scan could run or a file got no verdict.
Answer quarantineRescan();

// Puts the quarantined file `name` back into BBBS's upload directory under the name
// it was uploaded with, and its description back into that directory's
// descript.ion, once a scan finds it clean now. Refused, and nothing moves, when a
// file of that name is there already or the scan does not find it clean.
Answer quarantineRelease(const std::string& name);
