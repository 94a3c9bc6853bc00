// The upload's descriptions: a file_id.diz made the upload's description in BBBS's
// descript.ion, and an upload moved into the virus directory with the reason
// recorded in that directory's descript.ion.
#pragma once

#include <functional>
#include <string>

// The description text of a file_id.diz; empty when it is missing, no regular file
// (a link is never followed) or unreadable.
std::string readDescriptionText(const std::string& path);

// Replaces the last line of name in dir's descript.ion by text (removes it when text
// is empty); nothing changes when the file has no line for name. A line that BBBS
// appends while we work is kept. False when the file could not be rewritten.
[[nodiscard]] bool replaceDescription(const std::string& dir, const std::string& name,
                                      const std::string& text);

// Moves the upload name out of the upload directory into the virus directory under
// a name not taken there, with its quarantine line. False when it stayed in place.
[[nodiscard]] bool moveToQuarantine(const std::string& name, const std::string& reason);

// Gives name the description in dir's descript.ion: its line there replaced, or one
// appended when it has none; nothing for an empty description. False when the line
// could not be written.
[[nodiscard]] bool putDescription(const std::string& dir, const std::string& name,
                                  const std::string& description);

// Tests: called in replaceDescription between reading descript.ion and replacing it,
// where BBBS may append a line; an empty function removes it.
void descriptSetBeforeReplaceHook(std::function<void()> hook);
