#include "robot/infocmds.h"

#include "common/console.h"

// Uploads are not scanned yet; the log says so, so that the SysOp knows the file was
// left as it came.
void uploadScan(const std::string& fileName, int) {
    logLineF(" `7Upload scan is not available in this version: " + logSafe(fileName));
}
