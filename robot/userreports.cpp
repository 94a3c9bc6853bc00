/*
 * Answers three requests from the user file along one path: a scan function is handed to a figures
 * routine, and what comes back is formatted and sent to a node line by line. The scan wrappers fix
 * the fatal flavour, so the figures routines are given a scan with no flavour left to choose. An
 * absent result means that the scan failed, and the report ends there. For the two reports that
 * look for a name, a result without a match is a separate case with an answer of its own.
 */
#include "robot/userreports.h"

#include <array>
#include <cmath>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/reportfigures.h"
#include "common/texts.h"
#include "robot/localconsole.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/reporttext.h"
#include "robot/userfile.h"

namespace {

constexpr const char* notInUserFile = "Wow! You cannot be found in userrec.";

void send(int node, const std::string& line) { sendNodeMessage(node, line); }

// A quotient that is 0 where the divisor is: a caller who never called, or a board
// where nobody has a time limit, gets 0.00 rather than a failed division.
double perUnit(double value, double count) { return count == 0 ? 0.0 : value / count; }

// --- ME

// Reads the user file under the fatal rule: an open fault ends the program, a read
// fault is reported.
bool scanFatal(int32_t first, const UserVisit& visit) {
    return scanUserFile(Flavour::Fatal, first, visit);
}

// Sends a total and its average per call: 30 messages over 12 calls give 2.5, and with no calls
// the average is 0.
void sendCounter(int node, int number, int32_t value, int32_t timesOn) {
    send(node, formatReport(reportText(number), value, perUnit(value, timesOn)));
}

std::string ratioFor(const std::array<uint8_t, 128>& table, int count, int level) {
    // The level must lie below the count and also within the table, so a count above 128 cannot
    // lead to a read beyond the array. A level outside either gives "1:0".
    int n = level >= 0 && level < count && level < int(table.size()) ? table[size_t(level)] : 0;
    return "1:" + IntToText(n);
}

// --- USTAT

void sendLeader(int node, int number, const char* direction, const UstatLeader& l) {
    std::string name = cfg.useAnsi ? NameCase(l.name) : l.name;
    // A leader that was not set shows an empty count rather than 0.
    std::string count = l.set ? IntToText(l.count) : std::string();
    // The direction is an extra first argument, so a text must be paired with the right form of
    // call: 1802 gets none, while 1803 and 1804 are each sent once with "up" and once with "down".
    if (direction)
        send(node, formatReport(reportText(number), direction, name.c_str(), count.c_str()));
    else
        send(node, formatReport(reportText(number), name.c_str(), count.c_str()));
}

// --- USER

const char* const terminalNames[] = {"TTY", "ANSI", "Dummy-ANSI", "VT320", "RIP"};
// In this table and those around it, a name's position is the value held in the user record.
// Entries must therefore keep their order, and one taken out would shift the names of all that
// follow it.
const char* const editorNames[] = {"Line editor", "Full screen", "MG", "Script"};
const char* const charsetNames[] = {"IBM", "SF7", "ISO", "IBN", "US7", "GE7",
                                    "NO7", "FR7", "IT7", "SP7", "MAC"};
const char* const languageNames[] = {"English", "Suomi", "Svenska", "Norsk"};
const char* const readModeNames[] = {"Marked", "Reference", "Forward", "Backward"};
const char* const grabNames[] = {"Text", "OldHippo",  "Hippo",    "OMEN",
                                 "QWK",  "Blue Wave", "REP (QWK)"};
const char* const packerNames[] = {"-", "ARC", "ZIP", "LZH", "ARJ", "ZOO", "HPK", "RAR"};
const char* const protocolNames[] = {"Zmodem",      "Ymodem",     "Xmodem",
                                     "Slow-HYDRA",  "Xmodem CRC", "Ymodem Batch",
                                     "Slow-Zmodem", "HYDRA",      "ZedZap"};
const char* const accessNames[] = {"None", "Down", "Up", "Up & Down"};
const char* const statusNames[] = {"Active", "No login", "Killed", "Boot+Kill"};

// An index beyond its list shows an empty name.
template <size_t N> const char* nameOf(const char* const (&names)[N], unsigned index) {
    // The bound comes from the array itself, so it follows when a name is added. The index is
    // unsigned: a negative value converted to it becomes very large and also gives the empty name.
    return index < N ? names[index] : "";
}

const char* yesNo(bool yes) { return yes ? "Yes" : "No"; }
// Most option bits mean "Yes" when they are clear.
const char* optionClear(uint32_t options, int bit) { return yesNo(((options >> bit) & 1) == 0); }
// The opposite sense, for a bit that means "Yes" when it is set; sendProfile uses it for bit 3.
const char* optionSet(uint32_t options, int bit) { return yesNo(((options >> bit) & 1) != 0); }

std::string profileDate(uint32_t packed) {
    PackedDate d = unpackDate(packed);
    // The year is cut to two digits and needs its zero put back: 2005 gives 5, then "05". Day and
    // month are padded with a blank instead, so 7 March 2005 reads " 7. 3.05".
    std::string year = IntToText(d.year % 100);
    if (year.size() < 2)
        year = "0" + year;
    return formatText("%2d.%2d.%2s", d.day, d.month, year.c_str());
}

std::string transferText(int32_t files, int32_t kilobytes) {
    return formatText("%d/%dkB", files, kilobytes);
}

// Sends texts 1100 to 1120 in order, one line each. The arguments of a call belong to the text of
// that number, so the two must be changed together.
void sendProfile(int node, int32_t index, const UserRecord& r) {
    auto t = [](int n) { return textGet(n); };  // USER's texts have no plain form
    const uint32_t o = r.options;
    // The length of the index in digits, 4 for 1234, is passed to the next text along with the
    // dashes.
    const int digits = int(IntToText(index).size());
    send(node, formatReport(t(1100), index));
    send(node, formatReport(t(1101), digits, "------"));
    send(node, formatReport(t(1102), NameCase(r.name).c_str()));
    send(node, formatReport(t(1103), r.address.c_str()));
    send(node, formatReport(t(1104), r.postalCode.c_str()));
    send(node, formatReport(t(1105), r.phone.c_str()));
    send(node, formatReport(t(1106), r.birthDate.c_str()));
    send(node, formatReport(t(1107), nameOf(terminalNames, r.terminalType),
                            nameOf(protocolNames, r.protocol)));
    send(node, formatReport(t(1108), int(r.lines), optionClear(o, 12)));
    send(node,
         formatReport(t(1109), nameOf(charsetNames, r.charset), nameOf(packerNames, r.packer)));
    send(node, formatReport(t(1110), nameOf(editorNames, r.editor), optionSet(o, 3)));
    send(node, formatReport(t(1111), optionClear(o, 7), optionClear(o, 8)));
    // Bit 5 chooses between two words instead of yes and no: set means "Expert".
    send(node, formatReport(t(1112), ((o >> 5) & 1) ? "Expert" : "Novice", optionClear(o, 4)));
    send(node, formatReport(t(1113), nameOf(languageNames, r.language), int(r.nodemsgFilter)));
    send(node, formatReport(t(1114), nameOf(readModeNames, r.readMode), optionClear(o, 9)));
    send(node, formatReport(t(1115), nameOf(grabNames, r.grabFormat), optionClear(o, 10)));
    send(node, formatReport(t(1116), optionClear(o, 11)));
    // The access field yields two things, the SysOp level and the file access, each through its
    // own function.
    send(node, formatReport(t(1117), userSysopLevel(r.access),
                            nameOf(accessNames, unsigned(userFileAccess(r.access))),
                            nameOf(statusNames, r.status), int(r.timeBank)));
    send(node, formatReport(t(1118), int(r.timeLimit), profileDate(r.firstOn).c_str(),
                            profileDate(r.lastOn).c_str(), r.timesOn));
    send(node, formatReport(t(1119), r.msgLeft, r.msgRead, r.msgDumped, r.resume));
    send(node, formatReport(t(1120), transferText(r.filesUp, r.kbUp).c_str(),
                            transferText(r.filesDown, r.kbDown).c_str(), int(r.limit)));
}

}  // namespace

