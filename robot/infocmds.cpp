#include "robot/infocmds.h"

#include "robot/scanqueue.h"

// The scan runs on the scan worker: the dispatcher goes on at once.
void uploadScan(const std::string& fileName, int node) { queueUpload(node, fileName); }
