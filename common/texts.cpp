/*
 * Holds the numbered texts in a constant table and hands them out by number. The first lookup
 * converts the whole table to code page 437 and keeps the result in a map; later lookups read that
 * map and no longer touch the table. Nothing changes the map once it is built, so threads can look
 * texts up without a lock. Many texts are printf formats and come back unformatted, so the caller
 * has to pass arguments that fit the conversions in type and order.
 */
#include "common/texts.h"

#include <map>

#include "platform/cp437.h"

namespace {

// One row of the table. It holds a plain pointer to a string literal, which lets the table be
// constexpr and need no work at start-up. The numbers may have gaps: 1900 is followed by 1902,
// because the ANSI title 1900 already carries the words of the plain text 1801. Code that walks a
// range of numbers has to expect such holes.
struct TextEntry {
    // The key that callers pass, so renumbering a row also means changing its callers. Where a
    // plain text and its ANSI form at N + 100 are both formats, they have to take the same
    // arguments in the same order, so that one argument list serves both: 301 and 401 each take a
    // string and three whole numbers. When a conversion is added to one of the two, the other
    // needs it too.
    int number;
    // In a literal, a hex escape runs on for as long as hex digits follow. Text 2 therefore splits
    // its string after \x03, because the c of the next word would otherwise be read as part of the
    // escape; \x1b needs no split before a bracket. A percent sign that is to be shown is doubled,
    // as in 901. Some conversions stand directly against a word, so the argument brings its own
    // space or prefix: in 504 "not " gives "SysOp is not available.", and in 1803 "up" gives
    // "uploaded". Text 1101 takes an int before its string, for the precision in %.*s.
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
    // --- user profile (USER): ANSI only, used as they are
    {1100, "\x1b[0m\x1b[32mCurrent user profile, user number %d"},
    {1101, "\x1b[0m\x1b[32m----------------------------------%.*s"},
    {1102, "\x1b[0m\x1b[36mUser name:             \x1b[37m%s"},
    {1103, "\x1b[0m\x1b[36mStreet address:        \x1b[37m%s"},
    {1104, "\x1b[0m\x1b[36mPostal code and state: \x1b[37m%s"},
    {1105, "\x1b[0m\x1b[36mTelephone number:      \x1b[37m%s"},
    {1106, "\x1b[0m\x1b[36mDate of birth:         \x1b[37m%s"},
    {1107, "\x1b[0m\x1b[36mTerminal type:         \x1b[37m%-17s\x1b[36mDefault protocol:      \x1b[37m%s"},
    {1108, "\x1b[0m\x1b[36mLines in screen:       \x1b[37m%-17d\x1b[36mReturn with enter-key: \x1b[37m%s"},
    {1109, "\x1b[0m\x1b[36mCharacter set:         \x1b[37m%-17s\x1b[36mPreferred packing:     \x1b[37m%s"},
    {1110, "\x1b[0m\x1b[36mMessage editor:        \x1b[37m%-17s\x1b[36mFlash your own name:   \x1b[37m%s"},
    {1111, "\x1b[0m\x1b[36mColors:                \x1b[37m%-17s\x1b[36mReview your own msgs:  \x1b[37m%s"},
    {1112, "\x1b[0m\x1b[36mMenu level:            \x1b[37m%-17s\x1b[36mConf. status at login: \x1b[37m%s"},
    {1113, "\x1b[0m\x1b[36mLanguage:              \x1b[37m%-17s\x1b[36mNodemessage filter:    \x1b[37m%d"},
    {1114, "\x1b[0m\x1b[36mMessage reading mode:  \x1b[37m%-17s\x1b[36mVT100 key emulation:   \x1b[37m%s"},
    {1115, "\x1b[0m\x1b[36mGrab format:           \x1b[37m%-17s\x1b[36mAutoquote:             \x1b[37m%s"},
    {1116, "\x1b[0m\x1b[36mSilent mode:           \x1b[37m%s"},
    {1117, "\x1b[0m\x1b[36mSysOp:     \x1b[37m%-8d\x1b[36mAccess:   \x1b[37m%-11s\x1b[36mStatus:      \x1b[37m%-10s\x1b[36mTimebank: \x1b[37m%d"},
    {1118, "\x1b[0m\x1b[36mTimelimit: \x1b[37m%-8d\x1b[36mFirst on: \x1b[37m%-11s\x1b[36mLast on:     \x1b[37m%-10s\x1b[36mTimes on: \x1b[37m%d"},
    {1119, "\x1b[0m\x1b[36mMsg left:  \x1b[37m%-8d\x1b[36mMsg read: \x1b[37m%-11d\x1b[36mMsg dumped:  \x1b[37m%-10d\x1b[36mResume:   \x1b[37m%d"},
    {1120, "\x1b[0m\x1b[36mUpload: \x1b[37m%-22s\x1b[36mDownload: \x1b[37m%-22s \x1b[36mLimit:    \x1b[37m%d"},
    // --- personal statistics (ME; ANSI form at N + 100)
    {1200, "Your personal statistics:"},
    {1201, " %s / #%d"},
    {1202, " Timelimit : %s, average is %.2f minutes"},
    {1203, " Times on  : %d"},
    {1204, " Msg write : %8d (%11.2f per call   )"},
    {1205, " Files up  : %8d (%11.2f per call   )"},
    {1206, "           %8dkb (%11.2fkb per call )"},
    {1207, " Files down: %8d (%11.2f per call   )"},
    {1208, "           %8dkb (%11.2fkb per call )"},
    {1209, " Your up:down fileratio is %s"},
    {1210, " Your up:down byteratio is %s"},
    {1300, "\x1b[0m\x1b[1;44m Your personal statistics:                                                     \x1b[0m"},
    {1301, "\x1b[0m\x1b[1m  %s \x1b[0m/ \x1b[1m#%d"},
    {1302, "\x1b[0m  Timelimit : \x1b[1m%s\x1b[0m, average is %.2f \x1b[0mminutes"},
    {1303, "\x1b[0m  Times on  : \x1b[1m%d"},
    {1304, "\x1b[0m  Msg write : \x1b[1m%8d\x1b[0m (\x1b[1m%11.2f \x1b[0mper call   )"},
    {1305, "\x1b[0m  Files up  : \x1b[1m%8d\x1b[0m (\x1b[1m%11.2f \x1b[0mper call   )"},
    {1306, "\x1b[0m            \x1b[1m%8d\x1b[0mkb (\x1b[1m%11.2f\x1b[0mkb per call )"},
    {1307, "\x1b[0m  Files down: \x1b[1m%8d\x1b[0m (\x1b[1m%11.2f \x1b[0mper call   )"},
    {1308, "\x1b[0m            \x1b[1m%8d\x1b[0mkb (\x1b[1m%11.2f\x1b[0mkb per call )"},
    {1309, "\x1b[0m  Your up:down fileratio is \x1b[1m%s"},
    {1310, "\x1b[0m  Your up:down byteratio is \x1b[1m%s"},
    // --- user statistics (USTAT; ANSI form at N + 100)
    {1800, "BBBS user statistics:"},
    {1801, " SysOp is not included to these stats."},
    {1802, "  Most messages left by %s (%s messages)."},
    {1803, "  Most files %sloaded by %s (%s files)."},
    {1804, "  Most bytes %sloaded by %s (%s kbytes)."},
    {1900, "\x1b[0m\x1b[1;44m BBBS user statistics:                    \x1b[0;44mSysOp is not included to these stats \x1b[0m"},
    {1902, "\x1b[0m  Most messages left by \x1b[1m%s \x1b[0m(\x1b[1m%s \x1b[0mmessages)."},
    {1903, "\x1b[0m  Most files %sloaded by \x1b[1m%s \x1b[0m(\x1b[1m%s \x1b[0mfiles)."},
    {1904, "\x1b[0m  Most bytes %sloaded by \x1b[1m%s \x1b[0m(\x1b[1m%s \x1b[0mkbytes)."},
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
    // --- last callers: the default ambrolc.frm, one text a line
    {60000, "[header_begin]"},
    {60001, "Last callers on ZiRORO:"},
    {60002, "[user_on]"},
    {60003, "@name() is online on node @node()."},
    {60004, "[user_off]"},
    {60005, "@name() has left the system at @logout(hh.nn)."},
    {60006, "[header_end]"},
    {60007, "---"},
    {60008, "Total @totalusers() users (@newusers(\"@newusers()\",\"no\") new users)."},
};

// Gives the converted table, built at the first call and not at program start, so a static
// initialiser in another source file can already ask for a text whatever the order of
// initialisation. The reference stays valid for as long as statics live. ExitProgram leaves
// through _exit, which runs no static destructors, so on that path the map is not torn down under
// a thread that is still reading it.
const std::map<int, std::string>& texts() {
    // The language runs this initialiser once, even when several threads arrive together: the
    // others wait until the map is complete. If the conversion throws, for example for lack of
    // memory, the map counts as not built and the next call starts again. Filling it inside a
    // lambda lets the finished map be const.
    static const std::map<int, std::string> m = [] {
        std::map<int, std::string> r;
        // The order of the rows does not affect lookups, but a number used twice does: the
        // assignment replaces the earlier text without any message, so the later row wins.
        // Converting here also makes one byte stand for one screen column. A line-drawing
        // character takes three bytes in UTF-8 and a single one in code page 437, so lengths
        // counted in bytes match what the screen shows.
        for (const TextEntry& e : table)
            r[e.number] = utf8ToCp437(e.utf8);
        return r;
    }();
    return m;
}

} // namespace

// Returns a copy, which the caller may change or keep without affecting the map. The number has to
// match exactly: there is no fall-back from an ANSI number to its plain text, so textGet(1901) is
// empty although 1801 exists.
std::string textGet(int n) {
    // The reference matters, since plain auto would copy every text at each lookup.
    auto& m = texts();
    // The lookup uses find because indexing a map inserts an empty entry for an unknown number.
    // The const map rules that out, and with it a lookup that writes while another thread reads.
    auto it = m.find(n);
    return it == m.end() ? std::string() : it->second;
}

// Tells a missing number from a text that is present but blank: 100 exists and holds one space,
// while 1901 does not exist. Like textGet, it builds the map if it is the first call.
bool textExists(int n) { return texts().count(n) != 0; }
