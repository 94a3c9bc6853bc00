#include "common/texts.h"

#include <map>

#include "platform/cp437.h"

namespace {

struct TextEntry {
    int number;
    const char* utf8;  // written in UTF-8 here; turned into code page 437 once
};

// The table. Each module's texts stand together in a block of their own; keep the
// blocks in number order. Escape is written "\x1b", the nodemessage colour prefix
// "\x03". Line-drawing characters are written as themselves.
constexpr TextEntry table[] = {
    // --- reports: frame and reply prefix
    {1, "Kestrix information follows:"},
    {2, "\x1b[0m\x03" "cu*%s* \x03" "cs"},
    // --- statistics reports: HELP, STAT, SYSSTAT, dd.mm (ANSI form at N + 100)
    {100, " "},
    {101, "Valid commands are:"},
    {102, " stat     show bbbs stats from last 7 days"},
    {103, " dd.mm    show detailed stats for day dd.mm (7 days)"},
    {104, " sysstat  show system (localhost) status"},
    {105, " rec      show most active message day during last 7 days"},
    {106, " list     show KX/2's list"},
    {107, " me       show your personal statistics"},
    {108, " ustat    show user statistics"},
    {109, " fullmoon something about moon phase"},
    {110, " y2k      show how many seconds left to year 2000"},
    {111, " yell     yell SysOp to chat with you"},
    {112, " age      show relatively ages of users"},
    {113, " horo     show horoskooppi-info"},
    {114, " busyhour show busy-percentages of node"},
    {115, " mstat    show messages entered today / yesterday"},
    {116, " sms      send SMS message"},
    {150, " "},
    {151, "Local-only commands:"},
    {152, " >target msg   send nodemessage to target"},
    {153, " >>target cmd msg"},
    {154, "               forward command cmd to target with message msg"},
    {155, " off node      turn error checking off for node"},
    {156, " on node       turn error checking on for node (default)"},
    {157, " dell          delete KX/2's logfile"},
    {158, " (b)log        view KX/2's logfile (backwards)"},
    {159, " cls           clear local screen"},
    {160, " who           BBBS-alike who"},
    {161, " ava           change the state of SysOp available -flag"},
    {162, " shell         OS Shell"},
    {163, " user          view user information"},
    {164, " lc            re-create last callers bull and display it"},
    {200, "             "},
    {201, "\x1b[0m\x1b[1;44m Valid commands are:                                                           \x1b[0m"},
    {202, "\x1b[0m\x1b[1;33m  stat     \x1b[37mshow bbbs stats from last 7 days"},
    {203, "\x1b[0m\x1b[1;33m  dd.mm    \x1b[37mshow detailed stats for day dd.mm (7 days)"},
    {204, "\x1b[0m\x1b[1;33m  sysstat  \x1b[37mshow system (localhost) status"},
    {205, "\x1b[0m\x1b[1;33m  rec      \x1b[37mshow most active message day during last 7 days"},
    {206, "\x1b[0m\x1b[1;33m  list     \x1b[37mshow KX/2's list"},
    {207, "\x1b[0m\x1b[1;33m  me       \x1b[37mshow your personal statistics"},
    {208, "\x1b[0m\x1b[1;33m  ustat    \x1b[37mshow user statistics"},
    {209, "\x1b[0m\x1b[1;33m  fullmoon \x1b[37msomething about moon phase"},
    {210, "\x1b[0m\x1b[1;33m  y2k      \x1b[37mshow how many seconds left to year 2000"},
    {211, "\x1b[0m\x1b[1;33m  yell     \x1b[37myell SysOp to chat with you"},
    {212, "\x1b[0m\x1b[1;33m  age      \x1b[37mshow relatively ages of users"},
    {213, "\x1b[0m\x1b[1;33m  horo     \x1b[37mshow horoskooppi-info"},
    {214, "\x1b[0m\x1b[1;33m  busyhour \x1b[37mshow busy-percentages of node"},
    {215, "\x1b[0m\x1b[1;33m  mstat    \x1b[37mshow messages entered today / yesterday"},
    {216, "\x1b[0m\x1b[1;33m  sms      \x1b[37msend SMS message"},
    {250, "             "},
    {251, "\x1b[0m\x1b[1;44m Local-only commands:                                                          \x1b[0m"},
    {252, "\x1b[0m\x1b[1;33m  >target msg   \x1b[37msend nodemessage to \x1b[36mtarget"},
    {253, "\x1b[0m\x1b[1;33m  >>target cmd msg"},
    {254, "\x1b[0m                \x1b[1mforward command \x1b[36mcmd \x1b[37mto \x1b[36mtarget \x1b[37mwith message \x1b[36mmsg"},
    {255, "\x1b[0m\x1b[1;33m  off node      \x1b[37mturn error checking \x1b[36moff \x1b[37mfor node"},
    {256, "\x1b[0m\x1b[1;33m  on node       \x1b[37mturn error checking \x1b[36mon \x1b[37mfor node (default)"},
    {257, "\x1b[0m\x1b[1;33m  dell          \x1b[37mdelete KX/2's logfile"},
    {258, "\x1b[0m  b\x1b[1;33mlog          \x1b[37mview KX/2's logfile \x1b[0mbackwards"},
    {259, "\x1b[0m\x1b[1;33m  cls           \x1b[37mclear local screen"},
    {260, "\x1b[0m\x1b[1;33m  who           \x1b[37mBBBS-alike who"},
    {261, "\x1b[0m\x1b[1;33m  ava           \x1b[37mchange the state of SysOp available -flag"},
    {262, "\x1b[0m\x1b[1;33m  shell         \x1b[37mOS Shell"},
    {263, "\x1b[0m\x1b[1;33m  user          \x1b[37mview user information"},
    {264, "\x1b[0m\x1b[1;33m  lc            \x1b[37mre-create last callers bull and display it"},
    {300, "Statistics of last 7 days:"},
    {301, "%s  %3d messages, %3d calls (%4d minutes)."},
    {302, "Total %d messages, %d calls (%d minutes),"},
    {303, "      %.2f messages, %.2f calls (%.2f minutes) per day."},
    {400, "\x1b[0m\x1b[1;44m Statistics of last 7 days:                                                    \x1b[0m"},
    {401, "\x1b[0m\x1b[1m%s  %3d \x1b[0mmessages, \x1b[1m%3d \x1b[0mcalls (\x1b[1m%4d \x1b[0mminutes)."},
    {402, "\x1b[0mTotal \x1b[1m%d \x1b[0mmessages, \x1b[1m%d \x1b[0mcalls (\x1b[1m%d \x1b[0mminutes),"},
    {403, "\x1b[0m\x1b[1m      %.2f \x1b[0mmessages, \x1b[1m%.2f \x1b[0mcalls (\x1b[1m%.2f \x1b[0mminutes) per day."},
    {500, "%dd %dh %dmin %dsec"},
    {501, "System uptime is %s."},
    {502, "Kestrix uptime is %s."},
    {503, "The current stardate is %s."},
    {504, "SysOp is %savailable."},
    {599, "\x1b[0m\x1b[1;44m Localhost status                                                              \x1b[0m"},
    {600, "\x1b[0m\x1b[1m%d\x1b[0md \x1b[1m%d\x1b[0mh \x1b[1m%d\x1b[0mmin \x1b[1m%d\x1b[0msec"},
    {601, "\x1b[0mSystem uptime is %s."},
    {602, "\x1b[0mKestrix uptime is %s."},
    {603, "\x1b[0mThe current stardate is \x1b[1m%s."},
    {604, "\x1b[0mSysOp is %savailable."},
    {900, "Detailed statistics for %s:"},
    {901, "  %3d %-8s - %6.2f%% of last 7 days average"},
    {902, "Users:"},
    {903, "Fido:"},
    {904, "Total:"},
    {1000, "\x1b[0m\x1b[1;44m Detailed statistics for %5s:                                                \x1b[0m"},
    {1001, "\x1b[0m\x1b[1m  %3d \x1b[0m%-8s - \x1b[1m%6.2f\x1b[0m%% of last 7 days average"},
    {1002, "\x1b[0m\x1b[1;33mUsers:"},
    {1003, "\x1b[0m\x1b[1;33mFido:"},
    {1004, "\x1b[0m\x1b[1;33mTotal:"},
    // (blocks of further modules follow here)
    // --- melodies: the default melody.kx, one text a line
    {40000, "; This file contains Kestrix''s yell tunes."},
    {40001, ";"},
    {40002, "; ============================================================================="},
    {40003, ";"},
    {40004, "; Morning chime"},
    {40005, "ceg+Cp+cgeC"},
    {40006, ";"},
    {40007, "; Have you added some tunes? Send this file to all of us!"},
    // --- external programs: the default external.kx, one text a line
    {50000, "; ============================================================================="},
    {50001, ";"},
    {50002, "; Kestrix/2 external program/file configuration file"},
    {50003, ";"},
    {50004, ";"},
    {50005, "; ============================================================================="},
    {50006, ";"},
    {50007, "; Events"},
    {50008, " "},
    {50009, "[events]"},
    {50010, " "},
    {50011, "0000 >0 It's midnight!"},
    {50012, "1700 >0 -Zumbo This is from Zumbo"},
    {50013, " "},
    {50014, "; Alarm clock for SysOp :)"},
    {50015, "0700 !YELL !+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp"},
    {50016, " "},
    {50017, "; ============================================================================="},
    {50018, ";"},
    {50019, "; OS command string to scan files for viruses"},
    {50020, ";"},
    {50021, " "},
    {50022, "[upscan.cmd]"},
    {50023, "d:s2scans2scan.exe *.* /nobeep /all"},
    {50024, " "},
    {50025, "; ============================================================================="},
    {50026, ";"},
    {50027, "; Errorlevels returned by virus scanner"},
    {50028, ";"},
    {50029, " "},
    {50030, "[upscan.err]"},
    {50031, " "},
    {50032, ";err     action     description"},
    {50033, ";===     ======     ==========="},
    {50034, "0       0          No viruses were found."},
    {50035, "1       1          Error occured while accessing a file."},
    {50036, "2       1          A VirusScan datafile is corrupted."},
    {50037, "3       1          An error occured while accessing a disk."},
    {50038, "5       1          Insufficien memory to load program or complete operation."},
    {50039, "6       1          An internal program error has occured."},
    {50040, "7       1          An error occured in accessing an international message file."},
    {50041, "8       1          A file required to run VirusScan is missing."},
    {50042, "10      1          A virus found in memory, can't continue scan."},
    {50043, "11      1          An internal program error has occured."},
    {50044, "13      2          Virus found."},
    {50045, "15      1          VirusScan self-check failed."},
    {50046, " "},
    {50047, "; err = errorlevel returned by OS"},
    {50048, "; action, 0 = OK, 1 = copy to virsave, 2 = destroy"},
    {50049, "; description = nodemessage to be sent to uploader"},
    {50050, ";"},
    {50051, "; See your virus scanner documentation for information about errorlevels and"},
    {50052, "; arguments."},
};

const std::map<int, std::string>& texts() {
    static const std::map<int, std::string> m = [] {
        std::map<int, std::string> r;
        for (const TextEntry& e : table)
            r[e.number] = utf8ToCp437(e.utf8);
        return r;
    }();
    return m;
}

} // namespace

std::string textGet(int n) {
    auto& m = texts();
    auto it = m.find(n);
    return it == m.end() ? std::string() : it->second;
}

bool textExists(int n) { return texts().count(n) != 0; }
