// The texts that mean something of their own inside nodemessages: the control
// messages that robots, BBBS and its callers exchange, and BBBS's colour codes.
#pragma once

#include <string>

// The one-robot rule: a starting robot asks every active node, and a robot that
// is already running answers. Both begin with instancePrefix; a query may carry a
// trailing "@" (the asking robot greets callers at their login).
inline const std::string instancePrefix = "\x02KX";
inline const std::string instanceQuery = "\x02KX?\x02";
inline const std::string instanceReply = "\x02KX!\x02";

// BBBS's notices of a caller's login and logout: the prefix, then "Name (Nick)".
inline const std::string loginPrefix = "\x01<\x01";
inline const std::string logoutPrefix = "\x01=\x01";
// What the reader takes for a logout notice: the caller has left the node list by
// then, so the record's node field names the sender instead of its sender name.
inline const std::string logoutMark = "\x01=";

// The name and nick of a login or logout notice: the three bytes of its prefix, then
// "Name (Nick)". The name runs from behind the prefix to the blank before the first
// "(", the nick from behind it to the first ")"; both are empty without a "(", and
// the nick without a ")" behind it.
struct NoticeName {
    std::string name;
    std::string nick;
};
NoticeName noticeNameOf(const std::string& notice);

// Asks the robot to stop.
inline const std::string stopRequest = "\x01\x9A\x02";
// BBBS's notice of an upload: the prefix, then the file's name in the upload directory.
inline const std::string uploadRequest = "\x02"
                                         "UPLOAD ";

// Toggles the robot's console link to the sender (and is what SPY sends).
inline const std::string clickToggle = "\x02"
                                       "CLICK";

// BBBS's colour codes in a nodemessage text (0x03 "cu": bright white, 0x03 "cs":
// bright yellow) as ANSI colour sequences; every other byte is kept.
std::string bbbsColoursToAnsi(const std::string& text);
