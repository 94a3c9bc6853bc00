// The day's callers and the bulletin made of them. BBBS tells the robot of every
// login and logout; each updates the caller's entry in ambrolc.dat and writes the
// bulletin again from the SysOp's template ambrolc.frm (and the short list for
// BBBS's node display). A reset, at midnight or on the SysOp's command, keeps a
// copy of the bulletin and only the callers who are still online.
//
// The four operations run on the polling, main and clock threads and, through
// `ambro --run`, in a second process beside the robot: one mutex and an advisory
// write lock on ambrolc.dat serialise them all.
#pragma once

#include <string>
#include <vector>

#include "common/lcentry.h"
#include "robot/lctemplate.h"

void LcLogin(int node);
void LcLogout(int node);
void GenerateBulletin();
void ResetLastCallers();

// LC at the console: the bulletin rebuilt, then shown.
void lastCallersShow(int node);

// The files, resolved against the start directory (the data; the template's
// path is lctemplate.h's) and BBBS's node directory (the short list).
std::string lcDataPath();
std::string lcShortListPath();

// The bulletin and the short list made from a template and the entries, as
// GenerateBulletin writes them (CR LF line ends).
struct BulletinText {
    std::string bulletin;
    std::string shortList;
};
BulletinText composeBulletin(const std::vector<std::string>& templateLines,
                             const std::vector<LcEntry>& entries);
