#include "robot/journal.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <type_traits>
#include <systemd/sd-journal.h>

#include "common/colourtext.h"
#include "common/config.h"
#include "common/console.h"
#include "platform/asciitext.h"
#include "platform/cp437.h"

namespace {

// Set once by the assembly, before any other thread starts; read by every thread
// that logs. The failure flag is changed by whichever thread sends.
std::atomic<JournalSend> sender{nullptr};
std::atomic<bool> failing{false};

// The kinds and what the journal makes of them, in the order of the documentation.
const LogKindRow kindRows[] = {
    {LogKind::Stop, "stop", 2}, {LogKind::Fault, "fault", 3},
    {LogKind::Wait, "wait", 4}, {LogKind::LostLines, "lost-lines", 4},
    {LogKind::Info, "info", 6},
};

// A line's mark: the colour its first shown character has (any: -1) and the text
// that starts there. The first that fits gives the kind; none: Info.
struct KindMark {
    int colour;
    std::string_view begins;
    LogKind kind;
};
constexpr int red = 4, anyColour = -1;
// "*** ... ***" fault lines; the fatal stop; a long WAIT! and one cut short by the
// stop; the red lines without stars, which say that log lines are lost.
const KindMark kindMarks[] = {
    {red, "***", LogKind::Fault},
    {anyColour, "Kestrix/2: abnormal termination.", LogKind::Stop},
    {anyColour, "Still waiting for \"", LogKind::Wait},
    {anyColour, "Stopping: gave up waiting for \"", LogKind::Wait},
    {red, "", LogKind::LostLines},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the time stamp a log line starts with ("`f" and "hh:mm"), or 0.
size_t timeStampLength(std::string_view print) {
    if (print.size() < 7 || colourCodeAt(print, 0) < 0)
        return 0;
    const std::string_view t = print.substr(2, 5);
    return isDigit(t[0]) && isDigit(t[1]) && t[2] == ':' && isDigit(t[3]) && isDigit(t[4]) ? 7 : 0;
}

// The colour in force at the first shown character that is no blank, and the text
// from there.
struct Lead {
    int colour = anyColour;
    std::string_view text;
};
Lead leadOf(std::string_view text) {
    Lead lead;
    size_t i = 0;
    for (; i < text.size(); i++) {
        if (const int c = colourCodeAt(text, i); c >= 0) {
            lead.colour = c;
            i++;
        } else if (text[i] != ' ') {
            break;
        }
    }
    lead.text = text.substr(i);
    return lead;
}

bool fits(const KindMark& m, const Lead& lead) {
    return (m.colour == anyColour || m.colour == lead.colour) && lead.text.starts_with(m.begins);
}

bool readDecimal(std::string_view s, uint64_t& out) {
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Sends the entries of a print; a failure is told once in the log, and so is the
// journal's return. The lines that tell it come back here: the flag keeps the
// first from trying to tell itself.
void sendEntries(JournalSend send, const std::vector<std::vector<std::string>>& entries) {
    for (const std::vector<std::string>& fields : entries) {
        std::vector<iovec> iov;
        for (const std::string& f : fields)
            iov.push_back(iovec{const_cast<char*>(f.data()), f.size()});
        const int rc = send(iov.data(), static_cast<int>(iov.size()));
        if (rc < 0 && !failing.exchange(true)) {
            logLineF(" `4Can't send log lines to the journal (" + std::string(std::strerror(-rc)) +
                     "): they go to the log file only.");
            return;
        }
        if (rc >= 0 && failing.exchange(false))
            logLineF(" `7Log lines reach the journal again.");
    }
}

}  // namespace

LogKind journalKindOf(std::string_view print) {
    const Lead lead = leadOf(print.substr(timeStampLength(print)));
    for (const KindMark& m : kindMarks)
        if (fits(m, lead))
            return m.kind;
    return LogKind::Info;
}

const LogKindRow& journalKindRow(LogKind kind) {
    for (const LogKindRow& row : kindRows)
        if (row.kind == kind)
            return row;
    return kindRows[std::size(kindRows) - 1];
}

std::vector<std::vector<std::string>> journalEntries(std::string_view print, int node) {
    const LogKindRow& row = journalKindRow(journalKindOf(print));
    // The journal stamps each entry with its own exact time.
    std::string plain = plainText(print.substr(timeStampLength(print)));
    std::vector<std::vector<std::string>> entries;
    size_t start = 0;
    while (start < plain.size()) {
        size_t end = plain.find('\n', start);
        if (end == std::string::npos)
            end = plain.size();
        // The print's own line ends (CR LF) and the blanks around its text.
        const std::string_view line =
            trimControls(std::string_view(plain).substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;
        std::vector<std::string> fields = {
            "MESSAGE=" + cp437ToUtf8(line),
            "PRIORITY=" + std::to_string(row.priority),
            "SYSLOG_IDENTIFIER=ambro",
            std::string("KESTRIX_KIND=") + row.name,
        };
        if (node > 0)
            fields.push_back("KESTRIX_NODE=" + std::to_string(node));
        entries.push_back(std::move(fields));
    }
    return entries;
}

// The journal's library is opened only when the log goes to the journal: linked in,
// it and the six libraries it needs took every start three milliseconds to load, on
// a SysOp's terminal where no journal is wanted. Without it the log goes nowhere
// but to its file.
JournalSend journalSystemSend() {
    static_assert(std::is_same_v<decltype(&sd_journal_sendv), JournalSend>);
    static const JournalSend send = []() -> JournalSend {
        void* lib = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<JournalSend>(dlsym(lib, "sd_journal_sendv")) : nullptr;
    }();
    return send;
}

bool journalStreamIs(const char* journalStream, int fd) {
    if (journalStream == nullptr)
        return false;
    const std::string_view s(journalStream);
    const size_t colon = s.find(':');
    uint64_t dev = 0, ino = 0;
    if (colon == std::string_view::npos || !readDecimal(s.substr(0, colon), dev) ||
        !readDecimal(s.substr(colon + 1), ino))
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    return static_cast<uint64_t>(st.st_dev) == dev && static_cast<uint64_t>(st.st_ino) == ino;
}

bool journalWanted(bool asked, const char* journalStream, int fd) {
    return asked || journalStreamIs(journalStream, fd);
}

void journalUse(JournalSend send) {
    sender = send;
    failing = false;
}

void journalCopy(std::string_view print) {
    if (JournalSend send = sender.load())
        sendEntries(send, journalEntries(print, cfg.robotNode));
}
