// A file opener for the tests of the bbbs library: opens at once (no waiting, no
// stopping) and keeps what it was asked to report.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bbbs/opener.h"

struct RecordingOpener : FileOpener {
    std::vector<std::string> failedOpens;  // paths
    std::vector<std::string> reports;
    std::vector<std::pair<std::string, int>> failedWrites;  // path, errno

    FileHandle openShared(const std::string& path) override {
        FileHandle h;
        if (fileCreateKeep(path, h) != FileError::None)
            failedOpens.push_back(path);
        return h;
    }
    FileHandle openForRead(const std::string& path, const OpenMessages&) override {
        FileHandle h;
        if (fileOpen(path, false, h) != FileError::None)
            failedOpens.push_back(path);
        return h;
    }
    void report(const std::string& text) override { reports.push_back(text); }
    void writeFailed(const std::string& path, int err) override {
        failedWrites.push_back({path, err});
    }
};
