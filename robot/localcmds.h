// The SysOp's local-only commands (module UTIL.LOCAL), called by the dispatcher for
// lines typed at the console. Each takes the argument text as typed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

void sendCommand(const std::string& argument);                 // >target msg
void forwardCommand(const std::string& argument);              // >>target cmd msg
void setErrorChecking(bool off, const std::string& argument);  // OFF / ON, -n / +n
void spyCommand(const std::string& argument);                  // SPY
void deleteLog();                                              // DELL
void clearConsole();                                           // CLS
// LOG and BLOG page with "--More--" unless paging is false from the start.
void viewLog(bool paging = true);                              // LOG
void viewLogBackwards(bool paging = true);                     // BLOG
void toggleAvailable();                                        // AVA
void whoList();                                                // WHO, WH, W
void startShell();                                             // SHELL
void showBulletin(const std::string& path);                    // BULLETINS, LC

// Where LOG and BLOG put the log's lines, without their line breaks. A line longer
// than the reading block comes in pieces, in order; lineEnds is true on its last
// piece (on the only piece of every ordinary line). An empty function restores the
// console window. Used from the main thread only.
using ListingSink = std::function<void(std::string_view piece, bool lineEnds)>;
void setListingSink(ListingSink sink);
