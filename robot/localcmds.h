// The SysOp's local-only commands (module UTIL.LOCAL), called by the dispatcher for
// lines typed at the console. Each takes the argument text as typed.
#pragma once

#include <string>

void sendCommand(const std::string& argument);                 // >target msg
void forwardCommand(const std::string& argument);              // >>target cmd msg
void setErrorChecking(bool off, const std::string& argument);  // OFF / ON, -n / +n
void spyCommand(const std::string& argument);                  // SPY
void deleteLog();                                              // DELL
void clearConsole();                                           // CLS
void viewLog();                                                // LOG
void viewLogBackwards();                                       // BLOG
void toggleAvailable();                                        // AVA
void whoList();                                                // WHO, WH, W
void startShell();                                             // SHELL
void showBulletin(const std::string& path);                    // BULLETINS, LC