std::string ratioText(int32_t up, int32_t down) {
    // Zeros are replaced before the division: 0 up and 50 down give "1:50", and two zeros give
    // "1:1".
    double u = up == 0 ? 1 : up;
    double v = down == 0 ? 1 : down;
    // 10 up and 4 down make 2.5 and so "3:1". Equal counts take the other branch and give "1:1".
    if (u > v)
        return IntToText(std::llround(u / v)) + ":1";
    return "1:" + IntToText(std::llround(v / u));
}

std::string fillRatioText(const std::string& text, int level) {
    std::string s =
        ReplaceAll(text, "@file", ratioFor(bbbs.bbbsFileRatio, bbbs.fileRatioCount, level));
    s = ReplaceAll(s, "@byte", ratioFor(bbbs.bbbsByteRatio, bbbs.byteRatioCount, level));
    // The configuration text holds a backslash and the letter e as two characters; they become the
    // single escape byte that starts a terminal sequence.
    return ReplaceAll(s, "\\e", "\x1b");
}

void reportMe(int node) {
    std::string name = nodeCallerName(node);
    // A node whose caller name is "none" gets no answer, and the user file is not opened.
    if (name == "none")
        return;
    const std::string upper = UpperCase(name);
    const std::optional<MeFigures> figures = meFigures(scanFatal, upper);
    if (!figures)
        return;  // the file's fault has been reported
    const MeFigures& s = *figures;
    if (!s.found) {
        send(node, notInUserFile);
        // The miss is logged only for other nodes, not when the request came from the robot's own.
        if (node != cfg.robotNode)
            logLineF(" User cannot be found in userrec!", '4');
        return;
    }
    const UserRecord& r = s.rec;
    // The returns above all come before the frame is opened, so a frame that is opened here is
    // also closed.
    sendFrameOpen(node);
    send(node, reportText(1200));
    send(node, formatReport(reportText(1201), upper.c_str(), s.index));
    // A limit of 0 stands for no limit. The average sent with it divides by the number of limited
    // users, so it is 0 when there are none.
    std::string limit = r.timeLimit == 0 ? "unlimited" : IntToText(r.timeLimit);
    send(node, formatReport(reportText(1202), limit.c_str(),
                            perUnit(double(s.limitSum), double(s.limitedUsers))));
    send(node, formatReport(reportText(1203), r.timesOn));
    sendCounter(node, 1204, r.msgLeft, r.timesOn);
    sendCounter(node, 1205, r.filesUp, r.timesOn);
    sendCounter(node, 1206, r.kbUp, r.timesOn);
    sendCounter(node, 1207, r.filesDown, r.timesOn);
    sendCounter(node, 1208, r.kbDown, r.timesOn);
    send(node, formatReport(reportText(1209), ratioText(r.filesUp, r.filesDown).c_str()));
    send(node, formatReport(reportText(1210), ratioText(r.kbUp, r.kbDown).c_str()));
    if (!cfg.ratioText[1].empty())
        send(node, "");
    // Entries 1 to 3 are sent, and an empty one takes no line. The user's limit field is the level
    // that picks the entry in both ratio tables.
    for (size_t i = 1; i <= 3; i++)
        if (!cfg.ratioText[i].empty())
            send(node, fillRatioText(cfg.ratioText[i], r.limit));
    sendFrameClose(node);
    logLineF(" `7Personal statistics sent to node " + IntToText(node));
}

