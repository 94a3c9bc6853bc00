#include "robot/infocmds.h"

#include "common/console.h"
#include "robot/nodemsg.h"

// These commands come with their modules; until then each tells the caller so in
// one line.
namespace {
void notAvailable(const char* word, int node) {
    sendNodeMessage(node, replyPrefix() + word + " is not available in this version.");
}
} // namespace

void reportList(const std::string&, int node) { notAvailable("LIST", node); }
void reportFullmoon(int node) { notAvailable("FULLMOON", node); }
void reportY2k(int node) { notAvailable("Y2K", node); }
// YELL lives in robot/yell.cpp.
void reportAge(int node) { notAvailable("AGE", node); }
void reportHoro(int node) { notAvailable("HORO", node); }
void reportBusyhour(const std::string&, int node) { notAvailable("BUSYHOUR", node); }
void reportMstat(int node) { notAvailable("MSTAT", node); }

// Uploads are not scanned yet; the log says so, so that the SysOp knows the file was
// left as it came.
void uploadScan(const std::string& fileName, int) {
    logLineF(" `7Upload scan is not available in this version: " + logSafe(fileName));
}
