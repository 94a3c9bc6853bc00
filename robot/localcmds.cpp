#include "robot/localcmds.h"

#include "common/console.h"

// The local commands come with the console; until then each says so on the console.
namespace {
void notAvailable(const char* word) {
    ConsolePrint(Target::Console, std::string("`7") + word + " is not available in this version.\r\n");
}
} // namespace

void sendCommand(const std::string&) { notAvailable("SEND"); }
void forwardCommand(const std::string&) { notAvailable("FORWARD"); }
void setErrorChecking(bool off, const std::string&) { notAvailable(off ? "OFF" : "ON"); }
void spyCommand(const std::string&) { notAvailable("SPY"); }
void deleteLog() { notAvailable("DELL"); }
void clearConsole() { notAvailable("CLS"); }
void viewLog() { notAvailable("LOG"); }
void viewLogBackwards() { notAvailable("BLOG"); }
void toggleAvailable() { notAvailable("AVA"); }
void whoList() { notAvailable("WHO"); }
void startShell() { notAvailable("SHELL"); }
void showBulletin(const std::string&) { notAvailable("BULLETINS"); }
