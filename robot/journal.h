// The journal: a copy of every log line, sent to systemd's journal beside the log
// file, which stays as it is. Each line's priority comes from its kind, and its kind
// from the line's own marks (journalKinds below). The copy is on when the SysOp asks
// (ambro --journal) or when standard error is the journal's stream (JOURNAL_STREAM
// names it: systemd sets the variable for a service whose output it keeps, and a
// program started by that service, such as the robot in its tmux pane, inherits it
// with a standard error of its own, hence the comparison).
//
// Invariants:
//  1. Every entry carries MESSAGE (the line in UTF-8, without its time stamp and its
//     colour codes), PRIORITY, SYSLOG_IDENTIFIER=ambro and KESTRIX_KIND; KESTRIX_NODE
//     once the configuration has named the robot's node.
//  2. A line's kind is read from its start only (after the time stamp), where no
//     caller's text stands, so no nodemessage can raise its priority.
//  3. A journal that does not take a line is said once in the log, and once more
//     when it takes lines again; the log file has every line either way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct iovec;

enum class LogKind { Info, Wait, LostLines, Fault, Stop };

struct LogKindRow {
    LogKind kind;
    const char* name;  // the entry's KESTRIX_KIND
    int priority;      // syslog's: 2 crit, 3 err, 4 warning, 6 info
};

// The kind of a log print (as ConsolePrint gets it, with its colour codes).
LogKind journalKindOf(std::string_view print);
const LogKindRow& journalKindRow(LogKind kind);

// The entries of one log print, one for each line that shows something, each as its
// fields "NAME=value"; node 0: not known yet, no KESTRIX_NODE.
std::vector<std::vector<std::string>> journalEntries(std::string_view print, int node);

// The one call of the journal's library we make, as it has it (sd_journal_sendv):
// 0, or a negative errno. Tests stand a double of it in.
using JournalSend = int (*)(const struct iovec* fields, int count);
JournalSend journalSystemSend();

// True when `journalStream` ("DEVICE:INODE" in decimal, as systemd sets
// JOURNAL_STREAM) names the very file that descriptor fd is open on.
[[nodiscard]] bool journalStreamIs(const char* journalStream, int fd);
// Whether the robot copies its log to the journal: asked for, or fd (standard
// error) is the journal's stream.
[[nodiscard]] bool journalWanted(bool asked, const char* journalStream, int fd);

// From now on journalCopy sends through `send` (nullptr: nowhere).
void journalUse(JournalSend send);
// The console's log copy (ProgramServices::logCopy): sends the print's entries,
// with the configured robot node.
void journalCopy(std::string_view print);
