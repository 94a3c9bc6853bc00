/*
 * Passes an upload notice to ScanUpload, swapping the argument order.
 */
#include "robot/infocmds.h"

#include "robot/upload.h"

void uploadScan(const std::string& fileName, int node) { ScanUpload(node, fileName); }