// The same in parts at once, for USTAT, which goes through every record.
static bool scanFatalInParts(int32_t first, int parts, const UserPartVisitors& visitorOf) {
    return scanUserFileInParts(Flavour::Fatal, first, parts, visitorOf);
}

void reportUstat(int node) {
    // The file is read in one to four parts, and the figures come back already joined into one set
    // of leaders.
    const std::optional<UstatFigures> f = ustatFiguresInParts(scanFatalInParts, userScanParts());
    if (!f)
        return;  // the file's fault has been reported
    sendFrameOpen(node);
    send(node, reportText(1800));
    if (!cfg.useAnsi)
        send(node, reportText(1801));
    sendLeader(node, 1802, nullptr, f->messages);
    sendLeader(node, 1803, "up", f->filesUp);
    sendLeader(node, 1803, "down", f->filesDown);
    sendLeader(node, 1804, "up", f->kbUp);
    sendLeader(node, 1804, "down", f->kbDown);
    sendFrameClose(node);
    logReportSent(" `7User statistics sent to ", "local", "node ", node);
}

Answer showUserProfile(const std::string& args, int) {
    std::string name = args.empty() ? readConsoleLine("`7User name: ") : args;
    const std::string upper = UpperCase(name);
    // An empty name, also one left empty at the prompt, ends the command as done without opening
    // the file.
    if (upper.empty())
        return Answer::Done;
    const std::optional<ProfileFigures> f = profileFigures(scanFatal, upper);
    if (!f)
        return Answer::CouldNot;  // the file's fault has been reported
    if (!f->found) {
        ConsolePrint(Target::Console, "`fUser not found\r\n");
        return Answer::CouldNot;
    }
    // The profile goes to the robot's own node whatever node the command came from, as the second
    // parameter is not used.
    sendProfile(cfg.robotNode, f->index, f->rec);
    return Answer::Done;
}
