// The robot's start-up, its clock and polling threads, and its shutdown.
#pragma once

#include <string>

// Runs the robot; returns the process exit code.
int robotMain();

// Start-up pieces, callable from tests.
std::string uniqueNick(const std::string& nick);  // the nick no other active node shows
std::string robotNameText();                      // "Real Name (Nick)" or the nick
void clockTick(int& tickCounter, int& lastDay);   // one tick of the clock thread
void pollOnce();                                  // one look of the polling thread
