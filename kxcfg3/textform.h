// kxcfg3.000 as text, for keeping a board's configuration in version control:
// one "name = value" a line, in the file's order. --dump writes it from the file;
// --load builds the whole file from it again, all or nothing.
//
// A value is UTF-8 (the file's code page 437 converted both ways), written as it is
// or, when it has leading or trailing blanks, control bytes, a leading quote or is
// empty, between double quotes with \" \\ and \xHH. An item the file does not hold
// (a default, or a value derived at load such as the bulletin file from BBBS's text
// directory) is written as a comment, so that loading the text leaves it out again.
#pragma once

#include <set>
#include <string>
#include <vector>

// A value's bytes in the text's form: bare, or quoted when it must be.
std::string formatTextValue(const std::string& bytes);
// The bytes of a value as the text gives it (after the "="): bare or quoted. False
// with the reason when it cannot be read or has a character code page 437 lacks.
bool parseTextValue(const std::string& text, std::string& bytes, std::string& why);

// A toggle's word: on/off, 1/0, yes/no, true/false in any case.
bool parseToggleWord(const std::string& value, bool& on);

// The text of the configuration in cfg; `held` is the tags the file holds (the
// others are written as comments).
std::string configurationText(const std::set<int>& held);
// The tags the start directory's kxcfg3.000 holds (none when it is absent).
std::set<int> heldTags();

struct TextLoad {
    bool ok = false;
    std::string error;                     // the refusal: line, field and why
    std::vector<std::string> notes;        // what the save's rules changed, warnings
    std::vector<std::string> missingDirs;  // directories the configuration names that do not exist
    std::string bytes;                     // the file to write
};
// Reads the text into a fresh record (defaults first) and builds the file's bytes:
// the items the text names, with robot mode's values and the node rule applied as
// the save applies them, in the file's order. Nothing is written here.
TextLoad loadConfigurationText(const std::string& text);
