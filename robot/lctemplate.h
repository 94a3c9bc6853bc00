// The last-callers template ambrolc.frm as a file: where it lives, the lines written
// when it is missing, and its reading, cut into lines and into the sections that the
// bulletin is made of. What a line expands to is template.h's.
#pragma once

#include <string>
#include <vector>

#include "common/datafile.h"

// ambrolc.frm resolved against the start directory.
std::string lcTemplatePath();

// The template's lines as written when ambrolc.frm is missing.
std::vector<std::string> defaultLcTemplate();

// The template's lines; false when it can be neither made nor read (after the data
// file rule's message; the fatal flavour ends the program). A missing template is
// written from the default first.
bool readLcTemplate(std::vector<std::string>& lines);

// The lines of a template text: LF or CR LF ends, each cut to templateLineMax.
std::vector<std::string> lcTemplateLines(const std::string& text);

// The sections of a template, in the lines that are written: non-empty, and for the
// entry sections at most ten of them. Lines before the first tag belong to none.
struct LcTemplate {
    std::vector<std::string> header;   // after [header_begin]
    std::vector<std::string> online;   // after [user_on]
    std::vector<std::string> offline;  // after [user_off]
    std::vector<std::string> footer;   // after [header_end]
};
LcTemplate parseLcTemplate(const std::vector<std::string>& lines);

// The data-file rule's messages for one of the last callers' files, named without
// their directory, in the operation's mode word ("rb" or "wb").
OpenMessages lcFileMessages(const char* name, const char* mode);
// A transfer that fails after the open: the disk is full or failing. The data file
// and the template are needed for every later call too, so this follows the fatal
// rule; the operation stops here either way.
void lcTransferFault(const char* name, bool reading, int err);
