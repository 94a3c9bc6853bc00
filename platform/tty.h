// The terminal device: which one the programs take (standard input/output or
// /dev/tty), the checks that refuse one they cannot use, and the shell's modes,
// saved at the start and given back without ncurses by a process that must end now.
#pragma once

#include <cstdio>
#include <string>

constexpr int terminalMinCols = 80, terminalMinRows = 25;

struct Tty {
    FILE* in = nullptr;
    FILE* out = nullptr;
    int inFd = -1, outFd = -1;
    bool ownFiles = false;  // opened /dev/tty because stdin/stdout are not the terminal
};

// Standard input and output when both are the terminal; otherwise the controlling
// terminal, so that output redirected to a file still gets the last screen.
bool ttyOpen(Tty& tty, const std::string& programName, std::string& error);
void ttyClose(Tty& tty);
// The terminal's size now; false when it cannot be told.
bool ttySize(const Tty& tty, int& cols, int& rows);
std::string ttySizeError(const std::string& programName, int cols, int rows);
std::string ttyCannotUse(const std::string& programName, const char* why = nullptr);
// Why the terminal cannot be used, or empty.
std::string ttyUnusable(const std::string& programName, int outFd);
// A locale without a character set (plain C, as under a service manager) is taken
// as UTF-8.
void ttyChooseLocale();

// The shell's modes of the terminal on inFd/outFd, saved before ncurses changes them.
void ttySaveModes(int inFd, int outFd);
// The reset sequences (terminfo), read once ncurses knows the terminal.
void ttyReadResetSequences();
// The descriptors the saved modes belong to; -1 once forgotten.
int ttySavedInFd();
int ttySavedOutFd();
void ttyForgetModes();
// From a signal handler: the saved modes and the reset sequences, async-signal-safe.
void ttyRestoreFromSignal();
// Without ncurses: the saved modes, and the reset sequences when the terminal takes
// them now (writing to a terminal that takes nothing would block).
void ttyGiveBack(int inFd, int outFd);
