// bbsim init's record of a board that has been running a while: node logs of the
// last days, message areas with their messages, area selections, and a topic list.
#include <cstdio>
#include <random>

#include "bbbs/areas.h"
#include "bbbs/nodelog.h"
#include "bbbs/paths.h"
#include "bbbs/user.h"
#include "common/convert.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tools/bbsim/bbsim.h"

namespace {

constexpr int logDays = 14;      // days of node logs
constexpr int messageDays = 10;  // days of messages in every area
constexpr int userSlots = 64;    // users that areausr4.dat has selections for

const char* const callerNames[] = {"MIRA TALVI", "OLLI HAAPANEN", "SADE KORPELA", "TOMAS LIND",
                                   "ILSE VARGA", "PEKKA ROUTA",   "JUNE OKAFOR",  "AINO RASK"};

const char* const areaNames[] = {
    "Local chat",      "Kestrix support",  "BBBS users and SysOps", "Linux",         "Fido netmail",
    "Retro computing", "Suomi-keskustelu", "Market place",          "Amateur radio", "Music",
};

struct Day {
    int year, month, day;
};

Day daysAgo(int n) {
    LocalTime t = UnixToLocal(UnixNow64() - int64_t{n} * 86400);
    return {t.year, t.month, t.day};
}

std::string dateField(const Day& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", d.year % 100, d.month % 100, d.day % 100);
    return buf;
}

std::string clock(int minute) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60 % 24, minute % 60);
    return buf;
}

// A few calls a day, busier in the evening, each a login line, a line of what the
// caller did and a logout line, as BBBS writes them.
std::string nodeLog(int node) {
    std::mt19937 rng(static_cast<unsigned>(node * 7919));
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string out;
    for (int ago = logDays - 1; ago >= 0; ago--) {
        std::string date = dateField(daysAgo(ago));
        int minute = in(6 * 60, 10 * 60);
        while (minute < 23 * 60 + 30) {
            int length = in(5, 55);
            std::string name = callerNames[in(0, 7)];
            out += nodeLogLineText(date, clock(minute), NodeLogEvent::Login, name) + "\r\n";
            out += "       Read " + IntToText(in(0, 40)) + " messages\r\n";
            out += nodeLogLineText(date, clock(minute + length), NodeLogEvent::Logout,
                                   name + ", " + IntToText(length) + " min") +
                   "\r\n";
            minute += length + (minute > 17 * 60 ? in(0, 40) : in(20, 180));
        }
    }
    return out;
}

// Messages of the last days, oldest first, behind the file's record 0.
std::string messageFile(int area, int32_t& number) {
    std::mt19937 rng(static_cast<unsigned>(area * 104729 + 1));
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string out = recordBytes({0, 0}, encodeMessageHeader);
    for (int ago = messageDays - 1; ago >= 0; ago--) {
        Day d = daysAgo(ago);
        int count = in(0, 6 - area % 4);
        for (int k = 0; k < count; k++) {
            uint32_t time = uint32_t((8 + k) << 11);  // hh in bits 11-15 of the time word
            out += recordBytes({++number, packDate(d.year, d.month, d.day) | time},
                               encodeMessageHeader);
        }
    }
    return out;
}

// Every user reads the first areas; others by a pattern, so that callers differ.
std::string userAreas(int areas) {
    std::string out;
    for (int u = 0; u < userSlots; u++)
        for (int i = 0; i < areas; i++) {
            bool selected = i < 3 || (u + i) % 3 == 0;
            out += recordBytes(selected ? areaSelectedBit | 1u : 1u, encodeUserAreaRecord);
        }
    return out;
}

const char* const listBase =
    "; Kestrix's topic list: a line \":name\" or \":name:description\" starts a topic.\r\n"
    ":bbslist:boards worth a call\r\n"
    "Kestrix demo board     bbsim, always on line\r\n"
    "Northern Lights BBS    +358-9-555 0101  24h\r\n"
    ":bbbs:about the board software\r\n"
    "Ask the SysOp for the newest version.\r\n"
    ":rules\r\n"
    "1. Be kind.  2. No warez.  3. Have fun.\r\n";

}  // namespace

bool writeDemoActivity(const std::string& board, const BbbsPaths& paths, int nodes) {
    for (int n = 1; n <= nodes; n++)
        if (!writeOrSay(board + "logs/node" + IntToText(n) + ".log", nodeLog(n)))
            return false;
    const int areas = static_cast<int>(sizeof areaNames / sizeof areaNames[0]);
    std::vector<std::string> names(areaNames, areaNames + areas);
    if (!writeOrSay(paths.areaConfig(), encodeAreaConfig(names)) ||
        !writeOrSay(paths.areaUsers(), userAreas(areas)))
        return false;
    int32_t number = 0;
    for (int i = 0; i < areas; i++)
        if (!writeOrSay(paths.statDir + messageFileName(i), messageFile(i, number)))
            return false;
    return writeOrSay(board + "listbase.kx", listBase);
}
