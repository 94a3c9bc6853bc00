// The uploads waiting for their scan. The polling thread queues each upload BBBS
// names and goes on answering; one scan worker thread takes them in arrival order.
// The queue is kept whole in a small file in the start directory, so that a robot
// stopped with uploads still queued scans them at its next start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "robot/upload.h"

// The queue file: "ambroscan.que" in the start directory.
std::string scanQueuePath();

// The file's text: a first line "ambroscan 1", then one line per upload of node,
// name, uploader and nick separated by tabs. Nothing when the text is not one.
std::string encodeScanQueue(const std::vector<UploadNotice>& queue);
[[nodiscard]] std::optional<std::vector<UploadNotice>> decodeScanQueue(std::string_view text);

// At start, before the worker runs: takes up what an earlier run left queued. A
// damaged file is logged and renamed to "ambroscan.que.bad"; the robot starts with
// an empty queue.
void loadScanQueue();
// On the dispatcher's thread: the uploader is taken now; a name refused or an upload
// not there is answered at once, anything else is queued for the worker.
void queueUpload(int node, const std::string& name);
// The scan worker: scans the queue until the quit flag is set. A scan cut short
// by the stop stays queued.
void scanWorkerBody();
// Wakes an idle worker to see the quit flag: the shutdown calls it before the join.
void scanWorkerWake();
// How many uploads wait or are being scanned (tests).
size_t scanQueueLength();
// Empties the queue in memory (tests).
void resetScanQueue();
