// The node board with the directories of the upload scan: the start directory (where
// external.kx lives), BBBS's upload directory, the work and the virus directory.
#pragma once

#include <sys/stat.h>

#include "robot/nodeboard.h"

// A small program for a test to run: a shell script made executable.
inline void writeScript(const std::string& path, const std::string& body) {
    writeBytes(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

class ScanBoard : public NodeBoard {
protected:
    std::string oldStart;
    // The work directory lies outside the board: the board's directory is BBBS's
    // node directory, and no work directory may lie in one.
    TempDir workParent;
    std::string inWork(const std::string& rest = "") const { return workParent / ("work" + rest); }

    void SetUp() override {
        NodeBoard::SetUp();
        oldStart = startDirectory();
        setStartDirectory(dir.path());
        cfg.bbbsDir = dir.path();
        cfg.workDir = inWork("/");
        cfg.virusDir = dir / "virus/";
        bbbs.bbbsUploadTmpDir = dir / "up/";
        ASSERT_TRUE(makeDirectories(dir / "up"));
        ASSERT_TRUE(makeDirectories(inWork()));
    }
    void TearDown() override {
        NodeBoard::TearDown();
        setStartDirectory(oldStart);
    }
    std::string log() const { return readBytes(dir / "kx.log"); }
};
