#include "robot/infocmds.h"

#include "common/console.h"
#include "robot/nodemsg.h"
#include "robot/upload.h"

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

void uploadScan(const std::string& fileName, int node) { ScanUpload(node, fileName); }
