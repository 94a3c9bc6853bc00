// The "[yell]" section of external.kx and the SysOp's notify program: a program of
// his choice run beside every caller's page (a mail, a push message, a desktop
// notice), so that a SysOp away from the speaker hears of it.
//
//   [yell]
//   notify mail -s "Yell from %n on node %N" -- sysop
//   notify-away yes      also for a yell while the SysOp is not available
//   notify-rate 6        programs a minute at most
//   notify-seconds 30    the time the program may run
//   cooldown 300         seconds a caller waits before he may yell again; 0 off
//
// A reader of the file that does not know the section passes over it. Without the
// section a yell is what it always was.
//
// Invariants of the runner:
//  1. At most one notify program runs at a time, on a thread of its own: the caller's
//     answer and the tune never wait for it.
//  2. A page that finds one running, or the minute's count used up, is logged and
//     not run.
//  3. The program runs without a shell, in a session of its own, with no standard
//     input; past its time its process group is ended. Its output and its end go to
//     the log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct YellSettings {
    std::string notify;       // the command line; empty: no program
    bool notifyAway = false;  // also for a yell while the SysOp is not available
    int notifyPerMinute = 6;
    int notifySeconds = 30;
    int cooldownSeconds = 0;  // 0: no cooldown
};

// The section's lines over the defaults; a line that is not a known word with a
// value of its kind leaves its default.
YellSettings yellSettingsIn(std::string_view content);
// The same over external.kx; the defaults when there is none or it cannot be read.
YellSettings currentYellSettings();

// What the macros of the notify command stand for.
struct YellPage {
    std::string name;  // the caller's name, code page 437
    int node = 0;
    std::string title;  // the tune's title, code page 437; empty when it has none
    std::string time;   // yyyy-mm-dd hh:mm:ss
    bool available = true;
};

// The command's words (parted by blanks, except inside double quotes, which go) with
// the macros of each replaced (%n the name, %N the node,
// %t the title, %T the time, %a "available" or "away", %% a "%"), every value inside
// the word it stands in, in UTF-8. The program's own word is taken as it is. Empty,
// with the reason in `why`, when a word before "--" begins with %n or %t: a name
// such as "-K/tmp/x" would pass for an option there.
[[nodiscard]] std::vector<std::string> yellNotifyArgv(std::string_view command,
                                                      const YellPage& page, std::string& why);

// Starts the notify program for the page and returns at once; a page that is not
// run is logged.
void yellNotify(const YellSettings& settings, const YellPage& page);
// Waits until no notify program runs (the quit flag ends one that still does).
void yellNotifyEnd();
// Forgets the starts of the last minute (tests); no program may be running.
void yellNotifyForget();
